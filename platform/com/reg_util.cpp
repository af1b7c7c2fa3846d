/*
 * Wraps the registry calls used for registration: creating keys with string values, reading a
 * string, testing for a key, listing subkeys, deleting a whole tree and deleting a key that holds
 * nothing. Each function opens its own handle through Key, which closes it on every return.
 * Failures come back as Win32 error codes or nullopt.
 */
#include "platform/com/reg_util.h"

#include <vector>

namespace rv::com::reg {

namespace {
// Closes a key on every path out.
class Key {
 public:
  Key() = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() {
    if (h_ != nullptr) RegCloseKey(h_);
  }
  HKEY* Put() { return &h_; }
  HKEY Get() const { return h_; }

 private:
  HKEY h_ = nullptr;
};

// The size counts the terminating zero, so "abc" stores 4 bytes. A null name writes the key's
// default value.
LONG SetString(HKEY key, const char* name, const std::string& value) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
}
}  // namespace

// Stops at the first failure, and a key already created stays. The named value is written only
// when both name and named are given.
LONG SetKey(HKEY root, const std::string& path, const std::optional<std::string>& value,
            const char* name, const std::optional<std::string>& named) {
  Key key;
  LONG e = RegCreateKeyEx(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE,
                          nullptr, key.Put(), nullptr);
  if (e != ERROR_SUCCESS) return e;
  if (value) {
    e = SetString(key.Get(), nullptr, *value);
    if (e != ERROR_SUCCESS) return e;
  }
  if (name != nullptr && named) {
    e = SetString(key.Get(), name, *named);
    if (e != ERROR_SUCCESS) return e;
  }
  return ERROR_SUCCESS;
}

std::optional<std::string> GetString(HKEY root, const std::string& path, const char* name) {
  Key key;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_QUERY_VALUE, key.Put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // The first query, without a buffer, learns the type and byte size; only the two string types
  // pass.
  DWORD type = 0, size = 0;
  if (RegQueryValueEx(key.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
      (type != REG_SZ && type != REG_EXPAND_SZ)) {
    return std::nullopt;
  }
  std::string data(size, '\0');
  if (size > 0 &&
      RegQueryValueEx(key.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()),
                      &size) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Trailing zeros are trimmed, so a stored "abc\0" of size 4 becomes "abc".
  data.resize(size);
  while (!data.empty() && data.back() == '\0') data.pop_back();
  return data;
}

bool KeyExists(HKEY root, const std::string& path) {
  Key key;
  return RegOpenKeyEx(root, path.c_str(), 0, KEY_QUERY_VALUE, key.Put()) == ERROR_SUCCESS;
}

std::optional<std::vector<std::string>> SubKeys(HKEY root, const std::string& path) {
  Key key;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  std::vector<std::string> names;
  // Any error other than the end of the list discards every name. len is reset on each pass
  // because the call overwrites it.
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD len = sizeof name;
    LONG e = RegEnumKeyEx(key.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    if (e != ERROR_SUCCESS) return std::nullopt;
    names.emplace_back(name, len);
  }
  return names;
}

// Children are deleted first because RegDeleteKey removes only a key without subkeys. A key that
// cannot be listed but exists gives ERROR_ACCESS_DENIED. A missing key counts as success, so a
// second delete is harmless.
LONG DeleteTree(HKEY root, const std::string& path) {
  std::optional<std::vector<std::string>> children = SubKeys(root, path);
  if (!children) return KeyExists(root, path) ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
  for (const std::string& child : *children) {
    LONG e = DeleteTree(root, path + "\\" + child);
    if (e != ERROR_SUCCESS) return e;
  }
  LONG e = RegDeleteKey(root, path.c_str());
  return e == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : e;
}

void DeleteIfEmpty(HKEY root, const std::string& path) {
  bool empty = false;
  {
    Key key;
    if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, key.Put()) != ERROR_SUCCESS) return;
    char name[256];
    DWORD len = sizeof name;
    bool noKeys = RegEnumKeyEx(key.Get(), 0, name, &len, nullptr, nullptr, nullptr, nullptr) ==
                  ERROR_NO_MORE_ITEMS;
    // Reset because the key enumeration above overwrote len.
    len = sizeof name;
    bool noValues = RegEnumValue(key.Get(), 0, name, &len, nullptr, nullptr, nullptr, nullptr) ==
                    ERROR_NO_MORE_ITEMS;
    empty = noKeys && noValues;
  }
  // The key was closed when its scope ended; a failed delete is ignored.
  if (empty) RegDeleteKey(root, path.c_str());
}

}  // namespace rv::com::reg
