// Waits DELAY ms, looks for window messages once, then stays LINGER ms: a program that becomes
// ready for input late, for tests of a parent waiting for that moment. "never" as DELAY: it
// never looks, and just lingers.
#include <cstdlib>
#include <cstring>

#include "platform/core/core.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const bool never = std::strcmp(argv[1], "never") == 0;
  if (!never) {
    Sleep(static_cast<DWORD>(std::strtoul(argv[1], nullptr, 10)));
    MSG msg;
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
  }
  Sleep(static_cast<DWORD>(std::strtoul(argv[2], nullptr, 10)));
  return 0;
}
