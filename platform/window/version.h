// Version information of module files, read by path as the Windows version functions do.
//
// GetFileVersionInfoSize / GetFileVersionInfo read the VERSION resource straight from the
// module FILE (its ".rvres" section) without loading the module, so they work for any program
// or library of the product, running or not. Paths may be Linux paths or Windows paths on the
// Z: drive ("Z:\opt\app\Program.exe"; a missing ".exe" file falls back to the
// binary without the extension).
//
// VerQueryValue answers three kinds of query on a block they returned:
//   "\"                                        VS_FIXEDFILEINFO (52 bytes)
//   "\VarFileInfo\Translation"                 (language, code page) WORD pairs
//   "\StringFileInfo\040904b0\ProductVersion"  a zero-terminated string; the length counts
//                                              the terminating zero
// Names and table keys compare without case.
//
// The block (resource type VERSION) is laid out as:
//   "RVVI", u32 total size, VS_FIXEDFILEINFO, u32 count + (u16 language, u16 code page) pairs,
//   u32 table count, then per table: key string, padding to 4, u32 value count, per value
//   name string and value string (strings as u16 length, bytes, zero), padding to 4.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/win_types.h"

struct VS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
constexpr DWORD VS_FFI_STRUCVERSION = 0x00010000;
constexpr DWORD VS_FFI_FILEFLAGSMASK = 0x0000003F;
constexpr DWORD VS_FF_DEBUG = 0x01;
constexpr DWORD VS_FF_PRERELEASE = 0x02;
constexpr DWORD VOS__WINDOWS32 = 0x00000004;
constexpr DWORD VOS_NT_WINDOWS32 = 0x00040004;
constexpr DWORD VFT_UNKNOWN = 0;
constexpr DWORD VFT_APP = 1;
constexpr DWORD VFT_DLL = 2;
constexpr DWORD VFT2_UNKNOWN = 0;

// Size of the version block of the module file at `path`, or 0 with the last error set:
// ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND for a missing file, ERROR_RESOURCE_DATA_NOT_FOUND
// for a file that is not a module with resources (also a truncated or damaged one),
// ERROR_RESOURCE_TYPE_NOT_FOUND for a module without a version block. `handle` (optional) is
// set to 0.
DWORD GetFileVersionInfoSize(LPCSTR path, LPDWORD handle);
DWORD GetFileVersionInfoSizeA(LPCSTR path, LPDWORD handle);
// Copies the version block into `data`. A shorter buffer receives the part that fits and the
// block is marked as ending there, so later queries never read past it; a buffer too short
// for the block's header fails with ERROR_INSUFFICIENT_BUFFER.
BOOL GetFileVersionInfo(LPCSTR path, DWORD handle, DWORD len, LPVOID data);
BOOL GetFileVersionInfoA(LPCSTR path, DWORD handle, DWORD len, LPVOID data);
// Points `*buffer` into `block` and sets `*len`; FALSE when the value does not exist.
BOOL VerQueryValue(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len);
BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* buffer, UINT* len);

namespace rv::res {

// What a module declares as its version block.
struct VersionInfo {
  std::array<WORD, 4> fileVersion{};  // 2, 1, 0, 0 for "2.1.0.0"
  std::array<WORD, 4> productVersion{};
  DWORD fileFlags = 0;
  DWORD fileOS = VOS_NT_WINDOWS32;
  DWORD fileType = VFT_APP;
  DWORD fileSubtype = VFT2_UNKNOWN;

  struct StringTable {
    WORD language = 0x0409;                                   // U.S. English
    WORD codePage = 0x04B0;                                   // Unicode
    std::vector<std::pair<std::string, std::string>> values;  // "CompanyName", ... in order
  };
  std::vector<StringTable> tables;
  // The translation list; when empty, one pair per string table is listed.
  std::vector<std::pair<WORD, WORD>> translations;
};

std::vector<BYTE> EncodeVersion(const VersionInfo& info);
std::optional<VersionInfo> DecodeVersion(const BYTE* data, std::size_t size);

}  // namespace rv::res
