// A small program the process tests start. Modes:
//   exit N         return N from main (any 32-bit value, e.g. -2)
//   exitprocess N  ExitProcess(N)
//   sleep MS       sleep MS milliseconds, then return 0
//   signal N       raise signal N
//   dump FILE ...  write what the program was given to FILE (one "key=value" per line), return 0
#include <fcntl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "platform/process/paths.h"
#include "platform/process/process.h"

int main(int argc, char** argv) {
  if (argc < 2) return 100;
  const std::string mode = argv[1];
  const long value = argc > 2 ? std::strtol(argv[2], nullptr, 0) : 0;
  if (mode == "exit") return static_cast<int>(value);
  if (mode == "exitprocess") ExitProcess(static_cast<UINT>(value));
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::milliseconds(value));
    return 0;
  }
  if (mode == "signal") {
    std::raise(static_cast<int>(value));
    return 101;
  }
  if (mode == "dump" && argc > 2) {
    // Descriptors this program was given beyond the standard three (checked before opening any).
    std::string fds;
    for (int fd = 3; fd < 64; ++fd)
      if (fcntl(fd, F_GETFD) != -1) fds += std::to_string(fd) + ",";
    std::ofstream out(rv::paths::ToLinux(argv[2]).value_or(argv[2]));
    out << "fds=" << fds << "\n";
    out << "argc=" << argc << "\n";
    for (int i = 0; i < argc; ++i) out << "arg" << i << "=" << argv[i] << "\n";
    char cwd[4096];
    GetCurrentDirectory(sizeof cwd, cwd);
    out << "cwd=" << cwd << "\n";
    out << "cmdline=" << GetCommandLine() << "\n";
    STARTUPINFOA si;
    GetStartupInfo(&si);
    out << "startup=" << si.dwFlags << "," << si.wShowWindow << "\n";
    const char* var = std::getenv("RV_TEST_VAR");
    out << "var=" << (var ? var : "(none)") << "\n";
    return 0;
  }
  return 102;
}
