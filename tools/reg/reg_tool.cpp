/*
 * Implements the reg command. RunReg turns the argument words into Options and dispatches on the
 * upper-cased command word to Query, Add, Delete, Export or Import, which open keys through the
 * registry API. Open handles are wrapped in Key, so they close on every exit path, including a
 * throw. Any registry status other than success goes through Check, which throws a Failure; RunReg
 * is the only place that catches it, so a failure at any depth ends the command with an ERROR line
 * on err and exit code 1. Values are read into the RegFileValue and RegFileKey structures that the
 * .reg formatter and parser use, so query, export and import share one representation.
 */
#include "tools/reg/reg_tool.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <istream>
#include <iterator>
#include <optional>
#include <ostream>

#include "platform/registry/registry.h"
#include "tools/reg/reg_file.h"

namespace rv::regtool {

namespace {

// These sizes are passed in and out as the name buffer counts for enumeration; the call replaces
// each count with the returned name's length, so every loop resets it before each call.
constexpr DWORD kMaxValueName = 16384;  // characters, with the terminating zero
constexpr DWORD kMaxKeyName = 256;

// Message texts shared by several commands; ErrorText returns kNotFound for both not-found
// statuses, so a missing key and a missing value read the same.
const char kNotFound[] = "The system was unable to find the specified registry key or value.";
const char kDone[] = "The operation completed successfully.";
const char kCanceled[] = "The operation was canceled by the user.";

// Thrown inside a command to end it with "ERROR: <text>" (and exit code 1).
struct Failure {
  // Printed after "ERROR: " on err by RunReg.
  std::string text;
  std::string usage;  // the command whose usage line follows, or empty
};

// ASCII-only case folding: bytes outside a-z or A-Z are left as they are, so non-ASCII text
// compares byte for byte.
std::string Upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

// Maps a registry status to the text printed after "ERROR:"; any status not listed becomes "Error
// N." with the status in decimal.
std::string ErrorText(LONG e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return kNotFound;
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_INVALID_HANDLE:
      return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Not enough memory resources are available to process this command.";
    case ERROR_INVALID_PARAMETER:
      return "The parameter is incorrect.";
    case ERROR_BAD_PATHNAME:
      return "The specified path is invalid.";
    case ERROR_BADDB:
      return "The configuration registry database is corrupt.";
    case ERROR_BADKEY:
      return "The configuration registry key is invalid.";
    case ERROR_CANTOPEN:
      return "The configuration registry key could not be opened.";
    case ERROR_CANTREAD:
      return "The configuration registry key could not be read.";
    case ERROR_CANTWRITE:
      return "The configuration registry key could not be written.";
    case ERROR_KEY_DELETED:
      return "Illegal operation attempted on a registry key that has been marked for deletion.";
    default:
      return "Error " + std::to_string(e) + ".";
  }
}

// Lets callers chain registry calls without testing each result; the Failure carries no usage
// hint, since the syntax was fine.
void Check(LONG e) {
  if (e != ERROR_SUCCESS) throw Failure{ErrorText(e), {}};
}

// ---- key names ------------------------------------------------------------------------------

struct KeyName {
  // One of the predefined roots set by ParseKeyName; Key never wraps it, so it is never closed.
  HKEY root = nullptr;
  std::string rootName;  // the long name, as output shows it
  std::string sub;       // below the root, without leading or trailing backslash
  // For "hkcu\Software" this gives "HKEY_CURRENT_USER\Software"; for a bare root it gives only the
  // long name.
  std::string Full() const { return sub.empty() ? rootName : rootName + "\\" + sub; }
};

// The root is the text before the first backslash, or the whole text when there is none, matched
// in any case against the short or long names; each branch resets *key, so sub starts empty.
bool ParseKeyName(const std::string& text, KeyName* key) {
  size_t slash = text.find('\\');
  std::string root = Upper(text.substr(0, slash));
  if (root == "HKLM" || root == "HKEY_LOCAL_MACHINE") {
    *key = {HKEY_LOCAL_MACHINE, "HKEY_LOCAL_MACHINE", {}};
  } else if (root == "HKCU" || root == "HKEY_CURRENT_USER") {
    *key = {HKEY_CURRENT_USER, "HKEY_CURRENT_USER", {}};
  } else if (root == "HKCR" || root == "HKEY_CLASSES_ROOT") {
    *key = {HKEY_CLASSES_ROOT, "HKEY_CLASSES_ROOT", {}};
  } else {
    return false;
  }
  // Trailing backslashes are stripped next, so "HKCU\Software\" and "HKCU\Software" name the same
  // key and "HKCU\" is the bare root.
  if (slash != std::string::npos) key->sub = text.substr(slash + 1);
  while (!key->sub.empty() && key->sub.back() == '\\') key->sub.pop_back();
  // A doubled backslash after the root, as in "HKCU\\Software", leaves sub starting with a
  // backslash and is refused.
  return key->sub.empty() || key->sub.front() != '\\';
}

// ---- handles and reading --------------------------------------------------------------------

class Key {
 public:
  // Owns one open handle and closes it on destruction; copying is deleted so each handle is closed
  // exactly once.
  Key() = default;
  explicit Key(HKEY h) : h_(h) {}
  ~Key() {
    if (h_) RegCloseKey(h_);
  }
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  HKEY get() const { return h_; }
  // Handed to the open and create calls, which write the new handle here; each Key in this file is
  // filled once, while still null.
  PHKEY out() { return &h_; }

