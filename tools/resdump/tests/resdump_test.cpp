// resdump run as a person would, on the window layer's test library.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/window/tests/fixture.h"

namespace {

namespace fs = std::filesystem;

// status stays -1 when the process did not exit normally, such as when killed by a signal, so a
// test expecting 0 or 1 fails.
struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the whole file as raw bytes; a file that cannot be opened yields an empty string, because
// the failed stream makes both iterators equal.
std::string ReadFile(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Copies a byte vector into a string so it can be compared byte for byte with captured stdout,
// zero bytes included.
std::string Bytes(const std::vector<BYTE>& v) { return std::string(v.begin(), v.end()); }

// Prefixes "Z:" and turns slashes into backslashes, so "/tmp/a.dll" becomes "Z:\tmp\a.dll"; a test
// passes this form to check that the same module is found by a drive-letter path.
std::string WindowsPath(const std::string& linux) {
  std::string p = "Z:" + linux;
  std::replace(p.begin(), p.end(), '/', '\\');
  return p;
}

class ResdumpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pid in the directory name keeps the out and err files of test processes running at the
    // same time apart.
    dir_ = fs::temp_directory_path() / ("rv_resdump_test_" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Each argument is wrapped in single quotes with no escaping, so arguments must not contain a
  // single quote; stdout and stderr go to files in dir_ and are read back after std::system
  // returns.
  Outcome Resdump(const std::vector<std::string>& args) {
    std::string command = std::string("'") + RV_RESDUMP + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + (dir_ / "out").string() + "' 2>'" + (dir_ / "err").string() + "'";
    Outcome run;
    int raw = std::system(command.c_str());
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadFile(dir_ / "out");
    run.err = ReadFile(dir_ / "err");
    return run;
  }

  fs::path dir_;
  const std::string module_ = RV_RESTEST_MODULE;
};

// Each fragment is searched for anywhere in the listing, so row order and the columns not named
// here go unchecked; fragments starting with a newline must begin a row.
TEST_F(ResdumpTool, ListsEveryResourceWithItsDetails) {
  Outcome run = Resdump({module_});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  for (const char* line : {
           "TYPE           NAME             SIZE\n",
           "\nDIALOG         205         ",
           "    \"About Sample\", 177 x 90 dialog units, 3 controls\n",
           "\nBITMAP         204         ",
           "    40 x 40, 8 bits per pixel\n",
           "\nTYPELIB        1                   9\n",
           "\nWAVE           137         ",
           "\nRCDATA         Defaults            3\n",
           "\nSTRING         13          ",
           "    200    \"General\"\n",
           "    file version     2.0.0.0\n",
           "    translation      0409 04b0\n",
           "    translation      0407 04e4\n",
           "    040904b0 OriginalFilename \"Sample.OCX\"\n",
           "    040704e4 ProductVersion   \"2.0 (de)\"\n",
       }) {
    EXPECT_NE(run.out.find(line), std::string::npos) << "missing: " << line << "\nin:\n" << run.out;
  }
}

// The later cases spell the same lookups differently (lowercase type, "#137", an "RT_" prefix, a
// lowercase name, a Z: path) and each must give the same raw bytes as the fixture.
TEST_F(ResdumpTool, WritesOneResourceRaw) {
  struct Case {
    std::vector<std::string> args;
    std::string expected;
  } cases[] = {
      {{module_, "WAVE", "137"}, Bytes(rv::res::fixture::ToneWave(440))},
      {{WindowsPath(module_), "wave", "#137"}, Bytes(rv::res::fixture::ToneWave(440))},
      {{module_, "TYPELIB", "1"}, Bytes(rv::res::fixture::TypeLibraryBytes())},
      {{module_, "RT_RCDATA", "defaults"}, std::string("\1\2\3", 3)},
  };
  for (const Case& c : cases) {
    Outcome run = Resdump(c.args);
    // EXPECT rather than ASSERT, so a failing case still lets the remaining cases run.
    EXPECT_EQ(run.status, 0) << c.args[1] << " " << run.err;
    EXPECT_EQ(run.out, c.expected) << c.args[1];
  }
}

TEST_F(ResdumpTool, BitmapComesOutAsABmpFile) {
  Outcome run = Resdump({module_, "BITMAP", "204"});
  ASSERT_EQ(run.status, 0) << run.err;
  ASSERT_GT(run.out.size(), 14u);
  // Reads a little-endian 32-bit value at a byte offset; the cast through BYTE keeps a signed char
  // from sign-extending into the high bits.
  auto u32 = [&](std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<BYTE>(run.out[at])) |
           static_cast<std::uint32_t>(static_cast<BYTE>(run.out[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<BYTE>(run.out[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<BYTE>(run.out[at + 3])) << 24;
  };
  EXPECT_EQ(run.out.substr(0, 2), "BM");
  // The size field at offset 2 must equal the whole output, and offset 10 holds where the pixels
  // start.
  EXPECT_EQ(u32(2), run.out.size());
  EXPECT_EQ(u32(10), 14u + 40u + 3u * 4u);  // headers, then a table of the picture's 3 colours
  // 40 rows of 40 one-byte pixels end the file.
  EXPECT_EQ(run.out.size() - u32(10), 40u * 40u);
}

// Every error must exit with 1, print nothing on stdout, and write exactly one newline-terminated
// line whose start matches the case's message; usage messages omit the newline, so extra text may
// follow them.
TEST_F(ResdumpTool, ErrorsExitOneWithALineOnStderr) {
  // A file that exists but is plain text, to reach the "holds no resources" message rather than
  // "no such file".
  std::ofstream(dir_ / "notes.txt") << "not a module\n";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{}, "resdump: usage: resdump MODULE [TYPE NAME]"},
      {{module_, "WAVE"}, "resdump: usage: resdump MODULE [TYPE NAME]"},
      {{(dir_ / "missing").string()}, "resdump: " + (dir_ / "missing").string() + ": no such file\n"},
      {{(dir_ / "notes.txt").string()},
       "resdump: " + (dir_ / "notes.txt").string() +
           ": holds no resources (not a module of this product, or damaged)\n"},
      {{module_, "WAVE", "999"}, "resdump: " + module_ + ": no WAVE resource named 999\n"},
      {{module_, "SOUND", "137"}, "resdump: " + module_ + ": no resources of type SOUND\n"},
      {{module_, "MENU", "1"}, "resdump: " + module_ + ": no resources of type MENU\n"},
  };
  for (const Case& c : cases) {
    Outcome run = Resdump(c.args);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.out, "") << c.message;
    // rfind with position 0 is a starts-with test.
    EXPECT_EQ(run.err.rfind(c.message, 0), 0u) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
  }
}

}  // namespace
