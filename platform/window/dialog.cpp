// Dialog boxes: creation from templates, DefDlgProc, the modal loop and the dialog keyboard.
#include "platform/window/dialog.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <strings.h>
#include <unordered_map>

#include "platform/window/accel.h"
#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/resources.h"

namespace {

// Per-dialog record kept beside the window, keyed by its handle in D().map. The map holds
// shared_ptr, so a caller that fetched it with StateOf (RunModal, or EndDialog on another thread)
// can still read it after WM_NCDESTROY has erased the entry.
struct DialogState {
  // Thread that created the dialog. RunModal must run on it, and EndDialog compares against it to
  // decide between hiding the window and posting a wake-up.
  DWORD tid = 0;
  // Atomic because EndDialog may be called from a thread other than the one running the modal
  // loop.
  std::atomic<bool> ended{false};
  std::atomic<INT_PTR> result{0};
  // Dialog base units in pixels. The default matches BaseUnits(0); CreateFromTemplate replaces it
  // with the template font's value.
  SIZE base{8, 16};
  HFONT font = nullptr;       // what WM_GETFONT answers
  HFONT ownFont = nullptr;    // made from the template, deleted with the dialog
  WORD defId = 0;             // set by DM_SETDEFID; 0: look for a BS_DEFPUSHBUTTON
  bool modal = false;
};

// Process-wide registry of dialogs plus the optional factory for control classes that are not
// registered. One mutex guards both.
struct Dialogs {
  std::mutex lock;
  std::unordered_map<HWND, std::shared_ptr<DialogState>> map;
  rv::dialog::ControlFactory factory;
};
Dialogs& D() {
  // Built by placement new into static storage and never destroyed, so no destructor runs for it
  // at exit and the registry stays usable while other statics are torn down.
  alignas(Dialogs) static unsigned char storage[sizeof(Dialogs)];
  static Dialogs* d = new (storage) Dialogs();
  return *d;
}

// Returns a copy of the shared_ptr taken under the lock, or null for a window that is not a dialog
// or is already past WM_NCDESTROY.
std::shared_ptr<DialogState> StateOf(HWND hwnd) {
  Dialogs& d = D();
  std::lock_guard<std::mutex> lock(d.lock);
  auto it = d.map.find(hwnd);
  return it == d.map.end() ? nullptr : it->second;
}

// Converts dialog units to pixels with rounding. For example, x = 10 with base.cx 6 over 4 gives
// MulDiv(10, 6, 4) = 15, and y = 10 with base.cy 13 over 8 gives 16.25, which rounds to 16.
int Scale(int units, int base, int per) { return MulDiv(units, base, per); }

// Messages whose dialog-procedure return value is itself the result. For every other handled
// message, DefDlgProc returns DWLP_MSGRESULT instead.
bool IsDirectResult(UINT msg) {
  switch (msg) {
    case WM_INITDIALOG:
    case WM_QUERYDRAGICON:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case 0x0132:  // WM_CTLCOLORMSGBOX
    case WM_CTLCOLOREDIT:
    case 0x0134:  // WM_CTLCOLORLISTBOX
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
    case 0x0039:  // WM_COMPAREITEM
    case 0x002E:  // WM_VKEYTOITEM
    case 0x002F:  // WM_CHARTOITEM
      return true;
  }
  return false;
}

bool ClassExists(const std::string& name) {
  WNDCLASSA wc{};
  return GetClassInfo(nullptr, name.c_str(), &wc) != FALSE;
}

// GetClassName truncates names longer than the buffer, and the comparison ignores case. Since
// BS_PUSHBUTTON is 0, asking for it matches any button whose type bits are all clear.
bool IsButtonOfType(HWND hwnd, DWORD type) {
  char cls[16] = {};
  if (GetClassName(hwnd, cls, sizeof cls) == 0 || strcasecmp(cls, "Button") != 0) return false;
  return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & BS_TYPEMASK) == type;
}

// The control that gets the focus first: the first visible, enabled WS_TABSTOP child.
HWND FirstTabStop(HWND dialog) {
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) return c;
  }
  // When no child qualifies, falls back to the first child, which is null for a dialog without
  // controls.
  return GetWindow(dialog, GW_CHILD);
}