 private:
  HKEY h_ = nullptr;
};

// Enumerates children by index until ERROR_NO_MORE_ITEMS; any other status throws, and the string
// is built from the returned length, without the zero.
std::vector<std::string> Subkeys(HKEY h) {
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[kMaxKeyName];
    DWORD cch = kMaxKeyName;
    LONG e = RegEnumKeyEx(h, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
    if (e == ERROR_NO_MORE_ITEMS) break;
    Check(e);
    names.emplace_back(name, cch);
  }
  return names;
}

// Each value takes two calls at the same index: the first, with null data, learns the type and
// byte count, and the second reads into a buffer of that size.
std::vector<RegFileValue> Values(HKEY h) {
  std::vector<RegFileValue> values;
  std::vector<char> name(kMaxValueName);
  for (DWORD i = 0;; ++i) {
    DWORD cch = kMaxValueName, cb = 0, type = 0;
    LONG e = RegEnumValue(h, i, name.data(), &cch, nullptr, &type, nullptr, &cb);
    if (e == ERROR_NO_MORE_ITEMS) break;
    Check(e);
    RegFileValue v;
    v.name.assign(name.data(), cch);
    v.type = type;
    v.data.resize(cb);
    // The first call replaced cch with the name's length, so it must be restored before the name
    // is read again.
    cch = kMaxValueName;
    Check(RegEnumValue(h, i, name.data(), &cch, nullptr, &type, v.data.data(), &cb));
    // Trimmed to the count the second call reports.
    v.data.resize(cb);
    values.push_back(std::move(v));
  }
  return values;
}

// One named value, or nullopt when it does not exist.
std::optional<RegFileValue> ReadValue(HKEY h, const std::string& name) {
  DWORD cb = 0, type = 0;
  LONG e = RegQueryValueEx(h, name.c_str(), nullptr, &type, nullptr, &cb);
  // Only "not found" means absent; every other status throws, so callers can tell a missing value
  // from a failing read.
  if (e == ERROR_FILE_NOT_FOUND) return std::nullopt;
  Check(e);
  RegFileValue v;
  v.name = name;
  v.type = type;
  v.data.resize(cb);
  Check(RegQueryValueEx(h, name.c_str(), nullptr, &type, v.data.data(), &cb));
  v.data.resize(cb);
  return v;
}

// ---- showing values -------------------------------------------------------------------------

std::string TypeName(DWORD type) {
  // Indexed by the type number, in the numeric order of the REG_ constants from REG_NONE (0) to
  // REG_QWORD (11); any other number prints in hex, e.g. 12 as "0xc".
  static const char* const kNames[] = {
      "REG_NONE", "REG_SZ", "REG_EXPAND_SZ", "REG_BINARY", "REG_DWORD", "REG_DWORD_BIG_ENDIAN",
      "REG_LINK", "REG_MULTI_SZ", "REG_RESOURCE_LIST", "REG_FULL_RESOURCE_DESCRIPTOR",
      "REG_RESOURCE_REQUIREMENTS_LIST", "REG_QWORD"};
  if (type < std::size(kNames)) return kNames[type];
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%x", type);
  return buf;
}

// Two upper-case digits per byte with no separator, so bytes 00,ff,10 give "00FF10"; buf holds two
// digits and the zero.
std::string Hex(const std::vector<BYTE>& data) {
  std::string out;
  char buf[4];
  for (BYTE b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

std::string DataText(const RegFileValue& v) {
  const auto& d = v.data;
  // Takes bytes from `from` up to the first zero or the end, so a string stored without its
  // terminator still shows.
  auto text = [&](size_t from) {
    std::string s;
    for (size_t i = from; i < d.size() && d[i] != 0; ++i) s += static_cast<char>(d[i]);
    return s;
  };
  switch (v.type) {
    case REG_SZ:
    case REG_EXPAND_SZ:
      return text(0);
    case REG_MULTI_SZ: {
      std::string out;
      // Each part ends at a zero, and the loop stops at an empty part or the end; bytes
      // 'a',0,'b',0,0 show as "a\0b", with the separator written as two characters.
      for (size_t i = 0; i < d.size() && d[i] != 0;) {
        std::string part = text(i);
        if (!out.empty() || i > 0) out += "\\0";
        out += part;
        i += part.size() + 1;
      }
      return out;
    }
    case REG_DWORD:
      if (d.size() == 4) {
        char buf[16];
        // Little-endian: bytes 2a,00,00,00 give 0x2a. The top byte is widened to DWORD before its
        // shift, so the shift is not done in signed int.
        DWORD n = d[0] | (d[1] << 8) | (d[2] << 16) | (static_cast<DWORD>(d[3]) << 24);
        std::snprintf(buf, sizeof buf, "0x%x", n);
        return buf;
      }
      // A REG_DWORD whose data is not exactly four bytes is shown as plain hex.
      return Hex(d);
    case REG_QWORD:
      if (d.size() == 8) {
        unsigned long long n = 0;
        // Built from the last byte down, so the first byte ends up lowest (little-endian).
        for (int i = 7; i >= 0; --i) n = (n << 8) | d[static_cast<size_t>(i)];
        char buf[24];
        std::snprintf(buf, sizeof buf, "0x%llx", n);
        return buf;
      }
      return Hex(d);
    default:
      return Hex(d);
  }
}

void ShowValue(std::ostream& out, const RegFileValue& v) {
  // The empty name shows as (Default); each field is separated by four spaces.
  out << "    " << (v.name.empty() ? "(Default)" : v.name) << "    " << TypeName(v.type) << "    "
      << DataText(v) << "\n";
}

// ---- questions ------------------------------------------------------------------------------

// Asks until the answer starts with Y or N; the end of the input counts as No. The question
// carries its own spacing before "(Yes/No)?", as the messages differ there.
bool Confirm(const std::string& question, std::istream& in, std::ostream& out) {
  while (true) {
    // Flushed so the question shows before the read blocks.
    out << question << "(Yes/No)? " << std::flush;
    std::string line;
    if (!std::getline(in, line)) {
      // Ends the prompt line that no answer completed.
      out << "\n";
      return false;
    }
    // Leading blanks and a carriage return are skipped; a blank line, or an answer starting with
    // anything but y or n, asks again.
    size_t at = line.find_first_not_of(" \t\r");
    if (at == std::string::npos) continue;
    char c = line[at];
    if (c == 'y' || c == 'Y') return true;
    if (c == 'n' || c == 'N') return false;
  }
}

// ---- command line ---------------------------------------------------------------------------

struct Options {
  std::string command;  // upper case: QUERY, ADD ...
  std::vector<std::string> positional;
  // Options that take the following word; each may appear once.
  std::optional<std::string> v, t, d;
  bool ve = false, va = false, s = false, f = false, y = false, help = false;
};

// The usage hint names the command, or plain REG when no command is known.
Failure Syntax(const std::string& command) {
  return Failure{"Invalid syntax.", command.empty() ? "REG" : "REG " + command};
}

Options ParseOptions(const std::vector<std::string>& args) {
  Options o;
  if (args.empty()) throw Syntax("");
  o.command = Upper(args[0]);
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A word counts as an option only when it starts with / or - and has at least one more
    // character, and the rest is lower-cased, so /V and -v match; a lone "/" or "-" stays
    // positional.
    std::string opt = a.size() >= 2 && (a[0] == '/' || a[0] == '-') ? Lower(a.substr(1)) : "";
    auto next = [&](std::optional<std::string>* slot) {
      // Repeating an option, or giving it as the last word with no value after it, is a syntax
      // error.
      if (*slot || i + 1 >= args.size()) throw Syntax(o.command);
      *slot = args[++i];
    };
    auto flag = [&](bool* slot) {
      if (*slot) throw Syntax(o.command);
      *slot = true;
    };
    if (opt == "v") next(&o.v);
    else if (opt == "t") next(&o.t);
    else if (opt == "d") next(&o.d);
    else if (opt == "ve") flag(&o.ve);
    else if (opt == "va") flag(&o.va);
    else if (opt == "s") flag(&o.s);
    else if (opt == "f") flag(&o.f);
    else if (opt == "y") flag(&o.y);
    else if (opt == "?") flag(&o.help);
    else o.positional.push_back(a);  // key names, file paths (which may start with '/')
  }
  return o;
}

// Requires exactly this many positional words, then parses the first as the key; an unknown root
// gives "Invalid key name." with the command's usage hint.
KeyName Key1(const Options& o, size_t positionals) {
  if (o.positional.size() != positionals) throw Syntax(o.command);
  KeyName key;
  if (!ParseKeyName(o.positional[0], &key)) throw Failure{"Invalid key name.", "REG " + o.command};
  return key;
}

// ---- query ----------------------------------------------------------------------------------

int QueryValue(const KeyName& name, HKEY h, const std::string& valueName, std::ostream& out) {
  std::optional<RegFileValue> v = ReadValue(h, valueName);
  // A missing default value is not an error and prints as "(value not set)"; only a missing named
  // value fails.
  if (!v && !valueName.empty()) throw Failure{kNotFound, {}};
  out << "\n" << name.Full() << "\n";
  if (v) ShowValue(out, *v);
  else out << "    (Default)    REG_SZ    (value not set)\n";
  out << "\n";
  return 0;
}

// /s with /v or /ve: every key of the tree that holds the value.
void SearchTree(const std::string& full, HKEY h, const std::string& valueName, std::ostream& out,
                int* matches) {
  // The key itself is checked before its children; each child is opened read-only and closed when
  // its loop iteration ends.
  if (std::optional<RegFileValue> v = ReadValue(h, valueName)) {
    out << full << "\n";
    ShowValue(out, *v);
    out << "\n";
    ++*matches;
  }
  for (const std::string& sub : Subkeys(h)) {
    Key child;
    Check(RegOpenKeyEx(h, sub.c_str(), 0, KEY_READ, child.out()));
    SearchTree(full + "\\" + sub, child.get(), valueName, out, matches);
  }
}

// Depth-first: a key's name, its values and a blank line come before each child, in enumeration
// order.
void ListTree(const std::string& full, HKEY h, std::ostream& out) {
  out << full << "\n";
  for (const RegFileValue& v : Values(h)) ShowValue(out, v);
  out << "\n";
  for (const std::string& sub : Subkeys(h)) {
    Key child;
    Check(RegOpenKeyEx(h, sub.c_str(), 0, KEY_READ, child.out()));
    ListTree(full + "\\" + sub, child.get(), out);
  }
}

int Query(const Options& o, std::ostream& out) {
  KeyName name = Key1(o, 1);
  // Rejects options that belong to other commands, and /v together with /ve.
  if (o.t || o.d || o.va || o.f || o.y || (o.v && o.ve)) throw Syntax(o.command);
  Key h;
  Check(RegOpenKeyEx(name.root, name.sub.c_str(), 0, KEY_READ, h.out()));
  if (o.s) {
    out << "\n";
    // /s alone lists the whole tree.
    if (!o.v && !o.ve) {
      ListTree(name.Full(), h.get(), out);
      return 0;
    }
    int matches = 0;
    SearchTree(name.Full(), h.get(), o.v ? *o.v : "", out, &matches);
    // A search that finds nothing fails instead of printing an empty result.
    if (matches == 0) throw Failure{kNotFound, {}};
    out << "End of search: " << matches << " match(es) found.\n";
    return 0;
  }
  if (o.v || o.ve) return QueryValue(name, h.get(), o.v ? *o.v : "", out);
  // Without /s or a value option, the values appear under the key's name only when there are any,
  // followed by each direct child's full name, one per line, with no recursion.
  out << "\n";
  std::vector<RegFileValue> values = Values(h.get());
  if (!values.empty()) {
    out << name.Full() << "\n";
    for (const RegFileValue& v : values) ShowValue(out, v);
    out << "\n";
  }
  for (const std::string& sub : Subkeys(h.get())) out << name.Full() << "\\" << sub << "\n";
  return 0;
}

// ---- add ------------------------------------------------------------------------------------

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long* n) {
  std::string s = text;
  int base = 10;
  // "0x" or "0X" followed by at least one digit switches to hex; a bare "0x" stays decimal and
  // fails at the 'x'. Signs and spaces are refused.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s = s.substr(2);
  }
  if (s.empty()) return false;
  unsigned long long v = 0;
  for (char c : s) {
    int d = (c >= '0' && c <= '9') ? c - '0'
            : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10
            : (base == 16 && c >= 'A' && c <= 'F') ? c - 'A' + 10
                                                   : -1;
    if (d < 0) return false;
    // Checks before multiplying that v*base+d cannot pass max. With max 0xFFFFFFFF in base 10 and
    // v=429496729, the digit 5 passes, since (4294967295-5)/10 = 429496729, while 6 fails, since
    // that quotient is 429496728.
    if (v > (max - static_cast<unsigned>(d)) / static_cast<unsigned>(base)) return false;
    v = v * static_cast<unsigned>(base) + static_cast<unsigned>(d);
  }
  *n = v;
  return true;
}

