#include "tuning/shared/mdRegistry.h"

#include <cstring>

namespace tuning {
namespace {

constexpr DWORD kTextCapacity = 255;

// Full access as every tuning program asks for it. Where the machine's keys are read-only
// for this user a read still has to see what is stored, so reading falls back to query
// rights; writing never does.
HKEY OpenForReading(HKEY root, const std::string& key) {
  HKEY h = nullptr;
  LONG rc = RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h);
  if (rc == ERROR_ACCESS_DENIED) rc = RegOpenKeyEx(root, key.c_str(), 0, KEY_QUERY_VALUE, &h);
  return rc == ERROR_SUCCESS ? h : nullptr;
}

}  // namespace

bool RegCreateKeyValue(HKEY root, const std::string& key, std::optional<DWORD> type,
                       const std::string& valueName, const std::string& text, DWORD number) {
  HKEY h = nullptr;
  DWORD disposition = 0;
  if (RegCreateKeyEx(root, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disposition) !=
      ERROR_SUCCESS) {
    return false;
  }
  LONG rc = ERROR_SUCCESS;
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

bool RegGetString(HKEY root, const std::string& key, const std::string& valueName, std::string& text,
                  std::optional<std::string> def) {
  bool ok = false;
  if (HKEY h = OpenForReading(root, key)) {
    char buffer[kTextCapacity + 1] = {};
    DWORD size = kTextCapacity + 1;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(h, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) ==
            ERROR_SUCCESS &&
        type == REG_SZ) {
      const std::size_t length = strnlen(buffer, size);
      // 256 characters without a zero among them are more than the buffer holds.
      if (length <= kTextCapacity) {
        text.assign(buffer, length);
        ok = true;
      }
    }
    RegCloseKey(h);
  }
  if (!ok && def) text = *def;
  return ok;
}

bool RegSetString(HKEY root, const std::string& key, const std::string& valueName, const std::string& text) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) {
    RegCreateKeyValue(root, key, REG_SZ, valueName, text);
    if (RegOpenKeyEx(root, key.c_str(), 0, KEY_ALL_ACCESS, &h) != ERROR_SUCCESS) return false;
  }
  const LONG rc = RegSetValueEx(h, valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                                static_cast<DWORD>(text.size()));
  RegCloseKey(h);
  return rc == ERROR_SUCCESS;
}

}  // namespace tuning
