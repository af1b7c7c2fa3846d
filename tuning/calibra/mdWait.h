// mdWait: waiting without freezing the window. Every wait of Calibra lets the window thread's
// messages through so that the window keeps repainting while a tuning program runs.
#pragma once

#include "platform/core/core.h"

namespace calibra {

// Dispatches every message waiting in the thread's queue. A quit request met here is kept
// (QuitRequested) instead of being lost inside a nested wait.
void DoEvents();
bool QuitRequested();

// Waits `ms` milliseconds of tick count, sleeping 10 ms at a time (alertable) and dispatching
// messages between sleeps. Counted as time elapsed since the start, so a tick count that wraps
// past 2^32 during the wait neither ends it early nor stretches it.
void WaitMs(DWORD ms);

}  // namespace calibra
