/*
 * Reads and updates the tuning mask, kept as decimal text in the registry. GetTuningLong reads the
 * text with "0" as default and parses it strictly; a parse failure is shown in a box and answered
 * with 1. IncrPassStep ORs a bit into that value and writes it back as text, or writes "0" for a
 * bit of 0.
 */
#include "tuning/shared/mdRegTuningResult.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/window/msgbox.h"
#include "tuning/shared/mdRegistry.h"

namespace tuning {
namespace {

// The text as a whole number: blanks around it are allowed, anything else is not a number.
long ToLong(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  const std::size_t last = text.find_last_not_of(" \t");
  if (first == std::string::npos) throw std::runtime_error("Type mismatch");
  const std::string digits = text.substr(first, last - first + 1);
  const char* begin = digits.c_str();
  char* end = nullptr;
  errno = 0;
  const long long n = std::strtoll(begin, &end, 10);
  // strtoll itself skips leading whitespace, and the trim removes only spaces and tabs, so the
  // first character is checked to be a sign or a digit; otherwise a leading newline would be
  // accepted.
  if (end == begin || *end != '\0' || (*begin != '-' && *begin != '+' && (*begin < '0' || *begin > '9'))) {
    throw std::runtime_error("Type mismatch");
  }
  // A value that fits long long but not 32 bits, e.g. 99999999999, is an overflow too.
  if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX) throw std::runtime_error("Overflow");
  return static_cast<long>(n);
}

void ShowFailure(const char* title, const char* description) {
  MessageBox(nullptr, description, title, MB_OK);
}

}  // namespace

long GetTuningLong() {
  try {
    std::string text;
    RegGetString(HKEY_LOCAL_MACHINE, kTuningResultKey, kTuningResultValue, text, std::string("0"));
    return ToLong(text);
  } catch (const std::exception& e) {
    ShowFailure("GetTuningLong ERROR", e.what());
    return 1;
  }
}

bool IncrPassStep(long stepBit) {
  try {
    const long mask = stepBit == 0 ? 0 : (GetTuningLong() | stepBit);
    return RegSetString(HKEY_LOCAL_MACHINE, kTuningResultKey, kTuningResultValue, std::to_string(mask));
  } catch (const std::exception& e) {
    ShowFailure("IncrPassStep ERROR", e.what());
    return false;
  }
}

}  // namespace tuning
