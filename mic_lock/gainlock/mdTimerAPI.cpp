/*
 * Starts and stops the lock's system timer and remembers, per thread, whether it runs.
 */
#include "mic_lock/gainlock/mdTimerAPI.h"

#include "mic_lock/gainlock/frmMain.h"
#include "mic_lock/mixer/mxTrap.h"

namespace mic_lock {
namespace {

// One flag for the whole thread, whatever timer id was used.
thread_local bool t_timerRunning = false;

void TimerCallback(HWND, UINT, UINT_PTR, DWORD) {
  // A tick that arrives while no panel is loaded is dropped.
  if (frmMain* panel = frmMain::Current()) panel->OnTimerEvent();
}

}  // namespace

void SetMyTimer(UINT_PTR id, UINT intervalMs, TIMERPROC callback, HWND hwnd) {
  Trapped("SetMyTimer ERROR", 0, [&] {
    if (SetTimer(hwnd, id, intervalMs, callback ? callback : &TimerCallback) != 0) {
      t_timerRunning = true;
    } else {
      t_timerRunning = false;
      throw mxError(-3, "Cannot creater Win API timer");
    }
    return 0;
  });
}

void KillMyTimer(UINT_PTR id, HWND hwnd) {
  if (t_timerRunning && KillTimer(hwnd, id)) t_timerRunning = false;
}

bool TimerRunning() { return t_timerRunning; }

}  // namespace mic_lock
