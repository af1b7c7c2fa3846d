// Version information read by path from module files: the test program and library, by Linux
// and Windows paths, and files that are missing, foreign, truncated or damaged.
#include "platform/window/version.h"

#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "platform/core/core.h"
#include "platform/window/module_file.h"
#include "platform/window/resource_format.h"

// Defined in the test library; its address lets LibPath find the library's file.
extern "C" HMODULE RestestModuleHandle();

namespace {

namespace fs = std::filesystem;
using namespace rv::res;

// /proc/self/exe is a link to the running program's file.
std::string ExePath() { return fs::read_symlink("/proc/self/exe").string(); }

// dladdr on a function defined in the library reports the file it was loaded from. canonical makes
// that path absolute with links resolved, and throws if the file does not exist.
std::string LibPath() {
  Dl_info info{};
  dladdr(reinterpret_cast<const void*>(&RestestModuleHandle), &info);
  return fs::canonical(info.dli_fname).string();
}

// Prefixes "Z:" and turns every '/' into '\', so "/tmp/x" becomes "Z:\tmp\x".
std::string WindowsPath(const std::string& linux) {
  std::string p = "Z:" + linux;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty vector.
std::vector<BYTE> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// The version block of `path`, or empty.
std::vector<BYTE> VersionBlock(const std::string& path) {
  // Starts at 99, so the check proves GetFileVersionInfoSize writes zero into the handle.
  DWORD handle = 99;
  DWORD size = GetFileVersionInfoSize(path.c_str(), &handle);
  EXPECT_EQ(handle, 0u);
  if (size == 0) return {};
  std::vector<BYTE> block(size);
  EXPECT_TRUE(GetFileVersionInfo(path.c_str(), 0, size, block.data()));
  return block;
}

std::string Query(const std::vector<BYTE>& block, const std::string& sub, UINT* lenOut = nullptr) {
  LPVOID value = nullptr;
  UINT len = 0;
  if (!VerQueryValue(block.data(), sub.c_str(), &value, &len)) return "<none>";
  if (lenOut) *lenOut = len;
  return static_cast<const char*>(value);
}

// A minimal 64-bit ELF file: section names, then a ".rvres" section holding `blob`.
struct ElfImage {
  // The whole file. blobAt is where the section's data starts and resHeaderAt where its section
  // header starts, so tests can damage either one.
  std::vector<BYTE> bytes;
  std::size_t blobAt = 0;
  std::size_t resHeaderAt = 0;  // the section header of ".rvres"
};

// The layout is the 64-byte file header, the name table at 64, the blob at the next multiple of
// 16, then three section headers (empty, names, blob) at the next multiple of 8. For ".rvres" the
// names take 11 + 6 + 1 = 18 bytes, so the blob starts at (64 + 18 + 15) & ~15 = 96.
ElfImage MakeElf(const std::vector<BYTE>& blob, const char* sectionName = ".rvres") {
  // Built with an explicit length so the embedded zeros stay: offset 1 is ".shstrtab" and offset
  // 11 is the section's name. Passing another name gives a file with the same bytes that the tests
  // treat as a module without resources.
  const std::string names = std::string("\0.shstrtab\0", 11) + sectionName + '\0';
  ElfImage image;
  std::size_t namesAt = sizeof(Elf64_Ehdr);
  image.blobAt = (namesAt + names.size() + 15) & ~std::size_t{15};
  std::size_t headersAt = (image.blobAt + blob.size() + 7) & ~std::size_t{7};
  image.bytes.resize(headersAt + 3 * sizeof(Elf64_Shdr));
  Elf64_Ehdr eh{};
  std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
  eh.e_ident[EI_CLASS] = ELFCLASS64;
  eh.e_ident[EI_DATA] = ELFDATA2LSB;
  eh.e_ident[EI_VERSION] = EV_CURRENT;
  eh.e_type = ET_DYN;
  eh.e_machine = EM_X86_64;
  eh.e_version = EV_CURRENT;
  eh.e_shoff = headersAt;
  eh.e_ehsize = sizeof eh;
  eh.e_shentsize = sizeof(Elf64_Shdr);
  eh.e_shnum = 3;
  // Section 1 holds the names, matching sh[1] below; sh[0] stays all zero, as ELF's index 0 is the
  // empty header.
  eh.e_shstrndx = 1;
  std::memcpy(image.bytes.data(), &eh, sizeof eh);
  std::memcpy(image.bytes.data() + namesAt, names.data(), names.size());
  std::memcpy(image.bytes.data() + image.blobAt, blob.data(), blob.size());
  Elf64_Shdr sh[3] = {};
  sh[1].sh_name = 1;
  sh[1].sh_type = SHT_STRTAB;
  sh[1].sh_offset = namesAt;
  sh[1].sh_size = names.size();
  sh[2].sh_name = 11;
  sh[2].sh_type = SHT_PROGBITS;
  // The data section is marked allocated, as a loaded section would be.
  sh[2].sh_flags = SHF_ALLOC;
  sh[2].sh_offset = image.blobAt;
  sh[2].sh_size = blob.size();
  std::memcpy(image.bytes.data() + headersAt, sh, sizeof sh);
  // Offset of the third header, which a test rewrites to move the section.
  image.resHeaderAt = headersAt + 2 * sizeof(Elf64_Shdr);
  return image;
}

class VersionFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // One folder per process id, so runs at the same time do not share files; TearDown removes it
    // with everything written into it.
    dir_ = fs::temp_directory_path() / ("rv_version_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // Creates or overwrites the named file in that folder and returns its path.
  std::string Write(const std::string& name, const std::vector<BYTE>& bytes) {
    std::string path = (dir_ / name).string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path;
  }
  fs::path dir_;
};

TEST(FileVersionInfo, ProgramByLinuxAndWindowsPaths) {
  const std::string exe = ExePath();
  // The same program under four spellings: its Linux path, the Windows drive form, that form with
  // ".exe" appended, and a lowercase drive letter. Each must give the same block.
  for (const std::string& path : {exe, WindowsPath(exe), WindowsPath(exe) + ".exe", "z:" + exe}) {
    SCOPED_TRACE(path);
    std::vector<BYTE> block = VersionBlock(path);
    ASSERT_FALSE(block.empty());

    LPVOID value = nullptr;
    UINT len = 0;
    // "\\" asks for the fixed part, which must be exactly one VS_FIXEDFILEINFO.
    ASSERT_TRUE(VerQueryValue(block.data(), "\\", &value, &len));
    ASSERT_EQ(len, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);  // 2.1
    EXPECT_EQ(fixed->dwFileVersionLS, 0x00000000u);  // .0.0
    EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);
    EXPECT_EQ(fixed->dwFileType, VFT_APP);

    // One language and code page pair is 4 bytes, matching the single table in program_res.cpp.
    ASSERT_TRUE(VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &len));
    ASSERT_EQ(len, 4u);
    const WORD* pair = static_cast<const WORD*>(value);
    EXPECT_EQ(pair[0], 0x0409);
    EXPECT_EQ(pair[1], 0x04B0);

    // "2.1.0" has 5 characters.
    EXPECT_EQ(Query(block, "\\StringFileInfo\\040904b0\\ProductVersion", &len), "2.1.0");
    EXPECT_EQ(len, 6u);  // counts the terminating zero
  }
}

