// The reg command run in process on the in-memory hive: its output, its questions, and its
// refusals of bad key names, types and data.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "platform/registry/registry.h"
#include "tools/reg/reg_tool.h"

namespace rv::regtool {
namespace {

// The exit code from RunReg, with everything it wrote to standard output and standard error.
struct Result {
  int code;
  std::string out, err;
};

// The command runs in process. input is fed in as standard input, where any prompt reads its
// answer; the default empty input means a prompt finds end of input at once.
Result Reg(std::vector<std::string> args, const std::string& input = "") {
  std::istringstream in(input);
  std::ostringstream out, err;
  int code = RunReg(args, in, out, err);
  return {code, out.str(), err.str()};
}

// This success line goes to standard output, never to standard error.
const char kDone[] = "The operation completed successfully.\n";
const char kNotFound[] =
    "ERROR: The system was unable to find the specified registry key or value.\n";

class RegToolTest : public ::testing::Test {
 protected:
  // Points the registry calls at the in-memory hive and makes the machine side writable. TearDown
  // makes it writable again, so a test that sets it read-only does not carry that into the next
  // test.
  void SetUp() override {
    rv::registry::UseMemoryHive();
    rv::registry::SetMachineReadOnly(false);
  }
  void TearDown() override { rv::registry::SetMachineReadOnly(false); }
  // Opens the key under HKEY_CURRENT_USER for reading; any failure to open counts as absent.
  static bool KeyExists(const char* path) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, path, 0, KEY_READ, &k) != ERROR_SUCCESS) return false;
    RegCloseKey(k);
    return true;
  }
  // Returns the query output on success and the error text otherwise, so a single string
  // comparison checks both that the value was found and what it holds.
  static std::string ValueText(const char* path, const char* name) {
    Result r = Reg({"query", std::string("HKCU\\") + path, "/v", name});
    return r.code == 0 ? r.out : r.err;
  }
};

// Root names are accepted short or long and in any case. A query lists values in the order they
// were added, then a blank line, then the direct subkeys, always with the root spelled out in
// full. 42 is shown as 0x2a, binary data as uppercase hex, and an unnamed value as (Default).
TEST_F(RegToolTest, QueryShowsValuesThenSubkeys) {
  const std::vector<std::vector<std::string>> adds = {
      {"add", "HKCU\\Software\\T", "/v", "Name", "/d", "hello", "/f"},
      {"add", "HKEY_CURRENT_USER\\Software\\T", "/v", "Count", "/t", "REG_DWORD", "/d", "42"},
      {"add", "hkcu\\software\\t", "/v", "Bytes", "/t", "reg_binary", "/d", "0102ff"},
      {"add", "HKCU\\Software\\T", "/v", "List", "/t", "REG_MULTI_SZ", "/d", "a\\0b"},
      {"add", "HKCU\\Software\\T", "/v", "Big", "/t", "REG_QWORD", "/d", "0x100000000"},
      {"add", "HKCU\\Software\\T", "/ve", "/t", "REG_EXPAND_SZ", "/d", "%PATH%"},
      {"add", "HKCU\\Software\\T\\Sub1"},
      {"add", "HKCU\\Software\\T\\Sub2\\Deeper", "/v", "X", "/d", ""},
  };
  // Nothing exists yet, so no add prompts, with or without /f.
  for (const auto& args : adds) {
    Result r = Reg(args);
    EXPECT_EQ(0, r.code) << r.err;
    EXPECT_EQ(kDone, r.out);
    EXPECT_EQ("", r.err);
  }
  // Sub2 is listed because creating Sub2\Deeper also created Sub2.
  Result r = Reg({"query", "HKCU\\Software\\T"});
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(
      "\n"
      "HKEY_CURRENT_USER\\Software\\T\n"
      "    Name    REG_SZ    hello\n"
      "    Count    REG_DWORD    0x2a\n"
      "    Bytes    REG_BINARY    0102FF\n"
      "    List    REG_MULTI_SZ    a\\0b\n"
      "    Big    REG_QWORD    0x100000000\n"
      "    (Default)    REG_EXPAND_SZ    %PATH%\n"
      "\n"
      "HKEY_CURRENT_USER\\Software\\T\\Sub1\n"
      "HKEY_CURRENT_USER\\Software\\T\\Sub2\n",
      r.out);

  // With /s, each key's header is followed by its values and a blank line, down the whole tree.
  r = Reg({"query", "HKCU\\Software\\T\\Sub2", "/s"});
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(
      "\n"
      "HKEY_CURRENT_USER\\Software\\T\\Sub2\n"
      "\n"
      "HKEY_CURRENT_USER\\Software\\T\\Sub2\\Deeper\n"
      "    X    REG_SZ    \n"
      "\n",
      r.out);

  // A named value is shown as it was asked for.
  r = Reg({"query", "HKCU\\Software\\T", "/v", "COUNT"});
  // The name is echoed as typed (COUNT) while the lookup ignores case.
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\T\n    COUNT    REG_DWORD    0x2a\n\n", r.out);
  // /s with /v searches the tree and prints only keys holding that name, then a count of matches.
  r = Reg({"query", "HKCU\\Software\\T", "/s", "/v", "X"});
  EXPECT_EQ(
      "\n"
      "HKEY_CURRENT_USER\\Software\\T\\Sub2\\Deeper\n"
      "    X    REG_SZ    \n"
      "\n"
      "End of search: 1 match(es) found.\n",
      r.out);
  // A key with no default value still answers /ve, with exit code 0 and "(value not set)".
  r = Reg({"query", "HKCU\\Software\\T\\Sub1", "/ve"});
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\T\\Sub1\n    (Default)    REG_SZ    (value not set)\n\n",
            r.out);
}