// The bytes /t and /d describe.
RegFileValue MakeValue(const Options& o) {
  RegFileValue v;
  v.name = o.v ? *o.v : "";
  // The type defaults to REG_SZ and the data to empty, so "add KEY /v N" stores a single zero
  // byte.
  std::string type = o.t ? Upper(*o.t) : "REG_SZ";
  std::string data = o.d ? *o.d : "";
  if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
    v.type = type == "REG_SZ" ? REG_SZ : REG_EXPAND_SZ;
    v.data.assign(data.begin(), data.end());
    v.data.push_back(0);
  } else if (type == "REG_MULTI_SZ") {
    v.type = REG_MULTI_SZ;
    // The split is on the two-character text \0, not on a NUL byte. Empty parts add nothing, so
    // "a\0\0b" stores a,0,b,0 and then the closing zero pushed after the loop; empty data gives
    // one zero.
    for (size_t start = 0;;) {
      size_t sep = data.find("\\0", start);
      std::string part = data.substr(start, sep == std::string::npos ? sep : sep - start);
      v.data.insert(v.data.end(), part.begin(), part.end());
      if (!part.empty()) v.data.push_back(0);
      if (sep == std::string::npos) break;
      start = sep + 2;
    }
    v.data.push_back(0);
  } else if (type == "REG_DWORD" || type == "REG_QWORD") {
    bool qword = type == "REG_QWORD";
    unsigned long long n = 0;
    if (!ParseNumber(data, qword ? ~0ULL : 0xFFFFFFFFULL, &n))
      throw Failure{"Invalid syntax. Specify valid numeric value for '/d'.", {}};
    v.type = qword ? REG_QWORD : REG_DWORD;
    // Written low byte first: 0x2A as a REG_DWORD becomes 2a,00,00,00.
    for (int i = 0; i < (qword ? 8 : 4); ++i) v.data.push_back(static_cast<BYTE>(n >> (8 * i)));
  } else if (type == "REG_BINARY" || type == "REG_NONE") {
    v.type = type == "REG_BINARY" ? REG_BINARY : REG_NONE;
    // Two hex digits per byte, so an odd count is refused; each pair is parsed as "0x.." with a
    // limit of 0xFF, so "00ff10" becomes 00,ff,10.
    if (data.size() % 2 != 0) throw Failure{"Invalid syntax. Specify valid hex value for '/d'.", {}};
    for (size_t i = 0; i < data.size(); i += 2) {
      unsigned long long b = 0;
      if (!ParseNumber("0x" + data.substr(i, 2), 0xFF, &b))
        throw Failure{"Invalid syntax. Specify valid hex value for '/d'.", {}};
      v.data.push_back(static_cast<BYTE>(b));
    }
  } else {
    throw Syntax(o.command);
  }
  return v;
}

