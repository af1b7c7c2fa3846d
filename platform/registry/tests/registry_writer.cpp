// A separate process that uses the prefix's hive, for the multi-process tests.
//
//   registry_writer write ID COUNT   creates HKCU\Software\Writers\ID and HKCU\Software\Writers\Shared
//                                    and writes COUNT values into each, one call per value
//   registry_writer crash            writes HKCU\Software\Crash "Last"=1, then dies without
//                                    closing anything
//   registry_writer machine-key      tries to create HKLM\Software\Corvane\Probe
//
// Prints the first failing call's error code and exits 1; exits 0 when every call succeeded.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/registry/registry.h"

namespace {

int Fail(const char* what, LONG e) {
  std::printf("%s %ld\n", what, static_cast<long>(e));
  return 1;
}

int Write(const std::string& id, int count) {
  HKEY own = nullptr, shared = nullptr;
  std::string path = "Software\\Writers\\" + id;
  if (LONG e = RegCreateKeyEx(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &own, nullptr))
    return Fail("create", e);
  if (LONG e = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Writers\\Shared", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &shared, nullptr))
    return Fail("create", e);
  for (DWORD i = 0; i < static_cast<DWORD>(count); ++i) {
    std::string name = id + "_" + std::to_string(i);
    if (LONG e = RegSetValueEx(own, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4))
      return Fail("set", e);
    if (LONG e = RegSetValueEx(shared, name.c_str(), 0, REG_DWORD, reinterpret_cast<BYTE*>(&i), 4))
      return Fail("set", e);
  }
  RegCloseKey(own);
  RegCloseKey(shared);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 4 && std::strcmp(argv[1], "write") == 0) return Write(argv[2], std::atoi(argv[3]));
  if (argc >= 2 && std::strcmp(argv[1], "crash") == 0) {
    HKEY k = nullptr;
    if (LONG e = RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Crash", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &k, nullptr))
      return Fail("create", e);
    DWORD one = 1;
    if (LONG e = RegSetValueEx(k, "Last", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4))
      return Fail("set", e);
    std::fflush(stdout);
    std::abort();
  }
  if (argc >= 2 && std::strcmp(argv[1], "machine-key") == 0) {
    HKEY k = nullptr;
    if (LONG e = RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Probe", 0, nullptr, 0,
                                KEY_ALL_ACCESS, nullptr, &k, nullptr))
      return Fail("create", e);
    RegCloseKey(k);
    return 0;
  }
  std::fprintf(stderr, "usage: registry_writer write ID COUNT | crash | machine-key\n");
  return 2;
}
