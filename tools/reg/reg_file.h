// The .reg text format: a header line, then sections of the form
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\Software\Example]
//   @="the default value"
//   "Text"="a \"quoted\" C:\\path"
//   "Number"=dword:0000002a
//   "Bytes"=hex:01,02,ff
//   "Expand"=hex(2):25,54,45,4d,50,25,00
//   "Gone"=-
//
//   [-HKEY_CURRENT_USER\Software\Obsolete]
//
// Long hex data wraps with a trailing backslash and continues on an indented line. Strings are
// written quoted only when they are exactly text plus one terminating zero and hold no line
// break; anything else is written as hex(1) so that it reads back byte for byte. The hex bytes
// are the value's bytes as stored (this system's strings are 8-bit). Reading accepts the
// "REGEDIT4" header too, files in UTF-16 with a byte-order mark, comments (";") and both line
// ends.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::regtool {

struct RegFileValue {
  std::string name;    // "" is the default value (written "@")
  bool remove = false;  // "name"=-
  DWORD type = 0;
  std::vector<BYTE> data;
};

struct RegFileKey {
  std::string path;     // full name, starting with the root's long name
  bool remove = false;  // [-path]: the key and everything below it
  std::vector<RegFileValue> values;
};

// The whole file text, with Windows line ends.
std::string FormatRegFile(const std::vector<RegFileKey>& keys);

// One value line, without its line end (for tests and for the formatter).
std::string FormatRegValue(const RegFileValue& value);

// Parses a whole file. On failure returns false and a short reason naming the line.
bool ParseRegFile(std::string_view text, std::vector<RegFileKey>* keys, std::string* error);

}  // namespace rv::regtool
