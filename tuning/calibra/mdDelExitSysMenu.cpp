#include "tuning/calibra/mdDelExitSysMenu.h"

#include "platform/window/menu.h"

namespace calibra {

// Same value as MF_DEFAULT; with RemoveMenu it asks for removal.
constexpr UINT MF_REMOVE = 0x1000;

void DelExitSysMenu(HWND hwnd) {
  HMENU menu = GetSystemMenu(hwnd, FALSE);
  const int n = GetMenuItemCount(menu);
  // Close is the last item and the separator comes just before it.
  if (n >= 2) {
    RemoveMenu(menu, static_cast<UINT>(n - 1), MF_BYPOSITION | MF_REMOVE);
    RemoveMenu(menu, static_cast<UINT>(n - 2), MF_BYPOSITION | MF_REMOVE);
  }
  DrawMenuBar(hwnd);
}

}  // namespace calibra
