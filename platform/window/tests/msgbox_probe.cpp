// Shows one message box per argument (the flags, in hex) and prints the answers on stdout,
// for tests of how a whole process is answered.
#include <cstdio>
#include <cstdlib>

#include "platform/window/msgbox.h"

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    UINT flags = static_cast<UINT>(std::strtoul(argv[i], nullptr, 16));
    std::printf("%d\n", MessageBoxA(nullptr, "Probe", "msgbox_probe", flags));
  }
  return 0;
}
