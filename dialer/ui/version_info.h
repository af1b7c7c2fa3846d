// Reads the string values of a program file's version block ("ProductVersion", ...), in the
// first language and code page the block lists.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

class CVersionInfo {
 public:
  // `path`: the module file (at most 259 characters are kept). The block is read at once.
  explicit CVersionInfo(LPCSTR path);

  // A copy of the value, or null when the block has no such value (or the file no block).
  std::unique_ptr<char[]> GetValue(LPCSTR name) const;
  std::unique_ptr<char[]> GetProductVersion() const { return GetValue("ProductVersion"); }

  bool Exists() const { return m_bExists; }
  bool HasVersionInfo() const { return m_bHasInfo; }
  int PrefixCount() const { return m_nPrefixes; }
  const std::string& Prefix(int index) const { return m_prefixes.at(static_cast<std::size_t>(index)); }

  // The version of the running program's own file (empty when it has none).
  static std::string OwnProductVersion();

 private:
  void Read();

  char m_szPath[260] = {};
  bool m_bExists = false;
  bool m_bHasInfo = false;
  std::vector<std::string> m_prefixes;  // "\StringFileInfo\040904b0\" per translation
  int m_nPrefixes = 0;
  int m_nCurrent = 0;
};
