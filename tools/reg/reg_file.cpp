/*
 * Writes and reads registry scripts. FormatRegFile writes the version header, then for each key a
 * bracketed path and one FormatRegValue line per value; ParseRegFile does the reverse. Parsing
 * first handles the encoding: UTF-16LE after its mark is converted, a UTF-8 mark is dropped, and
 * other text is used as it is. It then joins backslash-continued value lines into logical lines
 * that keep their first physical line number. Finally it reads the header, key lines and value
 * lines in order, and any error clears the keys and sets "line N: reason".
 */
#include "tools/reg/reg_file.h"

#include <cstdio>

namespace rv::regtool {

namespace {

// Type numbers as written in the data. Any other type is written and read only in the generic
// hex(T): form.
constexpr DWORD kRegSz = 1;
constexpr DWORD kRegBinary = 3;
constexpr DWORD kRegDword = 4;
constexpr size_t kLineWidth = 80;  // hex data wraps to stay within this width

// Escapes only the backslash and the double quote, which are the two escapes ReadQuoted undoes.
std::string Quote(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// A REG_SZ that a quoted string can carry exactly: text, one terminating zero, no line break.
bool IsPlainString(const std::vector<BYTE>& data) {
  // Data failing this test cannot come back unchanged from a quoted string. An empty value, a
  // missing final zero or an inner zero sends a REG_SZ to "hex(1):" instead.
  if (data.empty() || data.back() != 0) return false;
  for (size_t i = 0; i + 1 < data.size(); ++i) {
    if (data[i] == 0 || data[i] == '\r' || data[i] == '\n') return false;
  }
  return true;
}

// UTF-16LE (after its byte-order mark) to UTF-8.
std::string FromUtf16(std::string_view bytes) {
  std::string out;
  // An odd trailing byte is dropped.
  size_t n = bytes.size() / 2;
  auto unit = [&](size_t i) {
    return static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i])) |
           (static_cast<unsigned>(static_cast<unsigned char>(bytes[2 * i + 1])) << 8);
  };
  for (size_t i = 0; i < n; ++i) {
    unsigned cp = unit(i);
    // A high surrogate followed by a low one combines into one code point: D83D DE00 gives
    // 0x1F600. A lone surrogate of either kind becomes U+FFFD.
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && unit(i + 1) >= 0xDC00 &&
        unit(i + 1) <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (unit(i + 1) - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    // Encodes in 1, 2, 3 or 4 bytes by range. For example, 0xE9 becomes C3 A9.
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Spaces and tabs go from both ends, but a carriage return only from the end, which strips the CR
// of a CRLF line.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

// Reads a quoted string at the start of `s` (which begins with the opening quote), undoing the
// \\ and \" escapes; `s` is left after the closing quote.
bool ReadQuoted(std::string_view* s, std::string* out) {
  out->clear();
  // Starting at index 1 skips the opening quote.
  size_t i = 1;
  while (i < s->size()) {
    char c = (*s)[i];
    if (c == '"') {
      s->remove_prefix(i + 1);
      return true;
    }
    if (c == '\\') {
      if (i + 1 >= s->size()) return false;
      char next = (*s)[i + 1];
      // Any other character after a backslash, or a backslash at the very end, makes the string
      // invalid.
      if (next != '\\' && next != '"') return false;
      *out += next;
      i += 2;
      continue;
    }
    *out += c;
    ++i;
  }
  return false;  // no closing quote
}

// Accepts comma-separated tokens of one or two hex digits, with blanks around them, so "0a, ff,1"
// gives 0A FF 01. Empty input is an empty value and one trailing comma is allowed. An empty token
// between commas, three digits or a non-hex character fails.
bool ReadHexBytes(std::string_view s, std::vector<BYTE>* out) {
  out->clear();
  s = Trim(s);
  if (s.empty()) return true;
  while (true) {
    size_t comma = s.find(',');
    std::string_view tok = Trim(s.substr(0, comma));
    if (tok.empty() && comma == std::string_view::npos) return true;  // a trailing comma
    if (tok.empty() || tok.size() > 2) return false;
    int v = 0;
    for (char c : tok) {
      int d = HexDigit(c);
      if (d < 0) return false;
      v = v * 16 + d;
    }
    out->push_back(static_cast<BYTE>(v));
    if (comma == std::string_view::npos) return true;
    s.remove_prefix(comma + 1);
  }
}

// The form of the text picks the type. "-" marks removal, a quoted string is REG_SZ stored with
// its terminating zero, "dword:" takes one to eight hex digits, "hex:" is binary, and "hex(T):"
// gives type T. Anything else fails.
bool ParseValueData(std::string_view s, RegFileValue* v) {
  s = Trim(s);
  if (s == "-") {
    v->remove = true;
    return true;
  }
  if (!s.empty() && s.front() == '"') {
    std::string text;
    // Only blanks may follow the closing quote.
    if (!ReadQuoted(&s, &text) || !Trim(s).empty()) return false;
    v->type = kRegSz;
    v->data.assign(text.begin(), text.end());
    v->data.push_back(0);
    return true;
  }
  if (s.substr(0, 6) == "dword:") {
    std::string_view digits = s.substr(6);
    if (digits.empty() || digits.size() > 8) return false;
    DWORD n = 0;
    for (char c : digits) {
      int d = HexDigit(c);
      if (d < 0) return false;
      n = n * 16 + static_cast<DWORD>(d);
    }
    v->type = kRegDword;
    // Stored least significant byte first, so dword:00000102 becomes 02 01 00 00.
    v->data = {static_cast<BYTE>(n), static_cast<BYTE>(n >> 8), static_cast<BYTE>(n >> 16),
               static_cast<BYTE>(n >> 24)};
    return true;
  }
  if (s.substr(0, 4) == "hex:") {
    v->type = kRegBinary;
    return ReadHexBytes(s.substr(4), &v->data);
  }
  if (s.substr(0, 4) == "hex(") {
    size_t close = s.find("):");
    // The type needs one to eight hex digits, which start at index 4. So ") :" must be found
    // between index 5 and index 12.
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    DWORD type = 0;
    for (char c : s.substr(4, close - 4)) {
      int d = HexDigit(c);
      if (d < 0) return false;
      type = type * 16 + static_cast<DWORD>(d);
    }
    v->type = type;
    return ReadHexBytes(s.substr(close + 2), &v->data);
  }
  return false;
}

}  // namespace

// An empty name is written as "@". The forms are tried in this order: removal, a plain REG_SZ as a
// quoted string, a four-byte REG_DWORD as "dword:" with eight digits, and anything else as hex. A
// REG_DWORD of any other length is therefore written as "hex(4):".
std::string FormatRegValue(const RegFileValue& value) {
  std::string line = value.name.empty() ? "@" : Quote(value.name);
  line += '=';
  if (value.remove) return line + '-';
  if (value.type == kRegSz && IsPlainString(value.data)) {
    // size() - 1 leaves out the terminating zero, which ParseValueData adds back.
    return line + Quote(std::string_view(reinterpret_cast<const char*>(value.data.data()),
                                         value.data.size() - 1));
  }
  char buf[32];
  if (value.type == kRegDword && value.data.size() == 4) {
    DWORD n = value.data[0] | (value.data[1] << 8) | (value.data[2] << 16) |
              (static_cast<DWORD>(value.data[3]) << 24);
    std::snprintf(buf, sizeof buf, "dword:%08x", n);
    return line + buf;
  }
  if (value.type == kRegBinary) {
    line += "hex:";
  } else {
    std::snprintf(buf, sizeof buf, "hex(%x):", value.type);
    line += buf;
  }
  std::string out;
  for (size_t i = 0; i < value.data.size(); ++i) {
    bool last = i + 1 == value.data.size();
    // Every byte except the last carries its comma, so a line can break only right after one.
    std::snprintf(buf, sizeof buf, last ? "%02x" : "%02x,", value.data[i]);
    // Break after a comma, leaving room for the continuation backslash.
    if (line.size() + 3 + (last ? 0 : 1) > kLineWidth && line.back() == ',') {
      out += line + "\\\r\n";
      line = "  ";
    }
    line += buf;
  }
  return out + line;
}

// Every line ends in CRLF, and a blank line follows each key.
std::string FormatRegFile(const std::vector<RegFileKey>& keys) {
  std::string out = "Windows Registry Editor Version 5.00\r\n\r\n";
  for (const RegFileKey& key : keys) {
    out += (key.remove ? "[-" : "[") + key.path + "]\r\n";
    for (const RegFileValue& v : key.values) out += FormatRegValue(v) + "\r\n";
    out += "\r\n";
  }
  return out;
}

bool ParseRegFile(std::string_view raw, std::vector<RegFileKey>* keys, std::string* error) {
  keys->clear();
  std::string text;
  // FF FE at the start marks UTF-16LE, which is converted to UTF-8.
  if (raw.size() >= 2 && static_cast<unsigned char>(raw[0]) == 0xFF &&
      static_cast<unsigned char>(raw[1]) == 0xFE) {
    text = FromUtf16(raw.substr(2));
  } else if (raw.substr(0, 3) == "\xEF\xBB\xBF") {
    text = raw.substr(3);
  } else {
    text = raw;
  }

  // Logical lines, with the number of the physical line each starts on. A value line ending
  // in a backslash continues on the next, indented line (wrapped hex data).
  std::vector<std::pair<size_t, std::string>> lines;
  {
    std::string pending;
    size_t pendingLine = 0, number = 0, start = 0;
    // Using "<=" still visits a last line with no newline after it.
    while (start <= text.size()) {
      size_t end = text.find('\n', start);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + start, end - start);
      start = end + 1;
      ++number;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      // A continuation line is trimmed, so the two-space indent of wrapped hex does not end up in
      // the data.
      if (pending.empty()) pendingLine = number;
      else line = Trim(line);
      std::string_view t = Trim(line);
      // Only logical lines that begin with a quote or "@" continue. A key or comment line ending
      // in a backslash stays one line.
      char first = pending.empty() ? (t.empty() ? ' ' : t.front()) : pending.front();
      if (!t.empty() && t.back() == '\\' && (first == '"' || first == '@')) {
        // The backslash is dropped, and pendingLine keeps the first physical line's number for
        // error messages.
        pending += t.substr(0, t.size() - 1);
        continue;
      }
      lines.emplace_back(pendingLine, pending + std::string(line));
      pending.clear();
    }
    // A file that ends in the middle of a continuation still yields the collected text as a last
    // line.
    if (!pending.empty()) lines.emplace_back(pendingLine, pending);
  }

  // Every error path goes through here, so the caller is never left with keys from a half-read
  // file.
  auto fail = [&](size_t line, const char* why) {
    *error = "line " + std::to_string(line) + ": " + why;
    keys->clear();
    return false;
  };

  bool headerSeen = false;
  for (const auto& [number, full] : lines) {
    std::string_view line = Trim(full);
    // Blank lines and lines starting with ";" are skipped anywhere, including before the header.
    if (line.empty() || line.front() == ';') continue;
    if (!headerSeen) {
      if (line != "Windows Registry Editor Version 5.00" && line != "REGEDIT4")
        return fail(number, "not a registry script");
      headerSeen = true;
      continue;
    }
    if (line.front() == '[') {
      if (line.back() != ']') return fail(number, "unterminated key name");
      std::string_view path = line.substr(1, line.size() - 2);
      RegFileKey key;
      // A leading "-" inside the brackets marks the key for removal: "[-A\B]" gives path "A\B"
      // with remove set.
      if (!path.empty() && path.front() == '-') {
        key.remove = true;
        path.remove_prefix(1);
      }
      if (path.empty()) return fail(number, "empty key name");
      key.path = std::string(path);
      keys->push_back(std::move(key));
      continue;
    }
    if (line.front() != '"' && line.front() != '@') return fail(number, "unrecognised line");
    // A value needs a key line before it, and that key must not be a removal.
    if (keys->empty() || keys->back().remove) return fail(number, "value outside a key");
    RegFileValue value;
    std::string_view rest = line;
    if (rest.front() == '@') {
      rest.remove_prefix(1);
    } else if (!ReadQuoted(&rest, &value.name)) {
      return fail(number, "bad value name");
    }
    rest = Trim(rest);
    if (rest.empty() || rest.front() != '=') return fail(number, "missing '='");
    rest.remove_prefix(1);
    if (!ParseValueData(rest, &value)) return fail(number, "bad value data");
    keys->back().values.push_back(std::move(value));
  }
  if (!headerSeen) return fail(1, "not a registry script");
  return true;
}

}  // namespace rv::regtool
