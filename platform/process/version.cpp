// GetVersionEx: the Windows version this installation claims, kept in its registry.
#include <algorithm>
#include <cstring>
#include <string>

#include "platform/process/process.h"
#include "platform/registry/registry.h"

namespace {

// These are the defaults, kept field by field: each one is replaced only when the registry holds a
// value of the expected type.
struct ReportedVersion {
  DWORD platformId = VER_PLATFORM_WIN32_NT;  // Windows XP Service Pack 2 unless configured
  DWORD major = 5;
  DWORD minor = 1;
  DWORD build = 2600;
  std::string csd = "Service Pack 2";
  DWORD servicePackMajor = 2;
  DWORD servicePackMinor = 0;
};

// Leaves *out unchanged unless the value exists, has type REG_DWORD and is exactly four bytes
// long.
void ReadDword(HKEY key, const char* name, DWORD* out) {
  DWORD type = 0, value = 0, size = sizeof value;
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) == ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value)
    *out = value;
}

void ReadText(HKEY key, const char* name, std::string* out) {
  char buf[128] = {};
  DWORD type = 0, size = sizeof buf;
  // szCSDVersion holds 127 characters; anything longer does not fit and counts as missing.
  if (RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(buf), &size) == ERROR_SUCCESS &&
      type == REG_SZ) {
    // Forces a terminator when the stored data filled all 128 bytes without one; strnlen then also
    // stops at an embedded zero before size.
    buf[sizeof buf - 1] = '\0';
    *out = std::string(buf, strnlen(buf, size));
  }
}

ReportedVersion ReadConfiguredVersion() {
  ReportedVersion v;
  HKEY key = nullptr;
  // Only KEY_QUERY_VALUE is requested, so the key opens even when the machine root is read-only; a
  // missing key yields all defaults.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, rv::process::kVersionKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return v;
  ReadDword(key, "PlatformId", &v.platformId);
  ReadDword(key, "VersionMajor", &v.major);
  ReadDword(key, "VersionMinor", &v.minor);
  ReadDword(key, "BuildNumber", &v.build);
  ReadText(key, "CSDVersion", &v.csd);
  ReadDword(key, "ServicePackMajor", &v.servicePackMajor);
  ReadDword(key, "ServicePackMinor", &v.servicePackMinor);
  RegCloseKey(key);
  return v;
}

}  // namespace

BOOL GetVersionEx(LPOSVERSIONINFOA info) {
  if (info == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = info->dwOSVersionInfoSize;
  // Only the two exact structure sizes pass, and the check comes before any field is written.
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // The registry is read again on every call, so a changed value shows up at once.
  const ReportedVersion v = ReadConfiguredVersion();
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwPlatformId = v.platformId;
  // Windows 9x keeps the version in the build number's high word.
  info->dwBuildNumber = v.platformId == VER_PLATFORM_WIN32_WINDOWS
                            ? MAKELONG(LOWORD(v.build), MAKEWORD(static_cast<BYTE>(v.minor), static_cast<BYTE>(v.major)))
                            : v.build;
  // The whole field is cleared before the copy, so no caller bytes survive past the string; the
  // copy keeps at most 127 characters.
  std::memset(info->szCSDVersion, 0, sizeof info->szCSDVersion);
  std::memcpy(info->szCSDVersion, v.csd.data(), std::min(v.csd.size(), sizeof info->szCSDVersion - 1));
  // The extended fields exist only in the larger structure; the suite mask and product type are
  // fixed rather than read from the registry.
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto* ex = reinterpret_cast<OSVERSIONINFOEXA*>(info);
    ex->wServicePackMajor = static_cast<WORD>(v.servicePackMajor);
    ex->wServicePackMinor = static_cast<WORD>(v.servicePackMinor);
    ex->wSuiteMask = VER_SUITE_SINGLEUSERTS;
    ex->wProductType = VER_NT_WORKSTATION;
    ex->wReserved = 0;
  }
  return TRUE;
}