// Cycles through the visible, enabled WS_TABSTOP children in z-order. With stops [A, B, C], moving
// forward from C gives (2+1)%3 = 0, which is A; moving backwards from A gives (0+3-1)%3 = 2, which
// is C. A `from` that is not a stop lands on the first stop, or the last one when going backwards.
HWND NextTabStop(HWND dialog, HWND from, bool backwards) {
  std::vector<HWND> stops;
  for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    const DWORD style = static_cast<DWORD>(GetWindowLong(c, GWL_STYLE));
    if ((style & WS_TABSTOP) && (style & WS_VISIBLE) && !(style & WS_DISABLED)) stops.push_back(c);
  }
  if (stops.empty()) return nullptr;
  auto it = std::find(stops.begin(), stops.end(), from);
  if (it == stops.end()) return backwards ? stops.back() : stops.front();
  const std::size_t i = static_cast<std::size_t>(it - stops.begin());
  return stops[backwards ? (i + stops.size() - 1) % stops.size() : (i + 1) % stops.size()];
}

// Sends WM_COMMAND for button `id` as a click would, unless it exists and is disabled.
void PressButton(HWND dialog, int id) {
  // When no control has this id, WM_COMMAND is still sent with a null lParam, so IDOK / IDCANCEL
  // reach the procedure even in dialogs without such buttons.
  HWND ctl = GetDlgItem(dialog, id);
  if (ctl && !IsWindowEnabled(ctl)) return;
  SendMessage(dialog, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED), reinterpret_cast<LPARAM>(ctl));
}

