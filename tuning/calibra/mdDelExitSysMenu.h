// mdDelExitSysMenu: takes the close command (and the separator above it) off a window's system
// menu, so that the window offers no way to be closed.
#pragma once

#include "platform/window/window.h"

namespace calibra {

void DelExitSysMenu(HWND hwnd);

}  // namespace calibra
