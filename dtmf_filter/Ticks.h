// Time-outs on the millisecond tick count.
#pragma once

#include "platform/core/win_types.h"

// Whether more than `interval` ms have passed from `start` to `now`. The distance is taken in
// unsigned 32-bit arithmetic, so a time-out that spans the wrap of the tick count (every 49.7
// days) still ends after `interval` ms, neither at once nor weeks late.
inline bool TickElapsed(DWORD now, DWORD start, DWORD interval) {
  return static_cast<DWORD>(now - start) > interval;
}
