/*
 * Runs a body on a worker thread that paces itself with Wait and Pace. Stop sets the quit flag
 * before it signals the manual-reset wake event, so a pending or later Wait returns at once and
 * reports false, and only then joins and closes the event.
 */
#include "platform/audio/internal.h"

#include <cstdlib>

namespace rv::audio {

Worker::Worker() : wake_(CreateEvent(nullptr, TRUE, FALSE, nullptr)) { RegisterExitCleanup(); }

void RegisterExitCleanup() {
  // The static's initializer runs once, so the exit handler is registered once however many
  // Workers are made.
  static const bool registered = [] {
    std::atexit([] {
      StopAllCaptureStreams();
      ForgetCurrentSound();
      ReleaseDevices();
    });
    return true;
  }();
  (void)registered;
}

void Worker::Start(std::function<void()> body) { thread_ = std::thread(std::move(body)); }

void Worker::Stop() {
  quit_.store(true, std::memory_order_release);
  if (wake_) SetEvent(wake_);
  if (thread_.joinable()) thread_.join();
  if (wake_) {
    CloseHandle(wake_);
    wake_ = nullptr;
  }
}

bool Worker::Wait(DWORD ms) {
  if (Quitting()) return false;
  if (wake_) {
    WaitForSingleObject(wake_, ms);
  } else {
    Sleep(ms);
  }
  return !Quitting();
}

// Keeps a fixed period: next 1000, period 20 gives 1020; at now 1050, 1040 is behind, so next
// jumps to 1050 and waits 0.
bool Worker::Pace(std::uint64_t& next, DWORD periodMs) {
  next += periodMs;
  const std::uint64_t now = rv::clock::NowMs();
  if (next + periodMs < now) next = now;
  return Wait(next > now ? static_cast<DWORD>(next - now) : 0);
}

}  // namespace rv::audio
