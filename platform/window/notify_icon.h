// The notification area: Shell_NotifyIcon with the original 88-byte record.
//
// An icon is identified by its window and id. Every process of the session shares one
// notification area (see rv::notify::Icons), which automation reads and whose icons it clicks
// by posting the icon's callback message to its window: wParam = the id, lParam = the mouse
// message (WM_LBUTTONDBLCLK, WM_RBUTTONUP, ...).
#pragma once

#include <string>
#include <vector>

#include "platform/window/window.h"

struct NOTIFYICONDATAA {
  DWORD cbSize;
  HWND hWnd;
  UINT uID;
  UINT uFlags;
  UINT uCallbackMessage;
  HICON hIcon;
  CHAR szTip[64];
};
using NOTIFYICONDATA = NOTIFYICONDATAA;
using PNOTIFYICONDATAA = NOTIFYICONDATAA*;
// What programs put in cbSize for this layout: its size on 32-bit Windows. The record's own
// size here (pointers are wider) is accepted as well.
constexpr DWORD NOTIFYICONDATAA_V1_SIZE = 88;

constexpr DWORD NIM_ADD = 0;
constexpr DWORD NIM_MODIFY = 1;
constexpr DWORD NIM_DELETE = 2;
constexpr UINT NIF_MESSAGE = 0x1;
constexpr UINT NIF_ICON = 0x2;
constexpr UINT NIF_TIP = 0x4;

// TRUE on success. ADD fails when the icon exists, MODIFY and DELETE when it does not; a record
// with another cbSize fails with ERROR_INVALID_PARAMETER. Tips keep at most 63 characters.
BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAA data);
inline BOOL Shell_NotifyIconA(DWORD m, PNOTIFYICONDATAA d) { return Shell_NotifyIcon(m, d); }

namespace rv::notify {
struct Icon {
  HWND hwnd = nullptr;
  UINT id = 0;
  DWORD pid = 0;  // owning process
  UINT callbackMessage = 0;
  HICON icon = nullptr;
  std::string tip;
};
// Every icon of the session (of this process when there is no session), oldest first.
std::vector<Icon> Icons();
}  // namespace rv::notify
