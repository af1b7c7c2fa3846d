// CListenThread: the capture thread. It waits for the buffer-done event and analyses each
// completed buffer under the engine lock, one buffer per wake-up, in ring order.
//
// Created suspended with the engine; Resume (at every Start) lets it run, and it keeps running
// across Stop and Start until Shutdown at the engine's destruction. A thread that was never
// resumed is resumed by Shutdown with its quit flag set, so it ends at once without analysing
// anything and no suspended thread outlives the engine.
#pragma once

#include <atomic>

#include "platform/core/core.h"

class CFilterEngine;

class CListenThread {
 public:
  static constexpr DWORD kShutdownWaitMs = 2000;

  explicit CListenThread(CFilterEngine& engine);
  CListenThread(const CListenThread&) = delete;
  CListenThread& operator=(const CListenThread&) = delete;
  // Closes the thread handle (Shutdown must have run).
  ~CListenThread();

  // Clears the quit flag and lets the thread run; no effect on a running thread.
  void Resume();
  // Sets the quit flag, wakes the thread and waits up to 2000 ms for it to end.
  void Shutdown();
  // Sets the buffer-done event.
  void Signal();

  HANDLE Handle() const { return m_hThread; }
  DWORD ThreadId() const { return m_dwThreadId; }

 private:
  static DWORD ThreadProc(LPVOID param);
  void Init() {}
  void Run();

  CFilterEngine& m_engine;
  HANDLE m_hThread = nullptr;
  DWORD m_dwThreadId = 0;
  std::atomic<LONG> m_nQuit{1};
};
