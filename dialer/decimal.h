// The standard reading of a leading decimal number in a text: optional white space, an
// optional sign, then digits up to the first non-digit. "12*3" gives 12, "#5" and "" give 0,
// "007" gives 7. A value outside the 32-bit signed range is clamped to its nearest end.
#pragma once

#include <cstdint>
#include <string_view>

inline std::int32_t ParseLeadingDecimal(std::string_view s) {
  std::size_t i = 0;
  auto isSpace = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < s.size() && isSpace(s[i])) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  // Accumulate the magnitude in 64 bits and stop growing once it is past the range, so that
  // any number of digits is read without overflow.
  constexpr std::int64_t kLimit = std::int64_t{1} << 31;  // |INT32_MIN|
  std::int64_t magnitude = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    if (magnitude <= kLimit) magnitude = magnitude * 10 + (s[i] - '0');
  }
  if (negative) return magnitude >= kLimit ? INT32_MIN : static_cast<std::int32_t>(-magnitude);
  return magnitude >= kLimit - 1 ? INT32_MAX : static_cast<std::int32_t>(magnitude);
}
