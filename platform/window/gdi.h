// Drawing objects of the window layer: fonts, bitmaps, icons, cursors and brushes as handles,
// with the creation, query and deletion rules of the Windows API.
//
// Objects are descriptions, not pixels on a device: a font is its LOGFONT, a bitmap or icon is
// the picture it was loaded from. Controls keep the handles they are given (WM_SETFONT,
// STM_SETIMAGE) and show them until they get others; the caller keeps ownership, so an object
// must outlive every control that shows it. Deleting an object a control still shows is
// allowed, as on Windows, and the control then shows nothing for it (its queries fail).
//
// Handles are process-wide and thread-safe. Stock objects (GetStockObject) and shared icons and
// cursors (LoadIcon, LoadCursor, LoadImage with LR_SHARED) are never freed: deleting them is
// a harmless no-op.
#pragma once

#include <optional>

#include "platform/core/win_types.h"
#include "platform/window/resource_format.h"

using HGDIOBJ = void*;

// ---- fonts --------------------------------------------------------------------------------------
constexpr int LF_FACESIZE = 32;

struct LOGFONTA {
  LONG lfHeight;  // < 0: character height in pixels; > 0: cell height; 0: default size
  LONG lfWidth;
  LONG lfEscapement;
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  CHAR lfFaceName[LF_FACESIZE];
};
using LOGFONT = LOGFONTA;
using LPLOGFONT = LOGFONTA*;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_HEAVY = 900;
constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;

// nullptr for an invalid description (null pointer); the face name is cut to 31 characters.
HFONT CreateFontIndirect(const LOGFONTA* font);
HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                 DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                 DWORD quality, DWORD pitchAndFamily, LPCSTR faceName);
inline HFONT CreateFontIndirectA(const LOGFONTA* f) { return CreateFontIndirect(f); }
inline HFONT CreateFontA(int h, int w, int e, int o, int wt, DWORD i, DWORD u, DWORD s, DWORD c, DWORD op,
                         DWORD cp, DWORD q, DWORD pf, LPCSTR face) {
  return CreateFont(h, w, e, o, wt, i, u, s, c, op, cp, q, pf, face);
}

// ---- bitmaps, icons, cursors, brushes -----------------------------------------------------------
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};

constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x0000;
constexpr UINT LR_LOADFROMFILE = 0x0010;
constexpr UINT LR_DEFAULTSIZE = 0x0040;
constexpr UINT LR_SHARED = 0x8000;

// Stock icons and cursors (MAKEINTRESOURCE values with a null instance).
inline LPCSTR const IDI_APPLICATION = MAKEINTRESOURCE(32512);
inline LPCSTR const IDI_HAND = MAKEINTRESOURCE(32513);
inline LPCSTR const IDI_QUESTION = MAKEINTRESOURCE(32514);
inline LPCSTR const IDI_EXCLAMATION = MAKEINTRESOURCE(32515);
inline LPCSTR const IDI_ASTERISK = MAKEINTRESOURCE(32516);
inline LPCSTR const IDC_ARROW = MAKEINTRESOURCE(32512);
inline LPCSTR const IDC_IBEAM = MAKEINTRESOURCE(32513);
inline LPCSTR const IDC_WAIT = MAKEINTRESOURCE(32514);
inline LPCSTR const IDC_CROSS = MAKEINTRESOURCE(32515);
inline LPCSTR const IDC_HAND = MAKEINTRESOURCE(32649);

// Icons of a module's icon groups (the image nearest the standard 32 x 32 size). Loading the
// same icon twice gives the same shared handle. NULL with the resource error when missing.
HICON LoadIcon(HINSTANCE instance, LPCSTR name);
HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name);
HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name);
// IMAGE_BITMAP, IMAGE_ICON or IMAGE_CURSOR from a module (LR_LOADFROMFILE is not supported:
// NULL with ERROR_NOT_SUPPORTED). cx/cy pick the icon image nearest that width (0: the standard
// size). Without LR_SHARED each call makes a new object the caller destroys.
HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int cy, UINT flags);
inline HICON LoadIconA(HINSTANCE i, LPCSTR n) { return LoadIcon(i, n); }
inline HCURSOR LoadCursorA(HINSTANCE i, LPCSTR n) { return LoadCursor(i, n); }
inline HBITMAP LoadBitmapA(HINSTANCE i, LPCSTR n) { return LoadBitmap(i, n); }
inline HANDLE LoadImageA(HINSTANCE i, LPCSTR n, UINT t, int cx, int cy, UINT f) {
  return LoadImage(i, n, t, cx, cy, f);
}
BOOL DestroyIcon(HICON icon);
BOOL DestroyCursor(HCURSOR cursor);
HICON CopyIcon(HICON icon);

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

HBRUSH CreateSolidBrush(COLORREF colour);

// ---- any object --------------------------------------------------------------------------------
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

HGDIOBJ GetStockObject(int index);
// Copies the object's description (LOGFONTA for a font, BITMAP for a bitmap, LOGBRUSH for a brush) into `buffer`, at most `size` bytes; returns the bytes copied, or the
// size needed when `buffer` is null; 0 for an unknown handle (ERROR_INVALID_HANDLE).
int GetObject(HGDIOBJ object, int size, LPVOID buffer);
inline int GetObjectA(HGDIOBJ o, int s, LPVOID b) { return GetObject(o, s, b); }
// FALSE for an unknown handle; stock objects are kept.
BOOL DeleteObject(HGDIOBJ object);

constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

namespace rv::gdi {

enum class Kind { None, Font, Bitmap, Icon, Cursor, Brush };
// What a handle is now (None once deleted or never made).
Kind KindOf(HGDIOBJ object);
// The picture behind a bitmap, icon or cursor handle.
std::optional<rv::res::Image> ImageOf(HGDIOBJ object);
// The description of a font handle, or of the default dialog font for null.
std::optional<LOGFONTA> FontOf(HFONT font);

}  // namespace rv::gdi
