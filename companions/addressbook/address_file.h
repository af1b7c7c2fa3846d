// The address book file: reading, writing and the text form the editor shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace addressbook {

// Codes run from 1 to kMaxCode; a keypad code longer than four digits is not a speed dial.
inline constexpr int kMaxCode = 9999;

enum class LoadResult { kOk, kMissing, kDamaged, kUnreadable };

// Parses the text of a file (or of the editor). Entries come back in code order; element 0 is
// code 1, codes with nothing stored are empty strings. On failure `*entries` is left empty and
// `*error` names the line that is wrong.
bool Parse(std::string_view text, std::vector<std::string>* entries, std::string* error);
// The text of `entries`: the header comment, then one line per non-empty entry.
std::string Format(const std::vector<std::string>& entries);

// A file name the control accepts: a plain name, no folders, no "." or "..", no control
// characters.
bool IsPlainFileName(std::string_view name);

// Reads `path`. A missing file is an empty book (kMissing); a file that cannot be read or does
// not parse gives an empty list and kUnreadable / kDamaged.
LoadResult Load(const std::string& path, std::vector<std::string>* entries, std::string* error);
// Writes `entries` to `path` through a temporary file in the same folder that replaces the
// old file only once it is complete; the folder is created when missing. False on any failure,
// and the old file is then as it was.
bool Save(const std::string& path, const std::vector<std::string>& entries);

}  // namespace addressbook
