#include "dtmf_filter/ListenThread.h"

#include <system_error>

#include "dtmf_filter/FilterEngine.h"
#include "platform/window/msgbox.h"

CListenThread::CListenThread(CFilterEngine& engine) : m_engine(engine) {
  m_hThread = CreateThread(nullptr, 0, &CListenThread::ThreadProc, this, CREATE_SUSPENDED,
                           &m_dwThreadId);
  if (!m_hThread)
    throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                            "CreateThread");
}

CListenThread::~CListenThread() {
  if (m_hThread) CloseHandle(m_hThread);
}

DWORD CListenThread::ThreadProc(LPVOID param) {
  auto* self = static_cast<CListenThread*>(param);
  self->Init();
  self->Run();
  return 0;
}

void CListenThread::Resume() {
  m_nQuit.store(0);
  ResumeThread(m_hThread);
}

void CListenThread::Signal() { SetEvent(m_engine.BufferDoneEvent()); }

void CListenThread::Shutdown() {
  m_nQuit.store(1);
  Signal();
  // A thread never resumed has run no code; let it run to see the quit flag.
  ResumeThread(m_hThread);
  WaitForSingleObject(m_hThread, kShutdownWaitMs);
}

void CListenThread::Run() {
  for (;;) {
    WaitForSingleObject(m_engine.BufferDoneEvent(), INFINITE);
    if (m_nQuit.load()) break;
    CRITICAL_SECTION* lock = m_engine.EngineLock();
    EnterCriticalSection(lock);
    bool failed = false;
    try {
      // A buffer found not done is a stray signal (the open notice). After a Stop the device
      // has returned its buffers unfilled: they hold old audio, which must not be heard twice.
      CWaveRecorder& recorder = m_engine.Recorder();
      if (recorder.IsRunning() && recorder.CurrentDone()) {
        CSampleBlock block = recorder.CurrentBlock();
        m_engine.Listen(block);
        // Completions that happened before this wake-up share its one signal of the
        // auto-reset event. Take the further buffers the device has filled completely, in
        // order, so the thread never falls behind (one buffer late per merged signal would,
        // over hours, leave the device without queued buffers and lose audio). Buffers handed
        // back unfilled by a failing card are left alone: they hold old audio.
        for (int n = 1; n < CWaveRecorder::kBufferCount && recorder.IsRunning() && recorder.CurrentFull(); ++n) {
          CSampleBlock next = recorder.CurrentBlock();
          m_engine.Listen(next);
        }
      }
    } catch (...) {
      failed = true;
    }
    LeaveCriticalSection(lock);
    if (failed) {
      MessageBoxA(m_engine.MessageOwner(), "Error Run", m_engine.MessageCaption(), MB_OK);
      break;
    }
  }
}
