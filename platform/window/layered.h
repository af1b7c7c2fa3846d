// Layered windows: per-window opacity and colour key.
//
// Programs written for systems that may lack these functions look SetLayeredWindowAttributes up
// by name at run time; rv::window::SetLayeredWindowsAvailable(false) (or RINGVALE_NO_LAYERED=1
// in the environment) makes the functions fail as on such a system, so that path can be tested.
#pragma once

#include "platform/window/window.h"

constexpr DWORD LWA_COLORKEY = 0x1;
constexpr DWORD LWA_ALPHA = 0x2;

// Nonzero on success; the window must have WS_EX_LAYERED (ERROR_INVALID_PARAMETER otherwise).
BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags);
BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags);

namespace rv::window {
void SetLayeredWindowsAvailable(bool available);
bool LayeredWindowsAvailable();
}  // namespace rv::window