TEST(FileVersionInfo, LibraryTablesByTranslationAndWithoutCase) {
  std::vector<BYTE> block = VersionBlock(LibPath());
  ASSERT_FALSE(block.empty());
  LPVOID value = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\VarFileInfo\\Translation", &value, &len));
  // Two pairs of two WORDs make 8 bytes, so two prefixes are built.
  ASSERT_EQ(len, 8u);
  const WORD* pairs = static_cast<const WORD*>(value);
  // The prefixes a reader builds from the translation list, in its order.
  std::vector<std::string> prefixes;
  for (UINT i = 0; i < len / 4; ++i) {
    char prefix[64];
    // %04x gives lowercase hex, the form a reader builds; the uppercase row below shows the lookup
    // ignores case anyway.
    std::snprintf(prefix, sizeof prefix, "\\StringFileInfo\\%04x%04x\\", pairs[2 * i], pairs[2 * i + 1]);
    prefixes.push_back(prefix);
  }
  ASSERT_EQ(prefixes,
            (std::vector<std::string>{"\\StringFileInfo\\040904b0\\", "\\StringFileInfo\\040704e4\\"}));

  // Paths match without regard to case and without the leading backslash. A table path with no
  // value name, an absent language, and a block with no value of its own all fail. A value that
  // exists in only one table is not found through the other.
  struct Case {
    std::string path;
    std::string expected;
  } cases[] = {
      {prefixes[0] + "ProductVersion", "2, 0, 0, 0"},
      {prefixes[0] + "FileDescription", "Sample Control Module"},
      {prefixes[0] + "OriginalFilename", "Sample.OCX"},
      {"\\STRINGFILEINFO\\040904B0\\productversion", "2, 0, 0, 0"},
      {"StringFileInfo\\040904b0\\CompanyName", "Example Works"},
      {prefixes[1] + "ProductVersion", "2.0 (de)"},
      {prefixes[1] + "Comments", ""},
      {prefixes[1] + "CompanyName", "<none>"},  // only in the other table
      {prefixes[0] + "Missing", "<none>"},
      {"\\StringFileInfo\\040904b0", "<none>"},
      {"\\StringFileInfo\\041104b0\\ProductVersion", "<none>"},
      {"\\VarFileInfo", "<none>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Query(block, c.path), c.expected) << c.path;
  // An empty value still succeeds, and its length of 1 is just the terminator.
  EXPECT_EQ(Query(block, prefixes[1] + "Comments", &len), "");
  EXPECT_EQ(len, 1u);
}

TEST(FileVersionInfo, ShortBufferGetsACutBlockThatQueriesDoNotLeave) {
  const std::string lib = LibPath();
  DWORD size = GetFileVersionInfoSize(lib.c_str(), nullptr);
  ASSERT_GT(size, 100u);
  // Room for the fixed part and the first table's first values only. The buffer beyond
  // the cut still holds the rest of an earlier whole copy, as a reused buffer would.
  std::vector<BYTE> block(size);
  // The full copy fills the buffer first, so after the 130-byte copy, stale bytes of the second
  // table still sit past the cut. The failing second query shows that lookups stay inside the cut
  // block rather than reading what the buffer happens to hold.
  ASSERT_TRUE(GetFileVersionInfo(lib.c_str(), 0, size, block.data()));
  ASSERT_EQ(Query(block, "\\StringFileInfo\\040704e4\\ProductVersion"), "2.0 (de)");
  const DWORD cut = 130;
  ASSERT_TRUE(GetFileVersionInfo(lib.c_str(), 0, cut, block.data()));
  EXPECT_EQ(Query(block, "\\StringFileInfo\\040904b0\\CompanyName"), "Example Works");
  EXPECT_EQ(Query(block, "\\StringFileInfo\\040704e4\\ProductVersion"), "<none>");

  // Filled with 0xEE, so any write past the cut would show at fresh[cut].
  std::vector<BYTE> fresh(size, 0xEE);
  ASSERT_TRUE(GetFileVersionInfo(lib.c_str(), 0, cut, fresh.data()));
  EXPECT_EQ(fresh[cut], 0xEE);  // nothing written beyond the length given

  SetLastError(0);
  // Four bytes are too few and give ERROR_INSUFFICIENT_BUFFER; a null buffer fails too.
  EXPECT_FALSE(GetFileVersionInfo(lib.c_str(), 0, 4, block.data()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_FALSE(GetFileVersionInfo(lib.c_str(), 0, size, nullptr));
}

TEST_F(VersionFiles, FilesWithoutAVersionBlockGiveZeroAndAReason) {
  std::vector<BYTE> libBlob;
  // The library's real resource section, reused to build files that differ from a good one in a
  // single respect.
  ASSERT_EQ(ReadResourceSection(LibPath(), libBlob), ERROR_SUCCESS);
  std::vector<BYTE> exe = ReadAll(ExePath());

  // A valid blob holding only a string block, so lookups find resources but no version type.
  std::vector<BYTE> noVersion = EncodeBlob({Resource{kTypeString, WORD{1}, EncodeStringBlock({"x"})}});
  // Eighty bytes that do not form a version block.
  std::vector<BYTE> badVersion = EncodeBlob({Resource{kTypeVersion, WORD{1}, std::vector<BYTE>(80, 0x41)}});
  std::vector<BYTE> lyingVersion =
      EncodeBlob({Resource{kTypeVersion, WORD{1}, EncodeVersion(VersionInfo{})}});
  // The block's own length says more than the resource holds.
  std::size_t versionAt = lyingVersion.size() - EncodeVersion(VersionInfo{}).size();
  lyingVersion[versionAt + 5] = 0x10;

  ElfImage outside = MakeElf(libBlob);
  Elf64_Shdr sh;
  std::memcpy(&sh, outside.bytes.data() + outside.resHeaderAt, sizeof sh);
  // The section now starts 8 bytes before the file's end, so its length reaches past the end.
  sh.sh_offset = outside.bytes.size() - 8;  // section runs past the end of the file
  std::memcpy(outside.bytes.data() + outside.resHeaderAt, &sh, sizeof sh);

  // Each case must give size 0 with its own error and must make GetFileVersionInfo fail. The cases
  // separate a missing file from a missing folder, and cover a folder, another drive letter, and
  // files that are empty, text, cut or damaged.
  struct Case {
    std::string name;
    std::string path;
    DWORD error;
  } cases[] = {
      {"missing file", (dir_ / "nothing.exe").string(), ERROR_FILE_NOT_FOUND},
      {"missing folder", (dir_ / "no" / "thing.exe").string(), ERROR_PATH_NOT_FOUND},
      {"a folder", dir_.string(), ERROR_ACCESS_DENIED},
      {"another drive", "C:\\Program Files\\Sample.ocx", ERROR_PATH_NOT_FOUND},
      {"empty file", Write("empty", {}), ERROR_RESOURCE_DATA_NOT_FOUND},
      {"text file", Write("text", std::vector<BYTE>(300, 'a')), ERROR_RESOURCE_DATA_NOT_FOUND},
      {"module without resources", Write("plain", MakeElf(libBlob, ".rodata").bytes),
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"resources without version", Write("nover", MakeElf(noVersion).bytes), ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"section outside the file", Write("outside", outside.bytes), ERROR_RESOURCE_DATA_NOT_FOUND},
      {"garbage section", Write("garbage", MakeElf(std::vector<BYTE>(64, 0x5A)).bytes),
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"garbage version", Write("badver", MakeElf(badVersion).bytes), ERROR_RESOURCE_DATA_NOT_FOUND},
      {"version longer than itself", Write("lying", MakeElf(lyingVersion).bytes),
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"program cut after 4 KiB", Write("cut4k", {exe.begin(), exe.begin() + 4096}),
       ERROR_RESOURCE_DATA_NOT_FOUND},
      {"program without its last byte", Write("cut1", {exe.begin(), exe.end() - 1}),
       ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    EXPECT_EQ(GetFileVersionInfoSize(c.path.c_str(), nullptr), 0u) << c.name;
    EXPECT_EQ(GetLastError(), c.error) << c.name;
    BYTE buffer[256];
    EXPECT_FALSE(GetFileVersionInfo(c.path.c_str(), 0, sizeof buffer, buffer)) << c.name;
  }
  // The library's blob in a file of ours is found again, so the cases above fail for the
  // reason they name.
  EXPECT_GT(GetFileVersionInfoSize(Write("good", MakeElf(libBlob).bytes).c_str(), nullptr), 0u);
}

TEST_F(VersionFiles, DamagedModulesNeverCrashTheReader) {
  std::vector<BYTE> libBlob;
  ASSERT_EQ(ReadResourceSection(LibPath(), libBlob), ERROR_SUCCESS);
  const ElfImage pristine = MakeElf(libBlob);
  // A fixed seed, so every run damages the same bytes and a failure repeats.
  std::mt19937 random(20050801);
  const char* queries[] = {"\\", "\\VarFileInfo\\Translation", "\\StringFileInfo\\040904b0\\ProductVersion",
                           "\\StringFileInfo\\040704e4\\Comments"};
  int readable = 0;
  for (int round = 0; round < 400; ++round) {
    ElfImage image = pristine;
    // Mostly the resources, sometimes the ELF headers.
    std::size_t from = round % 4 == 0 ? 0 : image.blobAt;
    std::size_t span = round % 4 == 0 ? image.bytes.size() : libBlob.size();
    int flips = 1 + round % 4;
    for (int i = 0; i < flips; ++i) image.bytes[from + random() % span] = static_cast<BYTE>(random());
    std::string path = Write("damaged", image.bytes);

    DWORD size = GetFileVersionInfoSize(path.c_str(), nullptr);
    // Any block the reader still accepts must answer each query with a pointer and length inside
    // the caller's buffer.
    if (size != 0) {
      std::vector<BYTE> block(size);
      if (GetFileVersionInfo(path.c_str(), 0, size, block.data())) {
        ++readable;
        for (const char* q : queries) {
          LPVOID value = nullptr;
          UINT len = 0;
          if (VerQueryValue(block.data(), q, &value, &len)) {
            const BYTE* p = static_cast<const BYTE*>(value);
            ASSERT_TRUE(p >= block.data() && p + len <= block.data() + block.size()) << q;
          }
        }
      }
    }
    // The same damage through the in-memory decoders.
    const BYTE* blob = image.bytes.data() + image.blobAt;
    if (auto entries = DecodeBlob(blob, libBlob.size())) {
      for (const BlobEntry& e : *entries) {
        ASSERT_GE(e.data, blob);
        ASSERT_LE(e.data + e.size, blob + libBlob.size());
        DecodeDialog(e.data, e.size);
        DecodeMenu(e.data, e.size);
        DecodeBitmap(e.data, e.size);
        DecodeStringBlock(e.data, e.size);
        DecodeAccelerators(e.data, e.size);
        DecodeIconGroup(e.data, e.size);
        DecodeIconImage(e.data, e.size);
        DecodeVersion(e.data, e.size);
      }
    }
  }
  EXPECT_GT(readable, 0);  // the damage does not all land in the version block's header
}

}  // namespace