int Add(const Options& o, std::istream& in, std::ostream& out) {
  KeyName name = Key1(o, 1);
  // /s, /va and /y mean nothing for ADD.
  if (o.s || o.va || o.y || (o.v && o.ve)) throw Syntax(o.command);
  // With none of these options only the key is created, or opened if it exists, and no value is
  // written.
  bool setsValue = o.v || o.ve || o.t || o.d;
  std::optional<RegFileValue> value;
  if (setsValue) value = MakeValue(o);  // bad data fails before anything changes
  Key h;
  Check(RegCreateKeyEx(name.root, name.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                       KEY_ALL_ACCESS, nullptr, h.out(), nullptr));
  if (value) {
    // Asks only when /f is absent and the value already exists; a No, or end of input, ends with
    // exit code 1 and the old value in place.
    if (!o.f && ReadValue(h.get(), value->name)) {
      std::string shown = value->name.empty() ? "(Default)" : value->name;
      if (!Confirm("Value " + shown + " exists, overwrite", in, out)) {
        out << kCanceled << "\n";
        return 1;
      }
    }
    Check(RegSetValueEx(h.get(), value->name.c_str(), 0, value->type, value->data.data(),
                        static_cast<DWORD>(value->data.size())));
  }
  out << kDone << "\n";
  return 0;
}

