// Threads: suspended creation, resume, exit codes, and ending cleanly when never resumed.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/core.h"

namespace {

std::atomic<int> g_runs{0};

DWORD Counting(LPVOID param) {
  ++g_runs;
  // The pointer-sized parameter comes back as the exit code, so the test can check which value
  // reached the thread.
  return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(param));
}

DWORD Exiting(LPVOID) {
  // ExitThread throws a ThreadExit that the thread's run loop catches, so 42 becomes the exit code
  // and 7 is never returned.
  ExitThread(42);
  return 7;  // never reached
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  g_runs = 0;
  DWORD tid = 0;
  HANDLE t = CreateThread(nullptr, 0, Counting, reinterpret_cast<LPVOID>(ULONG_PTR{9}), CREATE_SUSPENDED, &tid);
  ASSERT_NE(t, nullptr);
  EXPECT_NE(tid, 0u);
  EXPECT_NE(tid, GetCurrentThreadId());
  // While the thread is suspended, a 50 ms wait times out, the routine has not run and the exit
  // code reads STILL_ACTIVE.
  EXPECT_EQ(WaitForSingleObject(t, 50), WAIT_TIMEOUT);
  EXPECT_EQ(g_runs.load(), 0);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  // ResumeThread returns the previous suspend count. The first call returns 1 and starts the
  // thread. A later call on the finished thread returns 0 and has no effect.
  EXPECT_EQ(ResumeThread(t), 1u);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_EQ(g_runs.load(), 1);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, 9u);
  EXPECT_EQ(ResumeThread(t), 0u);
  CloseHandle(t);
}

TEST(Threads, ExitThreadSetsTheExitCode) {
  HANDLE t = CreateThread(nullptr, 0, Exiting, nullptr, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 42u);
  CloseHandle(t);
}

TEST(Threads, NeverResumedThreadEndsWithoutRunningWhenItsLastHandleCloses) {
  g_runs = 0;
  HANDLE t = CreateThread(nullptr, 0, Counting, nullptr, CREATE_SUSPENDED, nullptr);
  ASSERT_NE(t, nullptr);
  // Closing the only handle to a thread that never resumed ends it without calling Counting, so
  // g_runs is still 0 after 50 ms.
  EXPECT_TRUE(CloseHandle(t));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(g_runs.load(), 0);
}

TEST(Threads, PrioritiesAreReportedAsRequested) {
  HANDLE t = CreateThread(nullptr, 0, Counting, nullptr, CREATE_SUSPENDED, nullptr);
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_NORMAL);
  EXPECT_TRUE(SetThreadPriority(t, THREAD_PRIORITY_TIME_CRITICAL));
  EXPECT_EQ(GetThreadPriority(t), THREAD_PRIORITY_TIME_CRITICAL);
  // 5 is not among the accepted THREAD_PRIORITY_* values, so it is refused with
  // ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetThreadPriority(t, 5));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  ResumeThread(t);
  WaitForSingleObject(t, 5000);
  CloseHandle(t);

  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), REALTIME_PRIORITY_CLASS));
  // A request for REALTIME_PRIORITY_CLASS is stored as HIGH_PRIORITY_CLASS, and that is what is
  // read back. The next line restores the normal class so that other tests see the default.
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), HIGH_PRIORITY_CLASS);
  EXPECT_TRUE(SetPriorityClass(GetCurrentProcess(), NORMAL_PRIORITY_CLASS));
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
}

}  // namespace
