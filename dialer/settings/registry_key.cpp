/*
 * Reads and writes single named values under one registry key below the local machine root. Each
 * public call first makes sure the key exists, creating it with a fixed class string when it is
 * missing. It then opens the key, does one query or set, and closes it again, so no handle lives
 * across calls. Closing goes through a replaceable function pointer, so that its failure path can
 * be reached.
 */
#include "dialer/settings/registry_key.h"

#include <cstring>
#include <utility>

#include "dialer/settings/app_message_box.h"

// RegCloseKey by default; every close in this file goes through this pointer.
CRegistryKey::CloseKeyFn CRegistryKey::s_pfnCloseKey = &RegCloseKey;

namespace {
// A REG_SZ of up to 259 characters fits with its terminating zero.
constexpr DWORD kStringBufferSize = 260;
char g_szKeyClass[] = "Test";
}  // namespace

CRegistryKey::CRegistryKey(std::string keyPath) : m_strKeyPath(std::move(keyPath)) {}

HKEY CRegistryKey::Open() const {
  HKEY key = nullptr;
  if (RegOpenKeyEx(m_hRoot, m_strKeyPath.c_str(), 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return nullptr;
  return key;
}

bool CRegistryKey::KeyExists() const {
  HKEY key = Open();
  if (!key) return false;
  s_pfnCloseKey(key);
  return true;
}

// Every read and write calls this first, so an existing key is opened twice per operation: once in
// KeyExists and once more in the caller.
bool CRegistryKey::EnsureAppKey() const {
  if (KeyExists()) return true;
  HKEY key = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(m_hRoot, m_strKeyPath.c_str(), 0, g_szKeyClass, REG_OPTION_NON_VOLATILE,
                     KEY_ALL_ACCESS, nullptr, &key, &disposition) != ERROR_SUCCESS) {
    AppMessageBox("Error Create App Key", MB_OK);
    return false;
  }
  s_pfnCloseKey(key);
  return true;
}

DWORD CRegistryKey::GetDWORD(LPCSTR name, DWORD def) const {
  if (!EnsureAppKey()) return def;
  HKEY key = Open();
  if (!key) return def;
  // A value shorter than 4 bytes reads zero-extended rather than with leftover bytes.
  DWORD value = 0;
  DWORD size = sizeof(value);
  DWORD result = def;
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(&value), &size) ==
      ERROR_SUCCESS)
    result = value;
  // Reads report a failed close and discard the value they read; the writes below ignore the close
  // result.
  if (s_pfnCloseKey(key) != ERROR_SUCCESS) {
    AppMessageBox("Error Close Key", MB_OK);
    return def;
  }
  return result;
}

std::string CRegistryKey::GetString(LPCSTR name, const std::string& def) const {
  if (!EnsureAppKey()) return def;
  HKEY key = Open();
  if (!key) return def;
  char buffer[kStringBufferSize] = {};
  DWORD size = sizeof(buffer);
  std::string result = def;
  if (RegQueryValueEx(key, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buffer), &size) ==
      ERROR_SUCCESS) {
    // A value stored without its terminating zero has none to rely on: the text ends at the
    // bytes read, and one that fills the whole buffer is longer than 259 characters.
    std::size_t length = strnlen(buffer, size);
    // "abc" stored with its zero reads size 4 and length 3. A 260-byte value without a zero gives
    // length 260, so the default stays.
    if (length < sizeof(buffer)) result.assign(buffer, length);
  }
  if (s_pfnCloseKey(key) != ERROR_SUCCESS) {
    AppMessageBox("Error Close Key", MB_OK);
    return def;
  }
  return result;
}

bool CRegistryKey::SetDWORD(LPCSTR name, DWORD value) const {
  if (!EnsureAppKey()) return false;
  HKEY key = Open();
  if (!key) return false;
  LONG e = RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                         sizeof(value));
  s_pfnCloseKey(key);
  return e == ERROR_SUCCESS;
}

bool CRegistryKey::SetString(LPCSTR name, const std::string& value) const {
  if (!EnsureAppKey()) return false;
  HKEY key = Open();
  if (!key) return false;
  LONG e = RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                         static_cast<DWORD>(value.size() + 1));
  s_pfnCloseKey(key);
  return e == ERROR_SUCCESS;
}

// The section name follows a fixed settings path, with a backslash in between.
CAppSettings::CAppSettings(const std::string& section)
    : CRegistryKey("Software\\Corvane\\" + section) {}

CSkypeRegistry::CSkypeRegistry() : CRegistryKey("Software\\Skype\\Phone") {}

std::string CSkypeRegistry::GetSkypePath() const { return GetString("SkypePath", std::string()); }
