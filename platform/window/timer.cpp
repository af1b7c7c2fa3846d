// Window and thread timers.
//
// A timer is not a queue entry: when a queue is checked and a timer's time has come, one
// WM_TIMER is made for it (several missed periods collapse into one), after every other kind
// of message. Its next expiry stays on the timer's own schedule.
#include <algorithm>
#include <climits>

#include "platform/window/window_internal.h"

using namespace rv::window::detail;

namespace rv::window::detail {

std::uint64_t NextTimerDueLocked(const Queue& q) {
  std::uint64_t due = UINT64_MAX;
  for (auto& t : q.timers) due = std::min(due, t.due);
  return due;
}

void DropTimersOfLocked(Queue& q, HWND hwnd) {
  auto& ts = q.timers;
  auto end = std::remove_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.hwnd == hwnd; });
  if (end != ts.end()) {
    ts.erase(end, ts.end());
    ++q.timerGeneration;
  }
}

bool TakeTimerLocked(Queue& q, HWND filter, bool remove, MSG* out) {
  const std::uint64_t now = rv::clock::NowMs();
  Timer* best = nullptr;
  for (auto& t : q.timers) {
    if (t.due > now) continue;
    if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && t.hwnd) continue;
    if (filter && filter != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1)) && t.hwnd != filter &&
        !IsChildLocked(filter, t.hwnd))
      continue;
    if (!best || t.due < best->due) best = &t;
  }
  if (!best) return false;
  *out = MSG{best->hwnd, WM_TIMER, best->id, reinterpret_cast<LPARAM>(best->proc), static_cast<DWORD>(now), {0, 0}};
  if (remove) {
    const std::uint64_t missed = (now - best->due) / best->period + 1;
    best->due += missed * best->period;
  }
  return true;
}

bool IsTimerProcValidLocked(const Queue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc) {
  for (auto& t : q.timers)
    if (t.hwnd == hwnd && t.id == id && t.proc == proc) return true;
  return false;
}

}  // namespace rv::window::detail

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  const UINT period = std::clamp<UINT>(elapseMs, USER_TIMER_MINIMUM, USER_TIMER_MAXIMUM);
  std::shared_ptr<Queue> q;
  if (!hwnd) q = CurrentQueue();
  UINT_PTR result;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (hwnd) {
      // Any thread of the process may set a window's timer; it runs in the owner's queue.
      auto w = FindLocked(hwnd);
      q = w ? QueueOfLocked(w->tid) : nullptr;
      if (!q || !q->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
    } else {
      bool exists = false;
      for (auto& t : q->timers) exists |= (!t.hwnd && t.id == id && id != 0);
      if (!exists) {
        // A fresh id for a thread timer, never one in use.
        do {
          if (++q->nextThreadTimerId == 0) q->nextThreadTimerId = 1;
          id = q->nextThreadTimerId;
        } while (std::any_of(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return !t.hwnd && t.id == id; }));
      }
    }
    const std::uint64_t due = rv::clock::NowMs() + period;
    auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it != q->timers.end()) {
      it->period = period;
      it->due = due;
      it->proc = proc;
    } else {
      q->timers.push_back(Timer{hwnd, id, period, due, proc});
    }
    ++q->timerGeneration;
    result = hwnd ? (id ? id : 1) : id;
  }
  rv::kernel::SignalChanged();
  return result;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<Queue> q;
  if (!hwnd) q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (hwnd) {
      auto w = FindLocked(hwnd);
      q = w ? QueueOfLocked(w->tid) : nullptr;
      if (!q) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
    }
    auto& ts = q->timers;
    auto it = std::find_if(ts.begin(), ts.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    if (it == ts.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    ts.erase(it);
    ++q->timerGeneration;
  }
  rv::kernel::SignalChanged();
  return TRUE;
}