// Each bad command must exit 1, print nothing to standard output and write exactly the expected
// error, which names the subcommand where it has one. Refused: an unknown root, HKEY_USERS, /v
// with no name, /v together with /ve, an unknown type, a DWORD that is not a number or is 2^32, an
// odd count of hex digits, an empty path part, deleting a root, /v together with /va, export with
// no file, and a missing import file.
TEST_F(RegToolTest, BadInputFailsWithAnErrorLineAndChangesNothing) {
  ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\Keep", "/v", "V", "/d", "old", "/f"}).code);
  struct Case {
    std::vector<std::string> args;
    const char* err;
  } cases[] = {
      {{}, "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"},
      {{"frobnicate", "HKCU"}, "ERROR: Invalid syntax.\nType \"REG /?\" for usage.\n"},
      {{"add", "HKXX\\Software\\New"}, "ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.\n"},
      {{"query", "HKEY_USERS\\x"}, "ERROR: Invalid key name.\nType \"REG QUERY /?\" for usage.\n"},
      {{"add", "HKCU\\Software\\New", "/v"}, "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/ve"},
       "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_FOO", "/d", "1"},
       "ERROR: Invalid syntax.\nType \"REG ADD /?\" for usage.\n"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "12x"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_DWORD", "/d", "4294967296"},
       "ERROR: Invalid syntax. Specify valid numeric value for '/d'.\n"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_BINARY", "/d", "abc"},
       "ERROR: Invalid syntax. Specify valid hex value for '/d'.\n"},
      {{"add", "HKCU\\Software\\New", "/v", "a", "/t", "REG_BINARY", "/d", "zz"},
       "ERROR: Invalid syntax. Specify valid hex value for '/d'.\n"},
      {{"add", "HKCU\\\\Software\\New"}, "ERROR: Invalid key name.\nType \"REG ADD /?\" for usage.\n"},
      {{"query", "HKCU\\Software\\Missing"}, kNotFound},
      {{"query", "HKCU\\Software\\Keep", "/v", "Missing"}, kNotFound},
      {{"delete", "HKCU\\Software\\Keep", "/v", "Missing", "/f"}, kNotFound},
      {{"delete", "HKCU\\Software\\Missing", "/f"}, kNotFound},
      {{"delete", "HKCU", "/f"}, "ERROR: Invalid key name.\nType \"REG DELETE /?\" for usage.\n"},
      {{"delete", "HKCU\\Software\\Keep", "/v", "V", "/va", "/f"},
       "ERROR: Invalid syntax.\nType \"REG DELETE /?\" for usage.\n"},
      {{"export", "HKCU\\Software\\Keep"}, "ERROR: Invalid syntax.\nType \"REG EXPORT /?\" for usage.\n"},
      {{"import", "/nonexistent/file.reg"},
       "ERROR: Error opening the file. There may be a disk or file system error.\n"},
  };
  for (const Case& c : cases) {
    std::string joined;
    for (const auto& a : c.args) joined += a + " ";
    SCOPED_TRACE(joined);
    Result r = Reg(c.args);
    EXPECT_EQ(1, r.code);
    EXPECT_EQ("", r.out);
    EXPECT_EQ(c.err, r.err);
  }
  // None of the refused commands created New or changed Keep's value.
  EXPECT_FALSE(KeyExists("Software\\New"));
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\Keep\n    V    REG_SZ    old\n\n",
            ValueText("Software\\Keep", "V"));
}

