/*
 * Walks a registry subtree depth first and appends one text line per key and per value to a single
 * string. Each key gives its path in brackets, and each value gives its name, numeric type and
 * data bytes in hex. Subkeys follow after all of a key's values. DumpTree owns the string that the
 * recursive Dump fills. A key that fails to open adds nothing, so a missing root yields an empty
 * string.
 */
#include "platform/com/tests/hive_dump.h"

#include <cstdio>
#include <vector>

namespace rv::comtest {

namespace {
void Dump(HKEY root, const std::string& path, std::string* out) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return;
  *out += "[" + path + "]\n";
  for (DWORD i = 0;; ++i) {
    std::vector<char> name(16384);
    // nameLen and dataLen are in-out sizes, so they are reset on every pass before RegEnumValue
    // overwrites them with the lengths read.
    DWORD nameLen = static_cast<DWORD>(name.size());
    std::vector<BYTE> data(65536);
    DWORD dataLen = static_cast<DWORD>(data.size());
    DWORD type = 0;
    if (RegEnumValue(key, i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen) != ERROR_SUCCESS) {
      break;
    }
    std::string line = "  \"" + std::string(name.data(), nameLen) + "\" " + std::to_string(type) + ":";
    for (DWORD b = 0; b < dataLen; ++b) {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02x", data[b]);
      line += hex;
    }
    *out += line + "\n";
  }
  // Child names are collected and the key is closed before recursing, so only one handle is open
  // at a time. An empty path means root itself, so children are then joined without a leading
  // backslash.
  std::vector<std::string> children;
  for (DWORD i = 0;; ++i) {
    char name[256];
    DWORD len = sizeof name;
    if (RegEnumKeyEx(key, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    children.emplace_back(name, len);
  }
  RegCloseKey(key);
  for (const std::string& c : children) Dump(root, path.empty() ? c : path + "\\" + c, out);
}
}  // namespace

std::string DumpTree(HKEY root, const std::string& path) {
  std::string out;
  Dump(root, path, &out);
  return out;
}

}  // namespace rv::comtest