// ---- delete ---------------------------------------------------------------------------------

// Deletes `sub` below `parent` with everything under it, children first.
void DeleteTree(HKEY parent, const std::string& sub) {
  {
    Key h;
    Check(RegOpenKeyEx(parent, sub.c_str(), 0, KEY_ALL_ACCESS, h.out()));
    for (const std::string& child : Subkeys(h.get())) DeleteTree(h.get(), child);
  }
  Check(RegDeleteKey(parent, sub.c_str()));
}

int Delete(const Options& o, std::istream& in, std::ostream& out) {
  KeyName name = Key1(o, 1);
  // At most one of /v, /ve and /va; the bools count as 0 or 1 in the sum.
  if (o.s || o.t || o.d || o.y || (o.v ? 1 : 0) + o.ve + o.va > 1) throw Syntax(o.command);
  Key h;
  Check(RegOpenKeyEx(name.root, name.sub.c_str(), 0, KEY_ALL_ACCESS, h.out()));
  if (o.v || o.ve) {
    std::string valueName = o.v ? *o.v : "";
    // A missing value fails before any question is asked.
    if (!ReadValue(h.get(), valueName)) throw Failure{kNotFound, {}};
    std::string shown = valueName.empty() ? "(Default)" : valueName;
    if (!o.f && !Confirm("Delete the registry value " + shown + " ", in, out)) {
      out << kCanceled << "\n";
      return 1;
    }
    Check(RegDeleteValue(h.get(), valueName.c_str()));
  } else if (o.va) {
    if (!o.f && !Confirm("Delete all values under the registry key " + name.Full() + " ", in, out)) {
      out << kCanceled << "\n";
      return 1;
    }
    // The values are listed in full before the first delete, so removing them does not shift an
    // index that is still being enumerated.
    for (const RegFileValue& v : Values(h.get())) Check(RegDeleteValue(h.get(), v.name.c_str()));
  } else {
    // A bare root is never deleted, even with /f.
    if (name.sub.empty()) throw Failure{"Invalid key name.", "REG DELETE"};
    if (!o.f && !Confirm("Permanently delete the registry key " + name.Full() + " ", in, out)) {
      out << kCanceled << "\n";
      return 1;
    }
    DeleteTree(name.root, name.sub);
  }
  out << kDone << "\n";
  return 0;
}

