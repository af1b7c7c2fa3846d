/*
 * Wraps the few registry calls the lock needs and closes every key handle it opens before
 * returning. Keys are always opened or created with full access, and callers learn only success or
 * failure.
 */
#include "mic_lock/gainlock/mdRegistry.h"

#include "platform/window/msgbox.h"

namespace mic_lock {

bool RegKeyExists(HKEY root, const std::string& key) {
  HKEY h = nullptr;
  // A key that exists but cannot be opened with full access counts as missing.
  if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return false;
  RegCloseKey(h);
  return true;
}

bool RegCreateKeyValue(HKEY root, const std::string& key, std::optional<DWORD> type,
                       const std::string& valueName, const std::string& text, DWORD number) {
  HKEY h = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disposition) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG rc = ERROR_SUCCESS;
  // Any other type, including none, leaves rc at success, so the call only creates the key.
  if (type && *type == REG_SZ) {
    rc = RegSetValueEx(h, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                       static_cast<DWORD>(text.size()));
  } else if (type && *type == REG_DWORD) {
    rc = RegSetValueEx(h, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number),
                       sizeof number);
  }
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

bool RegGetDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD& value,
                 std::optional<DWORD> def) {
  HKEY h = nullptr;
  bool ok = false;
  if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof data;
    // The read succeeds only when the query works, the type is REG_DWORD and the size is 4 bytes;
    // only then is `value` replaced.
    ok = RegQueryValueEx(h, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) ==
             ERROR_SUCCESS &&
         type == REG_DWORD && size == sizeof data;
    RegCloseKey(h);
    if (ok) value = data;
  }
  // With no default, a failed read leaves `value` as the caller passed it.
  if (!ok && def) value = *def;
  return ok;
}

bool RegSetDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD value) {
  HKEY h = nullptr;
  // When the key cannot be opened, it is created with the value already written, then opened again
  // and the value is written once more.
  if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) {
    RegCreateKeyValue(root, key, REG_DWORD, valueName, {}, value);
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return false;
  }
  const LONG rc =
      RegSetValueEx(h, valueName.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

bool EnsureAppKey(const std::string& key) {
  if (RegKeyExists(HKEY_LOCAL_MACHINE, key)) return true;
  // The key is created empty, with no value inside.
  if (RegCreateKeyValue(HKEY_LOCAL_MACHINE, key, std::nullopt, {}, {}, 0)) return true;
  MessageBox(nullptr, "Error Create App Key", nullptr, MB_OK);
  return false;
}

}  // namespace mic_lock
