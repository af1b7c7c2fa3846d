// The .reg text: how each kind of value is written, that writing then reading gives the same
// bytes back, and which files are refused (with the line that is wrong).
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "platform/registry/registry.h"
#include "tools/reg/reg_file.h"

namespace rv::regtool {
namespace {

// The bytes are stored exactly as given, so a caller decides whether a terminating zero is
// present. Passing a std::string with an explicit length lets embedded zeros through.
RegFileValue Val(std::string name, DWORD type, std::string bytes) {
  return RegFileValue{std::move(name), false, type,
                      std::vector<BYTE>(bytes.begin(), bytes.end())};
}
// A REG_SZ as the API stores it: the text and its terminating zero.
RegFileValue Sz(std::string name, const std::string& text) {
  return Val(std::move(name), REG_SZ, text + '\0');
}

// Each case pins the exact line FormatRegValue writes for one value. A quoted string escapes its
// quotes and backslashes, the empty name is written as @, and a DWORD's four little-endian bytes
// are shown as eight hex digits (2a,00,00,00 gives 0000002a). Any other type, and data a short
// form cannot hold exactly, falls back to hex(N), where N is the type number in hex: REG_QWORD,
// 11, gives hex(b), and a two-byte DWORD gives hex(4).
TEST(RegFileTest, ValueLines) {
  struct Case {
    RegFileValue value;
    const char* line;
  } cases[] = {
      {Sz("Text", "a \"quoted\" C:\\path"), R"("Text"="a \"quoted\" C:\\path")"},
      {Sz("", "x"), R"(@="x")"},
      {Sz("Empty", ""), R"("Empty"="")"},
      {Val("Number", REG_DWORD, std::string("\x2a\0\0\0", 4)), R"("Number"=dword:0000002a)"},
      {Val("Bytes", REG_BINARY, "\x01\x02\xff"), R"("Bytes"=hex:01,02,ff)"},
      {Val("NoBytes", REG_BINARY, ""), R"("NoBytes"=hex:)"},
      // Strings a quoted form cannot carry exactly go as hex of their type.
      {Val("NoZero", REG_SZ, "abc"), R"("NoZero"=hex(1):61,62,63)"},
      {Val("Break", REG_SZ, std::string("a\nb\0", 4)), R"("Break"=hex(1):61,0a,62,00)"},
      {Val("Expand", REG_EXPAND_SZ, std::string("%T%\0", 4)), R"("Expand"=hex(2):25,54,25,00)"},
      {Val("Short", REG_DWORD, "\x01\x02"), R"("Short"=hex(4):01,02)"},
      {Val("Q", REG_QWORD, std::string("\1\0\0\0\0\0\0\0", 8)),
       R"("Q"=hex(b):01,00,00,00,00,00,00,00)"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.line, FormatRegValue(c.value));
}

// 200 bytes at three characters each ("00,") cannot fit on one line, so the writer must break the
// hex list. Every line must end in CR (CRLF line ends) and stay within 80 characters once the CR
// is removed. A broken line must end in ",\". More than five breaks are expected, and parsing the
// text back must return identical bytes.
TEST(RegFileTest, LongHexWrapsWithinTheLineAndReadsBack) {
  std::string bytes;
  for (int i = 0; i < 200; ++i) bytes += static_cast<char>(i);
  RegFileKey key{"HKEY_CURRENT_USER\\Software\\Wrap", false, {Val("Blob", REG_BINARY, bytes)}};
  std::string text = FormatRegFile({key});
  std::istringstream lines(text);
  std::string line;
  int continued = 0;
  while (std::getline(lines, line)) {
    // std::getline removes only the '\n', so the '\r' must still be there; an empty line here
    // would mean a bare LF.
    ASSERT_FALSE(line.empty());
    ASSERT_EQ('\r', line.back());
    line.pop_back();
    EXPECT_LE(line.size(), 80u) << line;
    if (!line.empty() && line.back() == '\\') {
      ++continued;
      EXPECT_EQ(',', line[line.size() - 2]);
    }
  }
  EXPECT_GT(continued, 5);
  std::vector<RegFileKey> parsed;
  std::string error;
  ASSERT_TRUE(ParseRegFile(text, &parsed, &error)) << error;
  ASSERT_EQ(1u, parsed.size());
  ASSERT_EQ(1u, parsed[0].values.size());
  EXPECT_EQ(key.values[0].data, parsed[0].values[0].data);
}

// Covers an escaped name, the default value, a REG_SZ with no terminating zero, an all-ones DWORD,
// a multi-string ending in a double zero, an empty REG_NONE, an unknown type number, and a key
// with no values. Paths, names, types and data are compared in order.
TEST(RegFileTest, EveryKindOfValueRoundTrips) {
  std::vector<RegFileKey> keys = {
      {"HKEY_CURRENT_USER\\Software\\A",
       false,
       {Sz("", "default"), Sz("Esc\\ape \"d\"", "C:\\dir\\\"x\""),
        Val("NoZero", REG_SZ, "raw"), Val("Num", REG_DWORD, std::string("\xff\xff\xff\xff", 4)),
        Val("Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)),
        Val("None", REG_NONE, ""), Val("Odd", 0x1234, "\x7f")}},
      {"HKEY_LOCAL_MACHINE\\SOFTWARE\\B", false, {}},
  };
  std::vector<RegFileKey> parsed;
  std::string error;
  ASSERT_TRUE(ParseRegFile(FormatRegFile(keys), &parsed, &error)) << error;
  ASSERT_EQ(keys.size(), parsed.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(keys[k].path, parsed[k].path);
    ASSERT_EQ(keys[k].values.size(), parsed[k].values.size());
    for (size_t v = 0; v < keys[k].values.size(); ++v) {
      SCOPED_TRACE(keys[k].values[v].name);
      EXPECT_EQ(keys[k].values[v].name, parsed[k].values[v].name);
      EXPECT_EQ(keys[k].values[v].type, parsed[k].values[v].type);
      EXPECT_EQ(keys[k].values[v].data, parsed[k].values[v].data);
    }
  }
}

// Also read: the REGEDIT4 header, a comment line, "b"=- (a value removal), a continued hex line
// whose indent is dropped so it gives 01,02, and [-...] (a key removal, with the minus taken off
// the path).
TEST(RegFileTest, ReadsOtherSpellingsOfTheFormat) {
  // Old header, LF line ends, comments, removals, spaces around '='.
  std::string text =
      "REGEDIT4\n\n; a comment\n[HKEY_CURRENT_USER\\Software\\X]\n\"a\" = \"1\"\n\"b\"=-\n"
      "\"c\"=hex:01,\\\n    02\n[-HKEY_CURRENT_USER\\Software\\Old]\n";
  std::vector<RegFileKey> keys;
  std::string error;
  ASSERT_TRUE(ParseRegFile(text, &keys, &error)) << error;
  ASSERT_EQ(2u, keys.size());
  ASSERT_EQ(3u, keys[0].values.size());
  EXPECT_EQ(std::vector<BYTE>({'1', 0}), keys[0].values[0].data);
  EXPECT_TRUE(keys[0].values[1].remove);
  EXPECT_EQ(std::vector<BYTE>({1, 2}), keys[0].values[2].data);
  EXPECT_TRUE(keys[1].remove);
  EXPECT_EQ("HKEY_CURRENT_USER\\Software\\Old", keys[1].path);

  // UTF-16 with its byte-order mark, as Windows writes these files.
  std::string narrow = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\W]\r\n"
                       "\"k\"=\"v\"\r\n";
  // The UTF-16LE text is the FF FE byte-order mark followed by each character and a zero byte.
  // This conversion is correct only for ASCII text, which this is.
  std::string wide = "\xff\xfe";
  for (char c : narrow) {
    wide += c;
    wide += '\0';
  }
  // keys still holds the two keys from the first parse; expecting a size of 1 shows that
  // ParseRegFile replaces the vector's contents instead of appending.
  ASSERT_TRUE(ParseRegFile(wide, &keys, &error)) << error;
  ASSERT_EQ(1u, keys.size());
  EXPECT_EQ("HKEY_CURRENT_USER\\W", keys[0].path);
  EXPECT_EQ("k", keys[0].values[0].name);
}

TEST(RegFileTest, RefusesBrokenFilesNamingTheLine) {
  const std::string head = "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\S]\r\n";
  struct Case {
    std::string text;
    const char* error;
  } cases[] = {
      {"", "line 1: not a registry script"},
      {"[HKEY_CURRENT_USER\\S]\r\n", "line 1: not a registry script"},
      {"Windows Registry Editor Version 5.00\r\n\"v\"=\"x\"\r\n", "line 2: value outside a key"},
      {head + "\"v\"=dword:123456789\r\n", "line 4: bad value data"},
      {head + "\"v\"=dword:12g4\r\n", "line 4: bad value data"},
      {head + "\"v\"=\"unterminated\r\n", "line 4: bad value data"},
      {head + "\"v\"=\"bad \\q escape\"\r\n", "line 4: bad value data"},
      {head + "\"v\"=\"x\" trailing\r\n", "line 4: bad value data"},
      {head + "\"v\"=hex:1,zz\r\n", "line 4: bad value data"},
      {head + "\"v\"=hex(2:00\r\n", "line 4: bad value data"},
      {head + "\"v\"\r\n", "line 4: missing '='"},
      {head + "\"v=\"x\"\r\n", "line 4: missing '='"},
      {head + "garbage\r\n", "line 4: unrecognised line"},
      {head + "[HKEY_CURRENT_USER\\Open\r\n", "line 4: unterminated key name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<RegFileKey> keys;
    std::string error;
    EXPECT_FALSE(ParseRegFile(c.text, &keys, &error));
    EXPECT_EQ(c.error, error);
    // Keys that parsed before the bad line must not be returned either.
    EXPECT_TRUE(keys.empty());
  }
}

}  // namespace
}  // namespace rv::regtool