// ---- export and import ----------------------------------------------------------------------

void Collect(const std::string& full, HKEY h, std::vector<RegFileKey>* keys) {
  keys->push_back(RegFileKey{full, false, Values(h)});
  for (const std::string& sub : Subkeys(h)) {
    Key child;
    Check(RegOpenKeyEx(h, sub.c_str(), 0, KEY_READ, child.out()));
    Collect(full + "\\" + sub, child.get(), keys);
  }
}

int Export(const Options& o, std::istream& in, std::ostream& out) {
  KeyName name = Key1(o, 2);
  if (o.v || o.ve || o.va || o.s || o.t || o.d || o.f) throw Syntax(o.command);
  const std::string& file = o.positional[1];
  std::vector<RegFileKey> keys;
  {
    Key h;
    // The whole tree is read, and its handles closed, before the file is touched, so a read
    // failure leaves an existing file as it was.
    Check(RegOpenKeyEx(name.root, name.sub.c_str(), 0, KEY_READ, h.out()));
    Collect(name.Full(), h.get(), &keys);
  }
  std::error_code ec;
  // exists() is given an error_code, so a path it cannot check counts as absent instead of
  // throwing; /y skips the question.
  if (!o.y && std::filesystem::exists(file, ec) &&
      !Confirm("File " + file + " already exists. Overwrite ", in, out)) {
    out << kCanceled << "\n";
    return 1;
  }
  std::string text = FormatRegFile(keys);
  std::ofstream f(file, std::ios::binary | std::ios::trunc);
  f << text;
  // Closing flushes the stream, so a failed open, write or flush all show in the state tested
  // next.
  f.close();
  if (!f) throw Failure{"Unable to write to the file. There may be a disk or file system error.", {}};
  out << kDone << "\n";
  return 0;
}

