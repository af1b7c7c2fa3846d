/*
 * Reads the Windows version through a replaceable reader and compares a dotted
 * platform.major.minor key to tell whether the system is XP or 2000, or to give a readable name.
 * Each public query calls the reader again, and each shows its own box when the read fails.
 */
#include "tuning/calibra/mdWindowsVersion.h"

#include <cstring>
#include <optional>

#include "platform/window/msgbox.h"

namespace calibra {
namespace {

VersionReader g_reader = GetVersionExA;

struct KnownVersion {
  const char* key;
  const char* name;
};
// Keys are compared as whole strings, so "2.5.1" must equal VersionKey's output exactly. A key not
// listed here stays as the name.
constexpr KnownVersion kKnown[] = {
    {"1.4.0", "Windows 95"},      {"1.4.10", "Windows 98"}, {"1.4.90", "Windows ME"},
    {"2.3.51", "Windows NT 3.51"}, {"2.4.0", "Windows NT 4"}, {"2.5.0", "Windows 2000"},
    {"2.5.1", "Windows XP"},
};

// The version, or nothing after telling the user (in a box titled `check`) that it could not
// be read.
std::optional<OSVERSIONINFOA> ReadVersion(const char* check) {
  OSVERSIONINFOA info{};
  info.dwOSVersionInfoSize = sizeof info;
  if (!g_reader(&info)) {
    MessageBox(nullptr, "Error GetVersionEx", check, MB_OK);
    return std::nullopt;
  }
  return info;
}

}  // namespace

std::string VersionKey(const OSVERSIONINFOA& info) {
  return std::to_string(info.dwPlatformId) + "." + std::to_string(info.dwMajorVersion) + "." +
         std::to_string(info.dwMinorVersion);
}

std::string VersionText(const OSVERSIONINFOA& info) {
  std::string text = VersionKey(info);
  for (const auto& known : kKnown) {
    if (text == known.key) {
      text = known.name;
      break;
    }
  }
  // strnlen keeps the read inside the array even if the text fills it without a terminator. For
  // example, "Service Pack 2" gives "Windows XP.Service Pack 2".
  return text + "." + std::string(info.szCSDVersion, strnlen(info.szCSDVersion, sizeof info.szCSDVersion));
}

bool IsWindowsXP() {
  const auto info = ReadVersion("IsWindowsXP");
  return info && VersionKey(*info) == "2.5.1";
}

bool IsWindows2K() {
  const auto info = ReadVersion("IsWindowsIsWindows2K");
  return info && VersionKey(*info) == "2.5.0";
}

std::string WhatIsWindowsVersion() {
  const auto info = ReadVersion("WhatIsWindowsVersion");
  return info ? VersionText(*info) : std::string();
}

VersionReader SetVersionReader(VersionReader reader) {
  VersionReader previous = g_reader;
  // A null reader puts GetVersionExA back, and passing the returned value undoes a replacement.
  g_reader = reader ? reader : GetVersionExA;
  return previous;
}

}  // namespace calibra
