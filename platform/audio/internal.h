// Pieces shared by the backends of this folder; not for callers outside it.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/audio/backend.h"
#include "platform/core/core.h"

namespace rv::audio {

// One device thread with a quit signal. Waits follow the process clock, so a stream paced by
// Wait runs on the virtual clock in tests. Stop is idempotent and safe before Start.
class Worker {
 public:
  Worker();
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker() { Stop(); }

  void Start(std::function<void()> body);
  void Stop();
  bool Quitting() const { return quit_.load(std::memory_order_acquire); }
  // Sleeps `ms` of the process clock; false as soon as the worker is asked to quit.
  bool Wait(DWORD ms);
  // Sleeps until the next multiple of `periodMs` after the last one (`next`, in NowMs terms;
  // start it at NowMs()). Deadlines are absolute, so a clock that moved on while the thread was
  // busy is caught up at once instead of costing a period; a thread far behind skips ahead.
  bool Pace(std::uint64_t& next, DWORD periodMs);

 private:
  std::atomic<bool> quit_{false};
  HANDLE wake_ = nullptr;  // manual-reset event, set by Stop
  std::thread thread_;
};

// Milliseconds elapsed between calls, capped so that a stalled thread (or a big jump of the
// virtual clock) does not turn into a burst of minutes of audio.
class Elapsed {
 public:
  Elapsed() : last_(rv::clock::NowMs()) {}
  DWORD Take(DWORD capMs = 1000) {
    const std::uint64_t now = rv::clock::NowMs();
    const std::uint64_t d = now - last_;
    last_ = now;
    return static_cast<DWORD>(d > capMs ? capMs : d);
  }

 private:
  std::uint64_t last_;
};

// Device threads must be gone before the runtime's own statics are destroyed at exit. The
// first Worker registers an exit handler (after the kernel objects it uses exist, so it runs
// before they are torn down) that stops every capture stream and drops every device.
void RegisterExitCleanup();
void StopAllCaptureStreams();  // wave_in.cpp
void ForgetCurrentSound();     // sound.cpp
void ReleaseDevices();         // devices.cpp

// Backends, one file each.
std::shared_ptr<CaptureDevice> MakeCableInput();
std::shared_ptr<OutputDevice> MakeCableOutput();
std::shared_ptr<CaptureDevice> MakeWavInput(const std::string& path, bool fast);
std::shared_ptr<CaptureDevice> MakeAlsaInput(const std::string& name);
std::shared_ptr<OutputDevice> MakeAlsaOutput(const std::string& name);
std::shared_ptr<OutputDevice> MakeNullOutput();

// 16-bit signed to the 8-bit unsigned a card delivers (128 = silence), rounded.
inline BYTE ToU8(int s) {
  int v = (s + 128) >> 8;
  v = v < -128 ? -128 : (v > 127 ? 127 : v);
  return static_cast<BYTE>(v + 128);
}

}  // namespace rv::audio
