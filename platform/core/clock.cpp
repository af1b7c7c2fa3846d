// The process clock: the real monotonic clock, or a virtual one that tests move by hand.
//
// Deadlines are kept as 64-bit milliseconds (NowMs) so that only GetTickCount wraps. Changes of
// the virtual time happen under the kernel lock and wake every waiter, so a wait can never miss
// the advance that ends it.
#include <sched.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/core.h"
#include "platform/core/kernel_object.h"

namespace {

std::atomic<bool> g_virtual{false};
std::atomic<bool> g_autoAdvance{false};
std::atomic<std::uint64_t> g_virtualNow{0};

std::uint64_t RealNowMs() {
  // CLOCK_MONOTONIC counts from boot, as the Windows tick count does.
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

}  // namespace

namespace rv::clock {

void UseVirtualClock(DWORD startTick) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    g_virtualNow = startTick;
    g_virtual = true;
    g_autoAdvance = false;
  }
  rv::kernel::SignalChanged();
}

void UseRealClock() {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    g_virtual = false;
    g_autoAdvance = false;
  }
  rv::kernel::SignalChanged();
}

bool IsVirtual() { return g_virtual; }

void Advance(DWORD ms) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    g_virtualNow += ms;
  }
  rv::kernel::SignalChanged();
}

void SetVirtualTick(DWORD tick) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    std::uint64_t now = g_virtualNow;
    std::uint64_t next = (now & ~std::uint64_t{0xFFFFFFFF}) | tick;
    if (next < now) next += std::uint64_t{1} << 32;
    g_virtualNow = next;
  }
  rv::kernel::SignalChanged();
}

void SetAutoAdvance(bool on) { g_autoAdvance = on; }

std::uint64_t NowMs() { return g_virtual ? g_virtualNow.load() : RealNowMs(); }

}  // namespace rv::clock

DWORD GetTickCount() { return static_cast<DWORD>(rv::clock::NowMs()); }

DWORD SleepEx(DWORD ms, BOOL /*alertable*/) {
  if (g_virtual) {
    if (g_autoAdvance) {
      if (ms != INFINITE) rv::clock::Advance(ms);
      std::this_thread::yield();
      return 0;
    }
    std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
    rv::kernel::WaitUntil(lock, ms, [] { return false; });
    return 0;
  }
  if (ms == 0) {
    sched_yield();
  } else if (ms == INFINITE) {
    std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
    rv::kernel::WaitUntil(lock, INFINITE, [] { return false; });
  } else {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
  }
  return 0;
}

void Sleep(DWORD ms) { SleepEx(ms, FALSE); }
