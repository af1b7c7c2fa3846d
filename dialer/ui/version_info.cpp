/*
 * Reads string values from a file's version resource through the Win32 version API. Read records
 * whether the file exists and builds one query prefix per listed language and code page. GetValue
 * joins the prefix at m_nCurrent (set to 0 by Read) to a value name and copies the string out of a
 * freshly read block.
 */
#include "dialer/ui/version_info.h"

#include <cstdio>
#include <cstring>

#include "platform/process/module.h"
#include "platform/window/version.h"

CVersionInfo::CVersionInfo(LPCSTR path) {
  if (path) {
    std::strncpy(m_szPath, path, sizeof m_szPath - 1);
    m_szPath[sizeof m_szPath - 1] = '\0';
  }
  Read();
}

void CVersionInfo::Read() {
  m_prefixes.clear();
  m_nPrefixes = 0;
  m_nCurrent = 0;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(m_szPath, &handle);
  const DWORD error = GetLastError();
  // Only file-not-found and path-not-found mark the file missing; any other failure still counts
  // as existing.
  m_bExists = size != 0 || (error != static_cast<DWORD>(ERROR_FILE_NOT_FOUND) && error != static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  m_bHasInfo = false;
  if (size == 0) return;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfo(m_szPath, handle, size, block.data())) return;
  LPVOID data = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &data, &length) || !data) return;
  m_bHasInfo = true;
  const auto* pairs = static_cast<const WORD*>(data);
  // The list holds WORD pairs (language, code page) and length is in bytes: 8 bytes give 4 WORDs
  // and two prefixes, and an odd trailing WORD is dropped.
  for (UINT i = 0; i + 1 < length / sizeof(WORD); i += 2) {
    char prefix[64];
    // Language 0x0409 with code page 0x04b0 gives the prefix \StringFileInfo\040904b0\.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", pairs[i], pairs[i + 1]);
    m_prefixes.emplace_back(prefix);
  }
  m_nPrefixes = static_cast<int>(m_prefixes.size());
}

std::unique_ptr<char[]> CVersionInfo::GetValue(LPCSTR name) const {
  if (m_nPrefixes == 0 || !name) return nullptr;
  const std::string query = m_prefixes[static_cast<std::size_t>(m_nCurrent)] + name;
  // The block is read again for each value: values are asked for rarely, and the file may
  // have been replaced by a newer build in between.
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSize(m_szPath, &handle);
  if (size == 0) return nullptr;
  std::vector<BYTE> block(size);
  if (!GetFileVersionInfo(m_szPath, handle, size, block.data())) return nullptr;
  LPVOID data = nullptr;
  UINT length = 0;
  if (!VerQueryValue(block.data(), query.c_str(), &data, &length) || !data) return nullptr;
  const std::size_t n = std::strlen(static_cast<const char*>(data));
  auto copy = std::make_unique<char[]>(n + 1);
  std::memcpy(copy.get(), data, n + 1);
  return copy;
}

std::string CVersionInfo::OwnProductVersion() {
  char path[260] = {};
  // One byte short of the zeroed buffer, so the path stays terminated even when cut.
  GetModuleFileName(nullptr, path, sizeof path - 1);
  CVersionInfo info(path);
  auto version = info.GetProductVersion();
  return version ? std::string(version.get()) : std::string();
}