// Prompts are written to standard output without a newline and answered from standard input; a
// cancellation then starts its message on a new line.
TEST_F(RegToolTest, AsksBeforeOverwritingOrDeleting) {
  ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "old"}).code);
  ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\Ask\\Sub", "/ve", "/d", "x"}).code);
  const std::string oldText = "\nHKEY_CURRENT_USER\\Software\\Ask\n    V    REG_SZ    old\n\n";

  // No answer at all counts as No.
  Result r = Reg({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "new"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("Value V exists, overwrite(Yes/No)? \nThe operation was canceled by the user.\n",
            r.out);
  EXPECT_EQ(oldText, ValueText("Software\\Ask", "V"));
  r = Reg({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "new"}, "no\n");
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(oldText, ValueText("Software\\Ask", "V"));

  // Anything but yes or no is asked again.
  r = Reg({"add", "HKCU\\Software\\Ask", "/v", "V", "/d", "new"}, "maybe\nYES\n");
  EXPECT_EQ(0, r.code);
  EXPECT_EQ(std::string("Value V exists, overwrite(Yes/No)? Value V exists, overwrite(Yes/No)? ") +
                kDone,
            r.out);

  r = Reg({"delete", "HKCU\\Software\\Ask", "/v", "V"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("Delete the registry value V (Yes/No)? \nThe operation was canceled by the user.\n",
            r.out);
  // The key prompt shows the full root name.
  r = Reg({"delete", "HKCU\\Software\\Ask"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(
      "Permanently delete the registry key HKEY_CURRENT_USER\\Software\\Ask (Yes/No)? \n"
      "The operation was canceled by the user.\n",
      r.out);
  // Sub still exists, so the declined delete removed nothing.
  EXPECT_TRUE(KeyExists("Software\\Ask\\Sub"));

  // "y" counts as yes, and the key is deleted together with its subkeys.
  r = Reg({"delete", "HKCU\\Software\\Ask"}, "y\n");
  EXPECT_EQ(0, r.code);
  EXPECT_FALSE(KeyExists("Software\\Ask"));  // with everything below it
}

// /ve removes only the default value. /va removes every value of the key itself but leaves its
// subkeys and their values.
TEST_F(RegToolTest, DeleteValuesKeepsTheKeys) {
  ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\D", "/v", "A", "/d", "1"}).code);
  ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\D", "/ve", "/d", "2"}).code);
  ASSERT_EQ(0, Reg({"add", "HKCU\\Software\\D\\Sub", "/v", "B", "/d", "3"}).code);

  EXPECT_EQ(0, Reg({"delete", "HKCU\\Software\\D", "/ve", "/f"}).code);
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\D\n    A    REG_SZ    1\n\n"
            "HKEY_CURRENT_USER\\Software\\D\\Sub\n",
            Reg({"query", "HKCU\\Software\\D"}).out);
  EXPECT_EQ(0, Reg({"add", "HKCU\\Software\\D", "/ve", "/d", "2"}).code);
  EXPECT_EQ(0, Reg({"delete", "HKCU\\Software\\D", "/va", "/f"}).code);
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\D\\Sub\n", Reg({"query", "HKCU\\Software\\D"}).out);
  EXPECT_EQ("\nHKEY_CURRENT_USER\\Software\\D\\Sub\n    B    REG_SZ    3\n\n",
            Reg({"query", "HKCU\\Software\\D\\Sub"}).out);
}

// With the machine side read-only, an add under HKLM fails with "Access is denied", while queries
// still work and list the subkeys already present.
TEST_F(RegToolTest, ReadOnlyMachineIsReported) {
  rv::registry::SetMachineReadOnly(true);
  Result r = Reg({"add", "HKLM\\Software\\Corvane\\X", "/v", "V", "/d", "1", "/f"});
  EXPECT_EQ(1, r.code);
  EXPECT_EQ("ERROR: Access is denied.\n", r.err);
  r = Reg({"query", "HKLM\\Software"});
  EXPECT_EQ(0, r.code);
  EXPECT_EQ("\nHKEY_LOCAL_MACHINE\\Software\\Classes\n", r.out);
}

// NoZero is set through the API with three bytes and no terminating zero, which reg add cannot
// produce. The other values add a quote, a backslash and an empty subkey; before is the tree as it
// was.
TEST_F(RegToolTest, ExportDeleteImportRestoresEveryByte) {
  const BYTE noZero[] = {'r', 'a', 'w'};
  HKEY k = nullptr;
  // The key is made under HKEY_CLASSES_ROOT and read back later through HKLM\Software\Classes, so
  // both paths must reach the same key.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, "Ex.Prog\\CLSID", 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &k, nullptr));
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(k, "NoZero", 0, REG_SZ, noZero, sizeof noZero));
  RegCloseKey(k);
  ASSERT_EQ(0, Reg({"add", "HKCR\\Ex.Prog", "/ve", "/d", "Quote \" and \\ back", "/f"}).code);
  ASSERT_EQ(0, Reg({"add", "HKCR\\Ex.Prog\\CLSID", "/ve", "/d", "{1234}", "/f"}).code);
  ASSERT_EQ(0, Reg({"add", "HKCR\\Ex.Prog\\Empty"}).code);
  Result before = Reg({"query", "HKCR\\Ex.Prog", "/s"});

  std::string file = testing::TempDir() + "/rv_reg_export_test.reg";
  // Removes any file left by an earlier run, so the first export does not prompt.
  std::filesystem::remove(file);
  Result r = Reg({"export", "HKCR\\Ex.Prog", file});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_EQ(kDone, r.out);
  // Without /y, overwriting asks first, and empty input cancels with exit code 1; /y writes
  // without asking.
  r = Reg({"export", "HKCR\\Ex.Prog", file});  // the file is there now: asked, no answer
  EXPECT_EQ(1, r.code);
  EXPECT_EQ(0, Reg({"export", "HKCR\\Ex.Prog", file, "/y"}).code);

  ASSERT_EQ(0, Reg({"delete", "HKCR\\Ex.Prog", "/f"}).code);
  EXPECT_EQ(1, Reg({"query", "HKCR\\Ex.Prog"}).code);
  r = Reg({"import", file});
  ASSERT_EQ(0, r.code) << r.err;
  EXPECT_EQ(kDone, r.out);
  // Query text cannot show a missing terminating zero, so the raw read that follows checks that
  // the import kept exactly three bytes.
  EXPECT_EQ(before.out, Reg({"query", "HKCR\\Ex.Prog", "/s"}).out);
  BYTE buf[8];
  DWORD cb = sizeof buf, type = 0;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Classes\\Ex.Prog\\CLSID",
                                        0, KEY_READ, &k));
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(k, "NoZero", nullptr, &type, buf, &cb));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(3u, cb);
  RegCloseKey(k);
  std::filesystem::remove(file);
}

}  // namespace
}  // namespace rv::regtool