HWND CreateFromTemplate(HINSTANCE instance, const rv::res::DialogTemplate& t, HWND owner, DLGPROC proc, LPARAM param,
                        bool modal) {
  // Makes sure "#32770", "Static" and the other control classes exist before any window is created
  // from the template.
  rv::controls::RegisterClasses();
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HINSTANCE module = instance ? instance : rv::res::ExecutableModule();
  auto state = std::make_shared<DialogState>();
  state->tid = GetCurrentThreadId();
  state->modal = modal;
  state->base = rv::dialog::BaseUnits(t.font.pointSize);

  const bool child = t.style & WS_CHILD;
  // Template coordinates are in dialog units: x and cx are scaled by base.cx/4, y and cy by
  // base.cy/8.
  int x = Scale(t.x, state->base.cx, 4), y = Scale(t.y, state->base.cy, 8);
  const int cx = Scale(t.cx, state->base.cx, 4), cy = Scale(t.cy, state->base.cy, 8);
  // A top-level dialog's position is taken as relative to its owner's client origin, unless
  // DS_ABSALIGN asks for screen coordinates. A child's position is already relative to its parent.
  if (owner && !child && !(t.style & DS_ABSALIGN)) {
    POINT origin{0, 0};
    ClientToScreen(owner, &origin);
    x += origin.x;
    y += origin.y;
  }
  HMENU menu = nullptr;
  // A template menu names a resource by ordinal or by name. The named string is kept in a local so
  // its c_str stays valid through the LoadMenu call.
  if (!t.menu.Empty() && !child) {
    const std::string named = t.menu.IsId() ? std::string() : t.menu.Name();
    menu = LoadMenu(module, t.menu.IsId() ? MAKEINTRESOURCE(t.menu.Id()) : named.c_str());
  }
  const std::string cls = t.windowClass.empty() ? "#32770" : t.windowClass;
  // Created with WS_VISIBLE removed, so the controls exist and WM_INITDIALOG has run before
  // anything is shown. The window is shown later here for modeless dialogs, or by RunModal for
  // modal ones.
  HWND hwnd = CreateWindowEx(t.exStyle, cls.c_str(), t.caption.c_str(), t.style & ~WS_VISIBLE, x, y, cx, cy, owner,
                             child ? nullptr : menu, module, nullptr);
  // The menu is not yet attached to any window, so it has to be freed here.
  if (!hwnd) {
    if (menu) DestroyMenu(menu);
    return nullptr;
  }
  {
    Dialogs& d = D();
    std::lock_guard<std::mutex> lock(d.lock);
    // Registered only after the window exists, so messages sent during CreateWindowEx find no
    // state. DefDlgProc copes with a null state.
    d.map[hwnd] = state;
  }
  SetWindowLongPtr(hwnd, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

  // The template size is the client area: grow the window by its frame.
  RECT wr{}, cr{};
  GetWindowRect(hwnd, &wr);
  GetClientRect(hwnd, &cr);
  // Example: cx = 200, a window rect 200 wide and a client rect 184 wide give a width of 216,
  // making the client area exactly the template's 200.
  int width = cx + (wr.right - wr.left) - (cr.right - cr.left);
  int height = cy + (wr.bottom - wr.top) - (cr.bottom - cr.top);
  UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE;
  // DS_CENTER centres the grown window on the screen. Otherwise SWP_NOMOVE keeps the position
  // chosen at creation.
  if (t.style & DS_CENTER) {
    flags &= ~SWP_NOMOVE;
    x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
  }
  SetWindowPos(hwnd, nullptr, x, y, width, height, flags);

  if (t.font.pointSize > 0) {
    // Converts points to pixels at 96 per inch, negated so it is read as the character height. For
    // 8 points, -MulDiv(8, 96, 72) = -11.
    state->ownFont = CreateFont(-MulDiv(t.font.pointSize, 96, 72), 0, 0, 0, t.font.weight ? t.font.weight : FW_NORMAL,
                                t.font.italic, 0, 0, t.font.charset, 0, 0, 0, 0, t.font.faceName.c_str());
    SendMessage(hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(state->ownFont), 0);
  }
  // Reads back whatever the dialog now answers for WM_GETFONT. Each control is then given this
  // font, which is null when the template has none.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(hwnd, WM_GETFONT, 0, 0));

  for (const rv::res::DialogItem& item : t.items) {
    const RECT px{Scale(item.x, state->base.cx, 4), Scale(item.y, state->base.cy, 8),
                  Scale(item.x, state->base.cx, 4) + Scale(item.cx, state->base.cx, 4),
                  Scale(item.y, state->base.cy, 8) + Scale(item.cy, state->base.cy, 8)};
    const DWORD style = item.style | WS_CHILD;
    // Control ids are cut to 16 bits and passed as the child's menu handle.
    HMENU id = reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(static_cast<WORD>(item.id)));
    HWND ctl = nullptr;
    if (ClassExists(item.windowClass)) {
      std::string text = item.text.IsId() ? std::string() : item.text.Name();
      // An ordinal text reaches the control as MAKEINTRESOURCE. A Static with SS_ICON or
      // SS_BITMAP, for instance, takes it as a resource of the instance.
      LPCSTR name = item.text.IsId() ? MAKEINTRESOURCE(item.text.Id()) : text.c_str();
      LPVOID data = item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data());
      ctl = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, item.windowClass.c_str(), name, style, px.left, px.top,
                           px.right - px.left, px.bottom - px.top, hwnd, id, module, data);
    } else {
      rv::dialog::ControlFactory factory;
      {
        // The factory is copied under the lock but called outside it. The mutex is not recursive,
        // so a factory that creates dialogs or calls SetControlFactory would otherwise deadlock.
        std::lock_guard<std::mutex> lock(D().lock);
        factory = D().factory;
      }
      if (factory) ctl = factory(hwnd, item, px, module);
      // Clearing SS_TYPEMASK leaves an SS_LEFT text static in the item's place.
      if (!ctl)  // a place holder, so that the dialog and GetDlgItem still work
        ctl = CreateWindowEx(item.exStyle | WS_EX_NOPARENTNOTIFY, "Static", "", style & ~SS_TYPEMASK, px.left, px.top,
                             px.right - px.left, px.bottom - px.top, hwnd, id, module, nullptr);
    }
    if (!ctl) {
      // With DS_NOFAILCREATE, a control that cannot be made is skipped. Otherwise the whole dialog
      // is destroyed and creation fails.
      if (t.style & DS_NOFAILCREATE) continue;
      DestroyWindow(hwnd);
      return nullptr;
    }
    SendMessage(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  }

  HWND focus = FirstTabStop(hwnd);
  // A nonzero WM_INITDIALOG answer asks for the focus on the first tab stop. The check on `focus`
  // covers controls destroyed by the procedure.
  if (SendMessage(hwnd, WM_INITDIALOG, reinterpret_cast<WPARAM>(focus), param) && focus && IsWindow(focus))
    SetFocus(focus);
  // The procedure may have destroyed the dialog during WM_INITDIALOG.
  if (!IsWindow(hwnd)) return nullptr;
  // A modeless dialog that was ended during WM_INITDIALOG stays hidden.
  if ((t.style & WS_VISIBLE) && !modal && !state->ended) ShowWindow(hwnd, SW_SHOWNORMAL);
  return hwnd;
}

HWND Create(HINSTANCE instance, LPCSTR name, HWND owner, DLGPROC proc, LPARAM param, bool modal) {
  HMODULE module = instance ? instance : rv::res::ExecutableModule();
  std::optional<rv::res::DialogTemplate> t = rv::res::LoadDialogTemplate(module, name);
  if (!t) return nullptr;
  return CreateFromTemplate(module, *t, owner, proc, param, modal);
}

