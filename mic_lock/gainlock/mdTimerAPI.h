// mdTimerAPI: the system timer that holds the level while the lock is on.
#pragma once

#include "platform/window/window.h"

namespace mic_lock {

inline constexpr UINT_PTR kLockTimerId = 140368;
inline constexpr UINT kLockTimerMs = 250;

// Starts timer `id` on `hwnd`; with no callback the module's own one runs, which hands the
// tick to the panel. A failure is shown as "Cannot creater Win API timer" ("SetMyTimer ERROR").
void SetMyTimer(UINT_PTR id, UINT intervalMs, TIMERPROC callback, HWND hwnd);
// Stops the timer, only when this module started it.
void KillMyTimer(UINT_PTR id, HWND hwnd);
// Whether the system timer runs (on this thread).
bool TimerRunning();

}  // namespace mic_lock
