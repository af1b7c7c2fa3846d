/*
 * Stores a module's version resource as one compact byte block and answers the Windows
 * version-query calls against it. EncodeVersion writes the block in this order: a magic and a
 * total size, a VS_FIXEDFILEINFO, the translation pairs, then string tables keyed by eight hex
 * digits, each holding name/value string pairs padded to 4 bytes. DecodeVersion reads a block back
 * and rejects it when the magic, the stated size, the fixed-info signature or a table key is
 * wrong, or when a read fails. GetFileVersionInfoSize and GetFileVersionInfo fetch a whole block
 * from a module through ReadVersionBlock. VerQueryValue then walks the caller's copy, bounded only
 * by the size field at offset 4, and returns pointers into that copy.
 */
#include "platform/window/version.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "platform/core/core.h"
#include "platform/window/byte_io.h"
#include "platform/window/module_file.h"
#include "platform/window/resource_format.h"

namespace rv::res {
namespace {

using detail::Reader;
using detail::Writer;

constexpr DWORD kVersionMagic = 0x49565652;  // "RVVI"
// The header is two U32 values: the magic, then the block's total size.
constexpr std::size_t kHeaderSize = 8;
constexpr std::size_t kFixedAt = 8;
// The translation count starts right after the fixed info, and this offset is also the smallest
// total a valid block may state.
constexpr std::size_t kTranslationsAt = kFixedAt + sizeof(VS_FIXEDFILEINFO);

// Compares a length-bounded char range with b, ignoring case byte by byte. The cast to unsigned
// char keeps tolower defined for bytes above 127.
bool EqualNoCase(const char* a, std::size_t an, const std::string& b) {
  return an == b.size() && std::equal(a, a + an, b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// Splits a sub-block on backslashes and drops empty parts. "\\" and "" both give an empty list,
// which means the root, and "\\StringFileInfo\\0000abcd\\Name" gives three parts.
std::vector<std::string> SplitPath(const char* subBlock) {
  std::vector<std::string> parts;
  std::string part;
  for (const char* p = subBlock;; ++p) {
    if (*p == '\\' || *p == '\0') {
      if (!part.empty()) parts.push_back(part);
      part.clear();
      if (*p == '\0') break;
    } else {
      part += *p;
    }
  }
  return parts;
}

// Reads the version block of the module at `path` into `out`; returns an error code.
LONG ReadVersionBlock(LPCSTR path, std::vector<BYTE>& out) {
  if (path == nullptr || *path == '\0') return ERROR_INVALID_PARAMETER;
  std::optional<std::string> host = HostPathOf(path);
  if (!host) return ERROR_PATH_NOT_FOUND;
  std::vector<BYTE> blob;
  LONG rc = ReadResourceSection(*host, blob);
  if (rc != ERROR_SUCCESS) return rc;
  std::optional<std::vector<BlobEntry>> entries = DecodeBlob(blob.data(), blob.size());
  if (!entries) return ERROR_RESOURCE_DATA_NOT_FOUND;
  for (const BlobEntry& e : *entries) {
    if (e.type == ResId(kTypeVersion)) {
      // Only a block that reads back whole is handed out: VerQueryValue has no length to
      // check against but the one the block states.
      if (!DecodeVersion(e.data, e.size)) return ERROR_RESOURCE_DATA_NOT_FOUND;
      // DecodeVersion has already checked that the stated total is no larger than e.size, so
      // copying total bytes stays inside the entry.
      Reader header(e.data, e.size);
      header.U32();
      DWORD total = header.U32();
      // Only the stated total is copied, so any bytes after it in the entry are dropped.
      out.assign(e.data, e.data + total);
      return ERROR_SUCCESS;
    }
  }
  return ERROR_RESOURCE_TYPE_NOT_FOUND;
}

}  // namespace

std::vector<BYTE> EncodeVersion(const VersionInfo& info) {
  Writer w;
  w.U32(kVersionMagic);
  w.U32(0);  // total size, patched below
  VS_FIXEDFILEINFO fixed{};
  fixed.dwSignature = VS_FFI_SIGNATURE;
  fixed.dwStrucVersion = VS_FFI_STRUCVERSION;
  fixed.dwFileVersionMS = MAKELONG(info.fileVersion[1], info.fileVersion[0]);
  fixed.dwFileVersionLS = MAKELONG(info.fileVersion[3], info.fileVersion[2]);
  fixed.dwProductVersionMS = MAKELONG(info.productVersion[1], info.productVersion[0]);
  fixed.dwProductVersionLS = MAKELONG(info.productVersion[3], info.productVersion[2]);
  fixed.dwFileFlagsMask = VS_FFI_FILEFLAGSMASK;
  fixed.dwFileFlags = info.fileFlags;
  fixed.dwFileOS = info.fileOS;
  fixed.dwFileType = info.fileType;
  fixed.dwFileSubtype = info.fileSubtype;
  w.Bytes(&fixed, sizeof fixed);

  std::vector<std::pair<WORD, WORD>> translations = info.translations;
  // With no explicit list, the translations are taken from the tables' language and code page
  // pairs, in table order.
  if (translations.empty()) {
    for (const auto& t : info.tables) translations.emplace_back(t.language, t.codePage);
  }
  w.U32(static_cast<DWORD>(translations.size()));
  for (auto [language, codePage] : translations) {
    w.U16(language);
    w.U16(codePage);
  }
  w.U32(static_cast<DWORD>(info.tables.size()));
  for (const auto& table : info.tables) {
    char key[9];
    // Nine bytes hold eight hex digits and the zero. For example, language 0x0409 with code page
    // 0x04b0 gives "040904b0".
    std::snprintf(key, sizeof key, "%04x%04x", table.language, table.codePage);
    w.Str(key);
    // The alignment points here must match the Align calls in DecodeVersion and VerQueryValue, or
    // both readers fall out of step with the counts.
    w.Align(4);
    w.U32(static_cast<DWORD>(table.values.size()));
    for (const auto& [name, value] : table.values) {
      w.Str(name);
      w.Str(value);
    }
    w.Align(4);
  }
  // This writes the final size into the field at offset 4, which both readers take as the block's
  // length.
  w.PatchU32(4, static_cast<DWORD>(w.Size()));
  return std::move(w.Data());
}

std::optional<VersionInfo> DecodeVersion(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  if (r.U32() != kVersionMagic) return std::nullopt;
  DWORD total = r.U32();
  // Later reads use a Reader limited to total, so any bytes past it are ignored.
  if (total > size || total < kTranslationsAt) return std::nullopt;
  Reader in(data, total);
  in.Seek(kFixedAt);
  VS_FIXEDFILEINFO fixed{};
  // If Take fails, fixed stays zeroed and the signature check below rejects the block.
  if (const BYTE* p = in.Take(sizeof fixed)) std::memcpy(&fixed, p, sizeof fixed);
  if (fixed.dwSignature != VS_FFI_SIGNATURE) return std::nullopt;

  VersionInfo info;
  info.fileVersion = {HIWORD(fixed.dwFileVersionMS), LOWORD(fixed.dwFileVersionMS),
                      HIWORD(fixed.dwFileVersionLS), LOWORD(fixed.dwFileVersionLS)};
  info.productVersion = {HIWORD(fixed.dwProductVersionMS), LOWORD(fixed.dwProductVersionMS),
                         HIWORD(fixed.dwProductVersionLS), LOWORD(fixed.dwProductVersionLS)};
  info.fileFlags = fixed.dwFileFlags;
  info.fileOS = fixed.dwFileOS;
  info.fileType = fixed.dwFileType;
  info.fileSubtype = fixed.dwFileSubtype;

  DWORD translations = in.U32();
  for (DWORD i = 0; i < translations && in.ok(); ++i) {
    // The two U16 reads are separate statements because the order in which function arguments are
    // evaluated is unspecified. Reading the language first keeps each pair in order.
    WORD language = in.U16();
    info.translations.emplace_back(language, in.U16());
  }
  DWORD tables = in.U32();
  for (DWORD t = 0; t < tables && in.ok(); ++t) {
    VersionInfo::StringTable table;
    std::string key = in.Str();
    unsigned language = 0, codePage = 0;
    // A bad key only marks the reader failed, so the loop stops and the whole decode returns
    // nullopt at the end.
    if (key.size() != 8 || std::sscanf(key.c_str(), "%4x%4x", &language, &codePage) != 2) in.Fail();
    table.language = static_cast<WORD>(language);
    table.codePage = static_cast<WORD>(codePage);
    in.Align(4);
    DWORD values = in.U32();
    for (DWORD v = 0; v < values && in.ok(); ++v) {
      // The name is read before the value for the same argument-order reason as the translation
      // pairs.
      std::string name = in.Str();
      table.values.emplace_back(std::move(name), in.Str());
    }
    in.Align(4);
    info.tables.push_back(std::move(table));
  }
  if (!in.ok()) return std::nullopt;
  return info;
}

}  // namespace rv::res

DWORD GetFileVersionInfoSize(LPCSTR path, LPDWORD handle) {
  // The handle is only ever zeroed here, and GetFileVersionInfo ignores it.
  if (handle != nullptr) *handle = 0;
  std::vector<BYTE> block;
  LONG rc = rv::res::ReadVersionBlock(path, block);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return 0;
  }
  // This is the stated total, the length GetFileVersionInfo needs to copy the block whole.
  return static_cast<DWORD>(block.size());
}

BOOL GetFileVersionInfo(LPCSTR path, DWORD /*handle*/, DWORD len, LPVOID data) {
  if (data == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<BYTE> block;
  LONG rc = rv::res::ReadVersionBlock(path, block);
  if (rc != ERROR_SUCCESS) {
    SetLastError(rc);
    return FALSE;
  }
  // A buffer smaller than the header could not hold the size field that may be rewritten below.
  if (len < rv::res::kHeaderSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  // For example, a 300-byte block copied into len 100 copies 100 bytes and then rewrites the size
  // field to 100. VerQueryValue therefore reads no further than the copy.
  DWORD n = std::min<DWORD>(len, static_cast<DWORD>(block.size()));
  std::memcpy(data, block.data(), n);
  if (n < block.size()) {
    // The copy ends early: say so in the block itself, since VerQueryValue gets no length.
    BYTE* out = static_cast<BYTE*>(data);
    // The size is written byte by byte, lowest byte first, at offsets 4 to 7.
    for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<BYTE>(n >> (8 * i));
  }
  return TRUE;
}

BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len) {
  using namespace rv::res;
  // These failures return FALSE without setting a last error.
  if (block == nullptr || subBlock == nullptr || buffer == nullptr || len == nullptr) return FALSE;
  const BYTE* base = static_cast<const BYTE*>(block);
  // Only the header is read against a fixed bound. Everything after it is bounded by the total
  // stored in the block, which may be the truncated size GetFileVersionInfo wrote.
  Reader header(base, kHeaderSize);
  if (header.U32() != kVersionMagic) return FALSE;
  DWORD total = header.U32();
  Reader in(base, total);

  std::vector<std::string> path = SplitPath(subBlock);
  // The root query returns a pointer to the fixed info inside the caller's block.
  if (path.empty()) {
    if (total < kTranslationsAt) return FALSE;
    *buffer = const_cast<BYTE*>(base + kFixedAt);
    *len = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  auto is = [](const std::string& part, const char* name) {
    return EqualNoCase(part.data(), part.size(), name);
  };
  in.Seek(kTranslationsAt);
  DWORD translations = in.U32();
  // The pairs pointer points into the caller's block, so the buffer handed out stays valid only as
  // long as that block does.
  const BYTE* pairs = in.Take(static_cast<std::size_t>(translations) * 4);
  if (!in.ok()) return FALSE;
  if (path.size() == 2 && is(path[0], "VarFileInfo") && is(path[1], "Translation")) {
    if (translations == 0) return FALSE;
    *buffer = const_cast<BYTE*>(pairs);
    *len = translations * 4;
    return TRUE;
  }
  // Apart from the two forms above, only the three-part "StringFileInfo\\key\\name" form is
  // answered, with each part matched without regard to case.
  if (path.size() != 3 || !is(path[0], "StringFileInfo")) return FALSE;

  DWORD tables = in.U32();
  for (DWORD t = 0; t < tables && in.ok(); ++t) {
    const char* key = nullptr;
    std::string keyText = in.Str(&key);
    in.Align(4);
    DWORD values = in.U32();
    // Tables carry no byte size, so a table that is not wanted must still be read value by value
    // to reach the next one.
    bool wanted = EqualNoCase(keyText.data(), keyText.size(), path[1]);
    for (DWORD v = 0; v < values && in.ok(); ++v) {
      std::string name = in.Str();
      const char* value = nullptr;
      std::string valueText = in.Str(&value);
      // The returned pointer is the stored string inside the block, and len counts its terminating
      // zero, so "1.0" gives 4.
      if (wanted && in.ok() && EqualNoCase(name.data(), name.size(), path[2])) {
        *buffer = const_cast<char*>(value);
        *len = static_cast<UINT>(valueText.size() + 1);
        return TRUE;
      }
    }
    in.Align(4);
  }
  return FALSE;
}

// The ANSI-named entry points forward their arguments unchanged.
DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle) { return GetFileVersionInfoSize(path, handle); }
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD len, LPVOID data) {
  return GetFileVersionInfo(path, handle, len, data);
}
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len) {
  return VerQueryValue(block, subBlock, buffer, len);
}
