/*
 * Turns captured audio blocks into line events. Listen returns each block to its recorder and
 * calls Analyse. Analyse runs the detector and checks, in order, a broadband burst, low-frequency
 * energy, the settle timers, a key and silence, changing m_nLineState and raising sink events.
 * Keys go to KeyDetected, which builds the collected string and feeds the interpreter; the
 * interpreter's command callbacks set the line state and call the sink. Every sink call goes
 * through Raise, which skips a null sink and turns any exception into an "Error Listen" box.
 */
#include "dtmf_filter/FilterEngine.h"

#include <system_error>

#include "dtmf_filter/Ticks.h"
#include "platform/window/msgbox.h"

CFilterEngine::Event::Event() : handle(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
  if (!handle)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateEvent");
}

CFilterEngine::CFilterEngine(IFilterEvents* sink, IFilterHost* host)
    : CFilterEngine(sink, host, GetTickCount()) {}

CFilterEngine::CFilterEngine(IFilterEvents* sink, IFilterHost* host, DWORD loadTick)
    : m_pSink(sink), m_pHost(host), m_thread(*this), m_interpreter(*this),
      m_recorder(kBlockSamples, kRate, 1, 8), m_detector(kBlockSamples, kRate),
      m_dwLastDetection(loadTick) {}

CFilterEngine::~CFilterEngine() {
  Stop();
  m_thread.Shutdown();
}

bool CFilterEngine::Start() {
  try {
    SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS);
    m_thread.Resume();
    if (m_pHost) m_pHost->ApplyStoredThreshold();
    Guard guard(m_lock);
    return m_recorder.Open(m_event.handle);
  } catch (...) {
    MessageBoxA(MessageOwner(), "Error Start", MessageCaption(), MB_OK);
    return false;
  }
}

void CFilterEngine::Stop() {
  try {
    Guard guard(m_lock);
    m_recorder.Stop();
    m_strCollected.clear();
    SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS);
  } catch (...) {
    MessageBoxA(MessageOwner(), "Error Stop", MessageCaption(), MB_OK);
  }
}

void CFilterEngine::Clear() {
  Guard guard(m_lock);
  ClearLocked();
}

void CFilterEngine::ClearLocked() {
  m_interpreter.Reset();
  m_strCollected.clear();
}

std::string CFilterEngine::CollectedString() {
  Guard guard(m_lock);
  return m_strCollected;
}

CFilterEngine::LineState CFilterEngine::GetLineState() {
  Guard guard(m_lock);
  return m_nLineState;
}

void CFilterEngine::SetWasNoise(bool value) {
  m_bWasNoise.store(value);
  // Setting the flag restarts the detector's bin count, so the next noise decision starts from
  // zero.
  if (value) m_detector.ResetNoiseCounter();
}

bool CFilterEngine::IsNoise() {
  try {
    if (m_detector.IsNoisyBlock()) {
      // The detector must report noise on three blocks in a row: streaks 1, 2, 3 return false,
      // false, true and restart, and a quiet block resets the streak.
      if (++m_nNoiseStreak > 2) {
        m_nNoiseStreak = 0;
        return true;
      }
      return false;
    }
    m_nNoiseStreak = 0;
    return false;
  } catch (...) {
    MessageBoxA(nullptr, "Error IsNoise", MessageCaption(), MB_OK);
    return false;
  }
}

void CFilterEngine::ReportListenError() {
  MessageBoxA(nullptr, "Error Listen", "Listen Function", MB_OK);
}

template <class F>
void CFilterEngine::Raise(F&& call) {
  if (!m_pSink) return;
  try {
    call(*m_pSink);
  } catch (...) {
    ReportListenError();
  }
}

void CFilterEngine::Listen(CSampleBlock& block) {
  try {
    if (block.pRecorder) block.pRecorder->Requeue();
    Analyse(block);
  } catch (...) {
    ReportListenError();
  }
}

void CFilterEngine::Analyse(CSampleBlock& block) {
  m_detector.LoadBlock(block);
  m_detector.Transform();
  const DWORD now = GetTickCount();

  // Once set, the flag stops noise checks until SetWasNoise(false).
  if (!m_bWasNoise.load()) m_bWasNoise.store(IsNoise());

  if (m_detector.IsBroadbandOnset()) {
    m_dwBurstTime = now;
    m_bBurstPending = true;
    return;
  }
  if (m_detector.IsLowFrequency()) {
    m_bBurstPending = false;
    m_dwLowTime = now;
    m_bLowPending = true;
    ++m_nLowBlocks;
    return;
  }
  // A burst onset with no later low-frequency block becomes PowerOn at the first ordinary block
  // after kLineSettleMs.
  if (m_bBurstPending && TickElapsed(now, m_dwBurstTime, kLineSettleMs)) {
    m_nLineState = kActive;
    Raise([](IFilterEvents& s) { s.PowerOn(); });
    m_bBurstPending = false;
    m_bLowPending = false;
    m_nLowBlocks = 0;
    return;
  }
  if (m_bLowPending && TickElapsed(now, m_dwLowTime, kLineSettleMs)) {
    // Two or more low-frequency blocks, timed from the last one, mean off-hook; a single one falls
    // through to key detection.
    const bool episode = m_nLowBlocks >= 2;
    m_bLowPending = false;
    m_nLowBlocks = 0;
    if (episode) {
      m_bBurstPending = false;
      m_nLineState = kOffHook;
      Raise([](IFilterEvents& s) { s.Offhook(); });
      return;
    }
    // A single low-frequency block was a click; this block is analysed as usual.
  }

  const std::string_view key = m_detector.DecideKey();
  if (!key.empty()) {
    KeyDetected(key, now);
  } else if (m_detector.IsSilent(now) && m_nLineState != kInactive) {
    m_nLineState = kInactive;
    Raise([](IFilterEvents& s) { s.PowerOff(); });
  }
}

void CFilterEngine::KeyDetected(std::string_view key, DWORD now) {
  // A gap of kKeyPauseMs since the last key resets the interpreter and the collected string before
  // this key is added.
  if (TickElapsed(now, m_dwLastDetection, kKeyPauseMs)) ClearLocked();
  m_dwLastDetection = now;
  m_strCollected += key;
  Raise([key](IFilterEvents& s) {
    std::string number(key);
    s.Detected(number);
  });
  m_interpreter.Feed(key);
}

void CFilterEngine::CInterpreter::CallCommand(const std::string& number) {
  CFilterEngine& e = m_engine;
  e.m_nLineState = kActive;
  e.Raise([&number](IFilterEvents& s) {
    std::string copy(number);
    s.CallCommand(copy);
  });
  e.m_strCollected.clear();
}

void CFilterEngine::CInterpreter::EndCallCommand() {
  CFilterEngine& e = m_engine;
  e.m_nLineState = kInactive;
  e.Raise([](IFilterEvents& s) { s.EndCallCommand(); });
  e.m_strCollected.clear();
}

void CFilterEngine::CInterpreter::AcceptCall() {
  CFilterEngine& e = m_engine;
  e.Raise([](IFilterEvents& s) { s.AcceptCall(); });
  // The sink sees AcceptCall before the state becomes kActive, whereas the other state-changing
  // callbacks set the state first.
  e.m_nLineState = kActive;
}

void CFilterEngine::CInterpreter::RejectCall() {
  CFilterEngine& e = m_engine;
  e.m_nLineState = kInactive;
  e.Raise([](IFilterEvents& s) { s.RejectCall(); });
}

void CFilterEngine::CInterpreter::Switch() {
  m_engine.Raise([](IFilterEvents& s) { s.Switch(); });
}
