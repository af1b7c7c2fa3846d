// The address book file format.
//
// A plain text file, one speed-dial entry per line:
//
//   # Address book
//   1=+441234567890
//   2=alice.smith
//   12=004930123456
//
// Each entry line is the code (decimal, 1 to 9999, no sign, no leading blanks), "=", and the
// text dialled for that code: a telephone number or a Skype name, taken exactly as written up to
// the end of the line (a trailing carriage return is dropped). Lines that are empty or start
// with "#" are comments. Codes may come in any order but only once each; codes that are not
// listed have no entry. Anything else (a line without "=", a bad or repeated code, a NUL byte)
// makes the whole file damaged: the control then offers no entries and leaves the file alone
// until the user saves from the editor.
#include "companions/addressbook/address_file.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <system_error>

namespace addressbook {

namespace {

// The code of an entry line, 0 when it is not a valid one.
int ParseCode(std::string_view digits) {
  if (digits.empty() || digits.size() > 4) return 0;
  int code = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return 0;
    code = code * 10 + (c - '0');
  }
  return code;
}

}  // namespace

bool Parse(std::string_view text, std::vector<std::string>* entries, std::string* error) {
  entries->clear();
  std::vector<std::string> result;
  std::vector<bool> seen;
  int lineNo = 0;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(lineNo) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    ++lineNo;
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.find('\0') != std::string_view::npos) return fail("holds a NUL character");
    if (line.empty() || line.front() == '#') continue;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return fail("no \"=\" after the code");
    const int code = ParseCode(line.substr(0, eq));
    if (code < 1 || code > kMaxCode) return fail("the code is not a number from 1 to 9999");
    if (static_cast<std::size_t>(code) > result.size()) {
      result.resize(code);
      seen.resize(code, false);
    }
    if (seen[code - 1]) return fail("code " + std::to_string(code) + " is given twice");
    seen[code - 1] = true;
    result[code - 1] = std::string(line.substr(eq + 1));
  }
  // Trailing codes without text add nothing to the book.
  while (!result.empty() && result.back().empty()) result.pop_back();
  *entries = std::move(result);
  error->clear();
  return true;
}

std::string Format(const std::vector<std::string>& entries) {
  std::string text = "# Address book: one entry a line, <code>=<number or Skype name>\n";
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].empty()) continue;
    text += std::to_string(i + 1) + "=" + entries[i] + "\n";
  }
  return text;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
  for (char c : name) {
    if (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20) return false;
  }
  return true;
}

LoadResult Load(const std::string& path, std::vector<std::string>* entries, std::string* error) {
  entries->clear();
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  if (status.type() == std::filesystem::file_type::not_found) {
    error->clear();
    return LoadResult::kMissing;
  }
  std::ifstream in(path, std::ios::binary);
  if (ec || !std::filesystem::is_regular_file(status) || !in) {
    *error = "the file cannot be read";
    return LoadResult::kUnreadable;
  }
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) {
    *error = "the file cannot be read";
    return LoadResult::kUnreadable;
  }
  return Parse(text.str(), entries, error) ? LoadResult::kOk : LoadResult::kDamaged;
}

bool Save(const std::string& path, const std::vector<std::string>& entries) {
  const std::filesystem::path target(path);
  std::error_code ec;
  std::filesystem::create_directories(target.parent_path(), ec);
  if (ec) return false;
  std::filesystem::path temp = target;
  temp += ".new";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::string text = Format(entries);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out) {
      std::filesystem::remove(temp, ec);
      return false;
    }
  }
  std::filesystem::rename(temp, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temp, ignored);
    return false;
  }
  return true;
}

}  // namespace addressbook
