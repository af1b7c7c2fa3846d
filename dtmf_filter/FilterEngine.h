// CFilterEngine: the whole key filter behind the control's methods and properties.
//
// It owns the capture thread, the key-sequence interpreter, the engine lock, the buffer-done
// event, the recorder and the detector, and keeps the per-block state of Listen: line events
// (PowerOn, Offhook, PowerOff), the collected keys, the 10-second rule and the noise latch.
//
// Threads: Listen runs on the capture thread under the engine lock, and raises every event
// there. Start, Stop, Clear and CollectedString come from the host's thread; Stop, Clear and
// CollectedString take the engine lock, so they are safe against a block being analysed, and
// the lock is re-entrant, so event handlers may call them too. WasNoise and the detector's
// threshold are atomics that the host sets without the lock.
//
// Low-frequency episodes: a run of two or more low-frequency blocks ends with Offhook on the
// first ordinary block more than 500 ms after the latest one. A single low-frequency block is
// a click, not an episode: it ends silently on the first ordinary block more than 500 ms after
// it, and key detection goes on meanwhile as it does during longer episodes. An episode closed
// by PowerOn is closed entirely, so a later single low-frequency block is a click again.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "dtmf_filter/DTMFDetector.h"
#include "dtmf_filter/FilterEvents.h"
#include "dtmf_filter/KeySequenceInterpreter.h"
#include "dtmf_filter/ListenThread.h"
#include "dtmf_filter/WaveRecorder.h"
#include "platform/core/core.h"

class CFilterEngine {
 public:
  enum LineState : std::int32_t { kInactive = 0, kActive = 1, kOffHook = 2 };

  static constexpr int kBlockSamples = 512;
  static constexpr int kRate = 8000;
  static constexpr DWORD kLineSettleMs = 500;      // burst and low-frequency episodes
  static constexpr DWORD kKeyPauseMs = 10000;      // a longer pause starts a fresh sequence

  // `loadTick` is the tick count when the module was loaded: the 10-second rule measures the
  // first key from it.
  CFilterEngine(IFilterEvents* sink = nullptr, IFilterHost* host = nullptr);
  CFilterEngine(IFilterEvents* sink, IFilterHost* host, DWORD loadTick);
  CFilterEngine(const CFilterEngine&) = delete;
  CFilterEngine& operator=(const CFilterEngine&) = delete;
  // The stop sequence, then the thread is shut down, then the parts go in reverse order of
  // construction.
  ~CFilterEngine();

  void SetEventSink(IFilterEvents* sink) { m_pSink = sink; }
  void SetHost(IFilterHost* host) { m_pHost = host; }

  // Start sequence: real-time priority class, resume the capture thread, apply the stored
  // threshold, open the device under the lock. True when recording has started.
  bool Start();
  // Stop sequence: under the lock, stop the recorder, empty the collected keys, normal
  // priority class.
  void Stop();
  // Interpreter Reset and empty collected keys.
  void Clear();
  // The keys detected since the collection was last emptied.
  std::string CollectedString();

  bool GetWasNoise() const { return m_bWasNoise.load(); }
  // true also restarts the detector's count of loud bins; false re-arms the noise check.
  void SetWasNoise(bool value);

  // One completed block: requeue the buffers (when the block came from the recorder), analyse,
  // raise events. Call with the engine lock held whenever the capture thread may run.
  void Listen(CSampleBlock& block);
  // The noise check: true on the third consecutive noisy block.
  bool IsNoise();

  LineState GetLineState();
  CDTMFDetector& Detector() { return m_detector; }
  CWaveRecorder& Recorder() { return m_recorder; }
  CListenThread& Thread() { return m_thread; }
  const CKeySequenceInterpreter& Interpreter() const { return m_interpreter; }
  CRITICAL_SECTION* EngineLock() { return &m_lock.cs; }
  HANDLE BufferDoneEvent() const { return m_event.handle; }
  HWND MessageOwner() { return m_pHost ? m_pHost->MessageOwner() : nullptr; }
  const char* MessageCaption() { return m_pHost ? m_pHost->MessageCaption() : "Tonesift"; }

 private:
  // The interpreter's commands become the engine's events.
  class CInterpreter final : public CKeySequenceInterpreter {
   public:
    explicit CInterpreter(CFilterEngine& engine) : m_engine(engine) {}
    ~CInterpreter() override = default;
    void EndCallCommand() override;
    void CallCommand(const std::string& number) override;
    void AcceptCall() override;
    void RejectCall() override;
    void Switch() override;

   private:
    CFilterEngine& m_engine;
  };

  struct Lock {
    CRITICAL_SECTION cs;
    Lock() { InitializeCriticalSection(&cs); }
    ~Lock() { DeleteCriticalSection(&cs); }
  };
  struct Event {
    HANDLE handle;
    Event();
    ~Event() { CloseHandle(handle); }
  };
  class Guard {
   public:
    explicit Guard(Lock& lock) : m_cs(&lock.cs) { EnterCriticalSection(m_cs); }
    ~Guard() { LeaveCriticalSection(m_cs); }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    CRITICAL_SECTION* m_cs;
  };

  void Analyse(CSampleBlock& block);
  void KeyDetected(std::string_view key, DWORD now);
  void ClearLocked();
  // Calls the sink; a handler that throws is reported and the block goes on.
  template <class F>
  void Raise(F&& call);
  void ReportListenError();

  IFilterEvents* m_pSink;
  IFilterHost* m_pHost;

  // Declared in the order of construction; members go in the reverse order, which is the
  // order the engine's teardown needs (detector, recorder, event, lock, interpreter, thread).
  CListenThread m_thread;
  CInterpreter m_interpreter;
  Lock m_lock;
  Event m_event;
  CWaveRecorder m_recorder;
  CDTMFDetector m_detector;

  // Per-block state, capture thread under the lock.
  bool m_bBurstPending = false;
  DWORD m_dwBurstTime = 0;
  bool m_bLowPending = false;
  DWORD m_dwLowTime = 0;
  std::int32_t m_nLowBlocks = 0;
  std::int32_t m_nNoiseStreak = 0;
  DWORD m_dwLastDetection;
  std::atomic<bool> m_bWasNoise{false};
  std::string m_strCollected;
  LineState m_nLineState = kActive;
};