// A null handle, meaning creation failed, yields -1. The dialog is destroyed once the loop
// returns, unless that has already happened.
INT_PTR Modal(HWND hwnd, HWND owner) {
  if (!hwnd) return -1;
  INT_PTR result = rv::dialog::RunModal(hwnd, owner);
  if (IsWindow(hwnd)) DestroyWindow(hwnd);
  return result;
}

}  // namespace

// ---- creation ------------------------------------------------------------------------------------

HWND CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  return Create(instance, templateName, owner, proc, param, false);
}

HWND CreateDialogIndirectParam(HINSTANCE instance, const rv::res::DialogTemplate& dialog, HWND owner, DLGPROC proc,
                               LPARAM param) {
  return CreateFromTemplate(instance, dialog, owner, proc, param, false);
}

INT_PTR DialogBoxParam(HINSTANCE instance, LPCSTR templateName, HWND owner, DLGPROC proc, LPARAM param) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // An invalid owner returns 0 with the error set, while a failed creation returns -1 from Modal.
  return Modal(Create(instance, templateName, owner, proc, param, true), owner);
}

INT_PTR DialogBoxIndirectParam(HINSTANCE instance, const rv::res::DialogTemplate& dialog, HWND owner, DLGPROC proc,
                               LPARAM param) {
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return Modal(CreateFromTemplate(instance, dialog, owner, proc, param, true), owner);
}

BOOL EndDialog(HWND dialog, INT_PTR result) {
  auto state = StateOf(dialog);
  if (!state) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The result is stored before `ended`, so a loop that sees `ended` also sees this result.
  state->result = result;
  state->ended = true;
  if (state->tid == GetCurrentThreadId()) {
    // On the dialog's own thread the modal loop notices `ended` on its next pass and hides the
    // window itself, so only a modeless dialog is hidden here.
    if (!state->modal) ShowWindow(dialog, SW_HIDE);
  } else {
    PostMessage(dialog, WM_NULL, 0, 0);  // wakes the modal loop waiting in GetMessage
  }
  return TRUE;
}