int Import(const Options& o, std::ostream& out) {
  if (o.positional.size() != 1 || o.v || o.ve || o.va || o.s || o.t || o.d || o.f || o.y)
    throw Syntax(o.command);
  const std::string& file = o.positional[0];
  std::ifstream f(file, std::ios::binary);
  if (!f) throw Failure{"Error opening the file. There may be a disk or file system error.", {}};
  // Read in binary, so byte-order marks and CR LF line ends reach the parser unchanged.
  std::string text((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::vector<RegFileKey> keys;
  std::string why;
  // The whole file is read and checked before the first change.
  if (!ParseRegFile(text, &keys, &why))
    throw Failure{"The file is not a valid registry script (" + why + ").", {}};
  std::vector<KeyName> names;
  // Every key name is checked before any change as well, so a bad name leaves the registry as it
  // was; a removal of a bare root, such as "[-HKEY_CURRENT_USER]", is refused.
  for (const RegFileKey& k : keys) {
    KeyName n;
    if (!ParseKeyName(k.path, &n) || (k.remove && n.sub.empty()))
      throw Failure{"Invalid key name in the file: " + k.path, {}};
    names.push_back(n);
  }
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyName& n = names[i];
    // Removing a key that is already absent is skipped; any other open failure throws.
    if (keys[i].remove) {
      Key probe;
      LONG e = RegOpenKeyEx(n.root, n.sub.c_str(), 0, KEY_READ, probe.out());
      if (e == ERROR_FILE_NOT_FOUND) continue;
      Check(e);
      DeleteTree(n.root, n.sub);
      continue;
    }
    // Keys are created as needed and their values applied in file order; a "-" value that is
    // already absent is not an error.
    Key h;
    Check(RegCreateKeyEx(n.root, n.sub.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                         KEY_ALL_ACCESS, nullptr, h.out(), nullptr));
    for (const RegFileValue& v : keys[i].values) {
      if (v.remove) {
        LONG e = RegDeleteValue(h.get(), v.name.c_str());
        if (e != ERROR_FILE_NOT_FOUND) Check(e);
      } else {
        Check(RegSetValueEx(h.get(), v.name.c_str(), 0, v.type, v.data.data(),
                            static_cast<DWORD>(v.data.size())));
      }
    }
  }
  out << kDone << "\n";
  return 0;
}

// Usage goes to out, not err, and the KeyName line follows every text.
void Usage(const std::string& command, std::ostream& out) {
  if (command == "QUERY") {
    out << "REG QUERY KeyName [/v ValueName | /ve] [/s]\n";
  } else if (command == "ADD") {
    out << "REG ADD KeyName [/v ValueName | /ve] [/t Type] [/d Data] [/f]\n"
           "  Type: REG_SZ | REG_EXPAND_SZ | REG_MULTI_SZ | REG_DWORD | REG_QWORD | "
           "REG_BINARY | REG_NONE\n";
  } else if (command == "DELETE") {
    out << "REG DELETE KeyName [/v ValueName | /ve | /va] [/f]\n";
  } else if (command == "EXPORT") {
    out << "REG EXPORT KeyName FileName [/y]\n";
  } else if (command == "IMPORT") {
    out << "REG IMPORT FileName\n";
  } else {
    out << "REG Operation [Parameter List]\n"
           "  Operation: QUERY | ADD | DELETE | EXPORT | IMPORT\n";
  }
  out << "  KeyName: ROOTKEY\\SubKey, ROOTKEY one of HKLM | HKCU | HKCR\n";
}

}  // namespace

int RunReg(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
           std::ostream& err) {
  std::string command;
  try {
    // Only the exact word "/?" gives the general usage here; "-?" as the first word becomes the
    // command word and ends in a syntax error.
    if (!args.empty() && args[0] == "/?") {
      Usage("", out);
      return 0;
    }
    Options o = ParseOptions(args);
    command = o.command;
    if (o.help) {
      Usage(o.command, out);
      return 0;
    }
    if (o.command == "QUERY") return Query(o, out);
    if (o.command == "ADD") return Add(o, in, out);
    if (o.command == "DELETE") return Delete(o, in, out);
    if (o.command == "EXPORT") return Export(o, in, out);
    if (o.command == "IMPORT") return Import(o, out);
    // An unknown command word gets the general hint "REG /?".
    throw Syntax("");
  } catch (const Failure& f) {
    // out is flushed first, so anything a command printed before failing comes before the error
    // when both streams reach one terminal.
    out << std::flush;
    err << "ERROR: " << f.text << "\n";
    if (!f.usage.empty()) err << "Type \"" << f.usage << " /?\" for usage.\n";
    return 1;
  }
}

}  // namespace rv::regtool
