// The dialer's plain message boxes: caption "Halvic@Ringvale", owned by the main window once
// the program has one.
#pragma once

#include "platform/core/win_types.h"
#include "platform/window/msgbox.h"

int AppMessageBox(LPCSTR text, UINT flags = MB_OK);
// The window that owns the boxes (null until the main dialog exists).
void SetAppMessageBoxOwner(HWND owner);
