/*
 * Locates a module file on the host and copies the bytes of its resource section into memory
 * without loading the module. HostPathOf turns a path a program supplies into a host path.
 * ReadResourceSection then checks the ELF header, works out the section count and the section-name
 * table (including ELF's extended-numbering escape values), and scans the section headers for the
 * first one named ".rvres". Every read goes through ReadAt, which refuses ranges beyond the file
 * size measured up front, and the k-limits cap each allocation, so damaged headers give
 * ERROR_RESOURCE_DATA_NOT_FOUND.
 */
#include "platform/window/module_file.h"

#include <elf.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/process/paths.h"

namespace rv::res {
namespace {

namespace fs = std::filesystem;

constexpr char kSectionName[] = ".rvres";
// Limits that no module of ours comes near; they keep a damaged header from making us
// allocate gigabytes.
constexpr std::uint64_t kMaxSections = 1u << 16;
constexpr std::uint64_t kMaxNames = 1u << 24;
constexpr std::uint64_t kMaxSection = 1u << 28;

bool ReadAt(std::ifstream& f, std::uint64_t fileSize, std::uint64_t offset, void* out, std::uint64_t n) {
  // Comparing n against fileSize - offset instead of offset + n avoids unsigned wraparound once
  // offset is known to be within the file.
  if (offset > fileSize || n > fileSize - offset) return false;
  // An earlier short read leaves eof/fail set, and seekg would then do nothing, so the flags are
  // reset before every read.
  f.clear();
  f.seekg(static_cast<std::streamoff>(offset));
  f.read(static_cast<char*>(out), static_cast<std::streamsize>(n));
  return static_cast<std::uint64_t>(f.gcount()) == n;
}

}  // namespace

std::optional<std::string> HostPathOf(const std::string& path) {
  std::optional<std::string> host = rv::paths::ToLinux(path);
  if (!host) return std::nullopt;
  // When FindProgramFile returns empty, the converted path itself is returned.
  std::string program = rv::paths::FindProgramFile(*host);
  return program.empty() ? *host : program;
}

LONG ReadResourceSection(const std::string& hostPath, std::vector<BYTE>& blob) {
  blob.clear();
  std::error_code ec;
  fs::path path(hostPath);
  fs::file_status status = fs::status(path, ec);
  if (!fs::exists(status)) {
    fs::path parent = path.parent_path();
    // A missing file in an existing directory gives ERROR_FILE_NOT_FOUND; a missing directory, as
    // in "/a/b/x" with no "/a/b", gives ERROR_PATH_NOT_FOUND.
    return parent.empty() || fs::is_directory(parent, ec) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
  }
  if (!fs::is_regular_file(status)) return ERROR_ACCESS_DENIED;
  std::ifstream f(path, std::ios::binary);
  if (!f) return ERROR_ACCESS_DENIED;
  std::uint64_t fileSize = fs::file_size(path, ec);
  if (ec) return ERROR_ACCESS_DENIED;

  // Only what we build: 64-bit little-endian ELF.
  Elf64_Ehdr eh{};
  if (!ReadAt(f, fileSize, 0, &eh, sizeof eh)) return ERROR_RESOURCE_DATA_NOT_FOUND;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shoff == 0 || eh.e_shoff >= fileSize ||
      eh.e_shentsize < sizeof(Elf64_Shdr)) {
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  auto sectionHeader = [&](std::uint64_t index, Elf64_Shdr& sh) {
    return ReadAt(f, fileSize, eh.e_shoff + index * eh.e_shentsize, &sh, sizeof sh);
  };

  // Section counts beyond 0xff00 live in the first section header.
  std::uint64_t count = eh.e_shnum;
  std::uint64_t namesIndex = eh.e_shstrndx;
  if (count == 0 || namesIndex == SHN_XINDEX) {
    Elf64_Shdr first{};
    if (!sectionHeader(0, first)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    if (count == 0) count = first.sh_size;
    // ELF stores a name-table index too large for e_shstrndx as SHN_XINDEX, with the real index in
    // sh_link of header 0.
    if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
  }
  // namesIndex >= count would point past the header table, so it is rejected here rather than
  // read.
  if (count == 0 || count > kMaxSections || namesIndex >= count) return ERROR_RESOURCE_DATA_NOT_FOUND;

  Elf64_Shdr namesHeader{};
  if (!sectionHeader(namesIndex, namesHeader) || namesHeader.sh_type == SHT_NOBITS ||
      namesHeader.sh_size > kMaxNames) {
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  }
  std::vector<char> names(namesHeader.sh_size + 1, '\0');  // a zero after the last name, always
  if (!ReadAt(f, fileSize, namesHeader.sh_offset, names.data(), namesHeader.sh_size)) {
    return ERROR_RESOURCE_DATA_NOT_FOUND;
  }

  for (std::uint64_t i = 0; i < count; ++i) {
    Elf64_Shdr sh{};
    if (!sectionHeader(i, sh)) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // The bound on sh_name, together with the extra zero byte, keeps strcmp inside the buffer even
    // for the last, unterminated name.
    if (sh.sh_name >= namesHeader.sh_size || std::strcmp(&names[sh.sh_name], kSectionName) != 0) continue;
    // The first section with the name decides: a matching section that has no file bytes or
    // exceeds the cap ends the search with failure.
    if (sh.sh_type == SHT_NOBITS || sh.sh_size > kMaxSection) return ERROR_RESOURCE_DATA_NOT_FOUND;
    blob.resize(sh.sh_size);
    if (!ReadAt(f, fileSize, sh.sh_offset, blob.data(), sh.sh_size)) {
      // blob is cleared on failure, so callers never see a partial section.
      blob.clear();
      return ERROR_RESOURCE_DATA_NOT_FOUND;
    }
    return ERROR_SUCCESS;
  }
  return ERROR_RESOURCE_DATA_NOT_FOUND;
}

}  // namespace rv::res
