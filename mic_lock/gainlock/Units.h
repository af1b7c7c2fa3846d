// The two scales of the lock control: raw mixer values (0..65535) and percent (0..100), as the
// panel, the host and the registry use them.
#pragma once

#include <cfenv>
#include <cmath>

#include "platform/core/win_types.h"

namespace mic_lock {

// Truncating division by 655 (655.35 rounded to an integer first): 65535 -> 100, 654 -> 0.
inline LONG RawToPercent(LONG raw) { return raw / 655; }

// Rounds to the nearest integer, ties to even: 0.5 -> 0, 1.5 -> 2, 19660.5 -> 19660.
inline double RoundHalfEven(double value) {
  const double down = std::floor(value);
  const double diff = value - down;
  if (diff > 0.5) return down + 1;
  if (diff < 0.5) return down;
  return std::fmod(down, 2.0) == 0.0 ? down : down + 1;
}

// percent * 655.35 rounded half to even: 100 -> 65535, 50 -> 32768, 0.5 -> 328.
inline LONG PercentToRaw(double percent) { return static_cast<LONG>(RoundHalfEven(percent * 655.35)); }

}  // namespace mic_lock