LRESULT DefDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The procedure is stored in the window's DWLP_DLGPROC slot by CreateFromTemplate.
  auto proc = reinterpret_cast<DLGPROC>(GetWindowLongPtr(hwnd, DWLP_DLGPROC));
  if (proc) {
    // Cleared first, so a DWLP_MSGRESULT left over from an earlier message is not returned for
    // this one.
    SetWindowLongPtr(hwnd, DWLP_MSGRESULT, 0);
    INT_PTR r = proc(hwnd, msg, wParam, lParam);
    // The dialog's own clean-up runs whatever the procedure answered.
    if (r && msg != WM_NCDESTROY)
      return IsDirectResult(msg) ? r : (IsWindow(hwnd) ? GetWindowLongPtr(hwnd, DWLP_MSGRESULT) : 0);
    // The procedure returned zero but destroyed the window, so there is nothing left to handle by
    // default.
    if (!IsWindow(hwnd)) return 0;
  }
  // Null for a window that is not a registered dialog, for example during creation. Each case
  // below checks for that.
  auto state = StateOf(hwnd);
  switch (msg) {
    case WM_INITDIALOG:
      // Reached with a procedure only when it returned FALSE, which that answer preserves. Without
      // a procedure, TRUE asks for the default focus.
      return proc ? FALSE : TRUE;
    case WM_CLOSE: {
      HWND cancel = GetDlgItem(hwnd, IDCANCEL);
      if (cancel && !IsWindowEnabled(cancel)) return 0;
      // Posted rather than sent, so the IDCANCEL command runs after WM_CLOSE has returned. A
      // disabled Cancel button blocks closing.
      PostMessage(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case DM_GETDEFID: {
      // An id set by DM_SETDEFID takes precedence over searching for a BS_DEFPUSHBUTTON child. The
      // answer carries the id in the low word and DC_HASDEFID in the high word. 0 means there is
      // no default.
      if (state && state->defId) return MAKELONG(state->defId, DC_HASDEFID);
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (IsButtonOfType(c, BS_DEFPUSHBUTTON)) return MAKELONG(static_cast<WORD>(GetDlgCtrlID(c)), DC_HASDEFID);
      return 0;
    }
    case DM_SETDEFID: {
      for (HWND c = GetWindow(hwnd, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
        // Every other default push button is demoted, so at most the new one keeps the default
        // style.
        if (IsButtonOfType(c, BS_DEFPUSHBUTTON) && GetDlgCtrlID(c) != static_cast<int>(wParam))
          SendMessage(c, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
      }
      HWND next = GetDlgItem(hwnd, static_cast<int>(wParam));
      if (next && IsButtonOfType(next, BS_PUSHBUTTON)) SendMessage(next, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
      // The id is remembered even when no such control exists, and DM_GETDEFID then reports it.
      if (state) state->defId = static_cast<WORD>(wParam);
      return TRUE;
    }
    case WM_SETFONT:
      if (state) state->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return state ? reinterpret_cast<LRESULT>(state->font) : 0;
    case WM_NCDESTROY: {
      // Frees the window's menu and the font made from the template, then drops the registry
      // entry. Holders of the shared_ptr keep the state itself alive.
      if (HMENU menu = GetMenu(hwnd)) DestroyMenu(menu);
      rv::menu::ForgetWindow(hwnd);
      if (state && state->ownFont) DeleteObject(state->ownFont);
      std::lock_guard<std::mutex> lock(D().lock);
      D().map.erase(hwnd);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

BOOL IsDialogMessage(HWND dialog, LPMSG msg) {
  if (!msg || !dialog) return FALSE;
  // Only messages for the dialog or its descendants are handled. Anything else returns FALSE, so
  // the caller dispatches it.
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  if (msg->message == WM_KEYDOWN) {
    HWND focus = GetFocus();
    const bool ours = focus && (focus == dialog || IsChild(dialog, focus));
    // WM_GETDLGCODE is asked only of a focused control inside the dialog. A focused dialog itself,
    // or outside focus, counts as code 0.
    const LRESULT code = ours && focus != dialog
                             ? SendMessage(focus, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg))
                             : 0;
    switch (msg->wParam) {
      case VK_RETURN: {
        // A control that wants every key, such as a multi-line edit, gets Enter through the normal
        // dispatch below.
        if (code & DLGC_WANTALLKEYS) break;
        // A focused push button is the one Enter presses; otherwise the default button.
        if ((code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) && IsWindowEnabled(focus)) {
          SendMessage(focus, BM_CLICK, 0, 0);
          return TRUE;
        }
        const LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
        // Without a default button, Enter presses IDOK.
        PressButton(dialog, HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK);
        return TRUE;
      }
      case VK_ESCAPE:
        if (code & DLGC_WANTALLKEYS) break;
        PressButton(dialog, IDCANCEL);
        return TRUE;
      case VK_TAB:
        if (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) break;
        // GetKeyState is negative while Shift is held, which reverses the tab order.
        if (HWND next = NextTabStop(dialog, focus, GetKeyState(VK_SHIFT) < 0)) SetFocus(next);
        return TRUE;
    }
  }
  // Every other message for the dialog is dispatched here and reported as handled.
  TranslateMessage(msg);
  DispatchMessage(msg);
  return TRUE;
}

// ---- items ----------------------------------------------------------------------------------------

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND ctl = GetDlgItem(dialog, id);
  return ctl ? SendMessage(ctl, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemText(HWND dialog, int id, LPCSTR text) {
  HWND ctl = GetDlgItem(dialog, id);
  return ctl ? SetWindowText(ctl, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, LPSTR buffer, int max) {
  HWND ctl = GetDlgItem(dialog, id);
  if (!ctl) {
    // A missing control still leaves the buffer holding an empty string.
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowText(ctl, buffer, max));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // Large enough for "-2147483648" plus its terminator.
  char text[16];
  if (isSigned)
    std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
  else
    std::snprintf(text, sizeof text, "%u", value);
  return SetDlgItemText(dialog, id, text);
}

// Accepts optional spaces, a '-' only when signed, at least one digit, then trailing spaces only.
// Anything else returns 0 with *translated FALSE. " -12 " signed gives the UINT bits of -12.
// "4294967296" fails once it passes 32 bits. Signed input must lie within -2147483648 ..
// 2147483647.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  if (translated) *translated = FALSE;
  HWND ctl = GetDlgItem(dialog, id);
  if (!ctl) return 0;
  const int length = GetWindowTextLength(ctl);
  std::string text(static_cast<std::size_t>(std::max(length, 0)) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(ctl, text.data(), static_cast<int>(text.size()))));
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (isSigned && i < text.size() && text[i] == '-') {
    negative = true;
    ++i;
  }
  const std::size_t digits = i;
  unsigned long long value = 0;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 0xFFFFFFFFull) return 0;
    ++i;
  }
  if (i == digits) return 0;
  while (i < text.size() && text[i] == ' ') ++i;
  if (i != text.size()) return 0;
  if (isSigned) {
    if (negative ? value > 0x80000000ull : value > 0x7FFFFFFFull) return 0;
    if (translated) *translated = TRUE;
    return negative ? static_cast<UINT>(-static_cast<long long>(value)) : static_cast<UINT>(value);
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(value);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND ctl = GetDlgItem(dialog, id);
  if (!ctl) return FALSE;
  SendMessage(ctl, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  return static_cast<UINT>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  // Each id from first to last inclusive is set or cleared. Ids with no control are skipped, and
  // the call always reports TRUE.
  for (int id = first; id <= last; ++id) SendDlgItemMessage(dialog, id, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  return TRUE;
}

// ---- units ------------------------------------------------------------------------------------------

int MulDiv(int number, int numerator, int denominator) {
  // Fails with -1 for a zero denominator, or when the result does not fit in int.
  if (denominator == 0) return -1;
  long long p = static_cast<long long>(number) * numerator;
  long long d = denominator;
  // Moving the sign into the numerator lets the rounding below treat only a positive divisor.
  if (d < 0) {
    p = -p;
    d = -d;
  }
  // Rounds halves away from zero, as Windows does.
  const long long q = p >= 0 ? (p + d / 2) / d : -((-p + d / 2) / d);
  if (q > INT_MAX || q < INT_MIN) return -1;
  return static_cast<int>(q);
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  auto state = StateOf(dialog);
  // A null rect also reports ERROR_INVALID_WINDOW_HANDLE.
  if (!state || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  rect->left = MulDiv(rect->left, state->base.cx, 4);
  rect->right = MulDiv(rect->right, state->base.cx, 4);
  rect->top = MulDiv(rect->top, state->base.cy, 8);
  rect->bottom = MulDiv(rect->bottom, state->base.cy, 8);
  return TRUE;
}

LONG GetDialogBaseUnits() {
  SIZE s = rv::dialog::BaseUnits(0);
  // Packs the default base units, with cx in the low word and cy in the high word.
  return static_cast<LONG>(MAKELONG(static_cast<WORD>(s.cx), static_cast<WORD>(s.cy)));
}

namespace rv::dialog {

SIZE BaseUnits(int pointSize) {
  // For 8 points, cx = MulDiv(8, 6, 8) = 6 and cy = MulDiv(8, 13, 8) = 13.
  if (pointSize <= 0) return SIZE{8, 16};
  return SIZE{MulDiv(pointSize, 6, 8), MulDiv(pointSize, 13, 8)};
}

ControlFactory SetControlFactory(ControlFactory factory) {
  std::lock_guard<std::mutex> lock(D().lock);
  // Installs the new factory and returns the previous one, possibly empty.
  std::swap(D().factory, factory);
  return factory;
}

bool IsEnded(HWND dialog) {
  auto state = StateOf(dialog);
  return state && state->ended;
}

INT_PTR RunModal(HWND dialog, HWND owner, const std::function<bool(MSG&)>& filter) {
  auto state = StateOf(dialog);
  // GetMessage reads only the calling thread's queue, so the loop has to run on the thread that
  // created the dialog.
  if (!state || state->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  // Set so that EndDialog leaves hiding to this loop.
  state->modal = true;
  // The owner is re-enabled afterwards only if this call disabled it.
  const bool disableOwner = owner && IsWindowEnabled(owner);
  if (disableOwner) EnableWindow(owner, FALSE);
  if (!state->ended) ShowWindow(dialog, SW_SHOWNORMAL);
  MSG m{};
  while (!state->ended && IsWindow(dialog)) {
    const BOOL got = GetMessage(&m, nullptr, 0, 0);
    if (got == -1) break;
    if (got == 0) {
      // WM_QUIT is posted again, so the application's outer loop also ends with the same exit
      // code.
      PostQuitMessage(static_cast<int>(m.wParam));  // for the loop outside
      break;
    }
    // A filter returning true swallows the message before the dialog sees it.
    if (filter && filter(m)) continue;
    if (!IsDialogMessage(dialog, &m)) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  if (disableOwner && IsWindow(owner)) EnableWindow(owner, TRUE);
  if (IsWindow(dialog)) ShowWindow(dialog, SW_HIDE);
  // Still readable after the dialog was destroyed, because this function holds its own shared_ptr
  // to the state.
  return state->result;
}

}  // namespace rv::dialog
