// build/bin/reg as a person runs it, on a fresh prefix: add, query, export, delete and import
// round-trip (strings of 259 and 260 characters included), and a damaged hive is reported and
// left as it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace {

// code is -1 when the program did not exit normally.
struct Result {
  int code;
  std::string out, err;
};

class RegCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's and creates the directory, giving each test its own empty prefix.
    char tmpl[] = "/tmp/rv_reg_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    prefix_ = tmpl;
  }
  void TearDown() override {
    // Switches the in-process registry back to memory before its hive file is removed.
    rv::registry::UseMemoryHive();
    fs::remove_all(prefix_);
  }

  // Single quotes for the shell; each embedded quote becomes '\'' (close, escaped quote, reopen),
  // so backslashes and double quotes pass through unchanged.
  static std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Runs the reg program with the prefix in its environment and standard input from /dev/null.
  Result Reg(const std::vector<std::string>& args) {
    // Runs the program with the prefix in its environment and RINGVALE_HKLM_READONLY set to empty
    // for that run.
    std::string cmd = "RINGVALE_PREFIX=" + Quote(prefix_) + " RINGVALE_HKLM_READONLY= " +
                      Quote(RV_REG_PROGRAM);
    for (const auto& a : args) cmd += " " + Quote(a);
    std::string out = prefix_ + "/stdout", err = prefix_ + "/stderr";
    cmd += " >" + Quote(out) + " 2>" + Quote(err) + " </dev/null";
    // std::system waits for the command; its status is decoded with WIFEXITED and WEXITSTATUS.
    int status = std::system(cmd.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(out), Slurp(err)};
  }

  std::string prefix_;
};

TEST_F(RegCommandTest, AddQueryExportDeleteImportRoundTrip) {
  // Lengths on either side of 260; s260 ends in 'Z', so a cut-off copy could not match it.
  const std::string s259(259, 'a'), s260 = std::string(259, 'b') + "Z";
  const std::string key = "HKCU\\Software\\RoundTrip";
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"add", key, "/v", "S259", "/d", s259, "/f"},
           {"add", key, "/v", "S260", "/d", s260, "/f"},
           {"add", key, "/v", "Count", "/t", "REG_DWORD", "/d", "0x2A", "/f"},
           {"add", key, "/ve", "/d", "C:\\Program Files\\\"Ringvale\"", "/f"},
           {"add", key + "\\Sub", "/v", "Bin", "/t", "REG_BINARY", "/d", "00ff10", "/f"}}) {
    Result r = Reg(args);
    // args[3] is the value name, or the data word in the /ve case.
    ASSERT_EQ(0, r.code) << args[3] << ": " << r.err;
    EXPECT_EQ("The operation completed successfully.\n", r.out);
  }
  Result before = Reg({"query", key, "/s"});
  ASSERT_EQ(0, before.code) << before.err;
  EXPECT_NE(std::string::npos, before.out.find("    S260    REG_SZ    " + s260 + "\n"));
  EXPECT_NE(std::string::npos, before.out.find("    Count    REG_DWORD    0x2a\n"));
  EXPECT_NE(std::string::npos, before.out.find("    Bin    REG_BINARY    00FF10\n"));

  const std::string file = prefix_ + "/saved.reg";
  Result r = Reg({"export", key, file});
  ASSERT_EQ(0, r.code) << r.err;
  // Position 0 means the file starts with the header, a blank line and the first section, all with
  // CR LF line ends.
  EXPECT_EQ(0u, Slurp(file).find("Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\RoundTrip]\r\n"));

  // Without /f and without an answer nothing is deleted.
  r = Reg({"delete", key});
  // Standard input is /dev/null, so the question reads end of input, which counts as No.
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(0, Reg({"query", key}).code);
  ASSERT_EQ(0, Reg({"delete", key, "/f"}).code);
  r = Reg({"query", key});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: The system was unable to find the specified registry key or value.\n", r.err);

  r = Reg({"import", file});
  ASSERT_EQ(0, r.code) << r.err;
  // The /s listing after the import must equal the one before, byte for byte.
  EXPECT_EQ(before.out, Reg({"query", key, "/s"}).out);

  // Both long strings are whole in the hive, with their terminating zero.
  rv::registry::UseHiveFile(prefix_ + "/registry.db");
  // The test process opens the hive file the program wrote and reads the raw bytes.
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\RoundTrip", 0, KEY_READ, &k));
  for (const std::string* s : {&s259, &s260}) {
    std::string name = "S" + std::to_string(s->size());
    char buf[300];
    DWORD cb = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(k, name.c_str(), nullptr, nullptr,
                                             reinterpret_cast<LPBYTE>(buf), &cb));
    // The byte count includes the terminating zero.
    EXPECT_EQ(s->size() + 1, cb);
    EXPECT_EQ(*s, std::string(buf));
  }
  RegCloseKey(k);
}

TEST_F(RegCommandTest, DamagedHiveIsReportedAndKept) {
  const std::string hive = prefix_ + "/registry.db";
  std::string garbage(4096, '\0');
  // A fixed formula fills the hive, so the bytes are the same on every run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 31 + 7);
  std::ofstream(hive, std::ios::binary) << garbage;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"query", "HKCU\\Software"}, {"add", "HKCU\\Software\\X", "/v", "V", "/d", "1", "/f"}}) {
    Result r = Reg(args);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("ERROR: The configuration registry database is corrupt.\n", r.err);
  }
  // Neither command may rewrite the damaged hive.
  EXPECT_EQ(garbage, Slurp(hive));
}

}  // namespace
