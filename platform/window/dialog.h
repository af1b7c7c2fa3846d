// Dialog boxes from templates, with the procedures, messages and results of the Windows API.
//
// A dialog is a window of class "#32770" whose window procedure is DefDlgProc; DefDlgProc
// calls the program's dialog procedure first and does the default handling when it returns
// FALSE. Creation: the dialog window (hidden), its font, its controls in template order (each
// given the dialog's font), then WM_INITDIALOG; the dialog shows afterwards when its template
// has WS_VISIBLE, and a modal dialog always shows.
//
// Dialog units: a template's positions and sizes are in dialog units of its font. Base units
// are fixed per point size, as a 96-dpi screen measures them: 6 x 13 pixels for an 8-point
// font (so one unit is 1.5 pixels across and 13/8 down), scaled linearly with the point size
// (9 points: 7 x 15); a template without a font uses the system font's 8 x 16, which is also
// what GetDialogBaseUnits reports. x pixels = MulDiv(x units, baseX, 4), y pixels =
// MulDiv(y units, baseY, 8). The size of the template is the dialog's client area.
//
// Modal dialogs (DialogBoxParam, and rv::ui's dialog class) disable their owner and run a
// message loop of their own until EndDialog; EndDialog only marks the dialog ended (the loop
// stops after the current message) and may be called from WM_INITDIALOG, or from any thread.
// A WM_QUIT taken by the loop ends it too and is posted again for the outer loop.
//
// Keyboard (IsDialogMessage): Enter sends WM_COMMAND for the default push button (DM_GETDEFID;
// IDOK when there is none), Esc sends WM_COMMAND IDCANCEL; each is dropped when the button
// exists but is disabled. A multi-line edit with ES_WANTRETURN keeps its Enter.
//
// Controls of a class that is not registered (a "{CLSID}" of an ActiveX control, say) are made
// by the control factory a hosting layer installs (rv::dialog::SetControlFactory); without one,
// or when it declines, the dialog still gets a plain child window with that id, so GetDlgItem
// finds it.
#pragma once

#include <functional>
#include <string>

#include "platform/core/win_types.h"
#include "platform/window/controls.h"
#include "platform/window/resource_format.h"
#include "platform/window/window.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// Extra window bytes of the dialog class: the message result, the dialog procedure, the user slot.
constexpr int DLGWINDOWEXTRA = DWLP_USER + static_cast<int>(sizeof(void*));

constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;

// Creates a modeless dialog; NULL when the template is missing or the dialog could not be made.
HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
HWND CreateDialogIndirectParam(HINSTANCE instance, const rv::res::DialogTemplate& dialog, HWND owner, DLGPROC proc,
                               LPARAM param);
inline HWND CreateDialog(HINSTANCE i, LPCSTR t, HWND o, DLGPROC p) { return CreateDialogParam(i, t, o, p, 0); }
inline HWND CreateDialogParamA(HINSTANCE i, LPCSTR t, HWND o, DLGPROC p, LPARAM l) {
  return CreateDialogParam(i, t, o, p, l);
}
// Runs a modal dialog and returns what EndDialog was given; 0 when `owner` is not a window,
// -1 on any other failure.
INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param);
INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const rv::res::DialogTemplate& dialog, HWND owner, DLGPROC proc,
                               LPARAM param);
inline INT_PTR DialogBox(HINSTANCE i, LPCSTR t, HWND o, DLGPROC p) { return DialogBoxParam(i, t, o, p, 0); }
inline INT_PTR DialogBoxParamA(HINSTANCE i, LPCSTR t, HWND o, DLGPROC p, LPARAM l) {
  return DialogBoxParam(i, t, o, p, l);
}
BOOL EndDialog(HWND dialog, INT_PTR result);
LRESULT DefDlgProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT DefDlgProcA(HWND d, UINT m, WPARAM w, LPARAM l) { return DefDlgProc(d, m, w, l); }
BOOL IsDialogMessage(HWND dialog, LPMSG msg);
inline BOOL IsDialogMessageA(HWND d, LPMSG m) { return IsDialogMessage(d, m); }

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
inline LRESULT SendDlgItemMessageA(HWND d, int i, UINT m, WPARAM w, LPARAM l) { return SendDlgItemMessage(d, i, m, w, l); }
BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text);
UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int max);
inline BOOL SetDlgItemTextA(HWND d, int i, LPCSTR t) { return SetDlgItemText(d, i, t); }
inline UINT GetDlgItemTextA(HWND d, int i, LPSTR b, int n) { return GetDlgItemText(d, i, b, n); }
BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
// Leading and trailing blanks are allowed; anything else that is not a digit (or a leading
// '-' when `isSigned`), an empty text or a value out of range gives 0 with *translated FALSE.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

// Dialog units of `dialog` to pixels, in place.
BOOL MapDialogRect(HWND dialog, LPRECT rect);
LONG GetDialogBaseUnits();
int MulDiv(int number, int numerator, int denominator);

namespace rv::dialog {

// Base units (pixels per 4 horizontal / 8 vertical dialog units) of a template font; a point
// size of 0 means the system font.
SIZE BaseUnits(int pointSize);

// Makes a control of a class this layer does not know. Gets the dialog, the template item
// and its rectangle in pixels; returns the control's window, or null to decline.
using ControlFactory =
    std::function<HWND(HWND dialog, const rv::res::DialogItem& item, const RECT& pixels, HINSTANCE instance)>;
// Installs the factory for the process; returns the previous one.
ControlFactory SetControlFactory(ControlFactory factory);

// Runs the modal loop of `dialog` until EndDialog, as DialogBoxParam does after creating it:
// disables `owner`, shows the dialog, and gives every message first to `filter` (true:
// consumed), then to IsDialogMessage. Returns the EndDialog result; -1 when `dialog` is not a
// dialog of this thread.
INT_PTR RunModal(HWND dialog, HWND owner, const std::function<bool(MSG&)>& filter = {});
// True once EndDialog has been called for `dialog`.
bool IsEnded(HWND dialog);

}  // namespace rv::dialog
