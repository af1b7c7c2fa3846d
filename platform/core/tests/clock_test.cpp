// The process clock: tick arithmetic, and the virtual clock driving sleeps and timed waits.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/core/core.h"

namespace {

class VirtualClock : public ::testing::Test {
 protected:
  // Each test in this fixture runs on the virtual clock, and TearDown puts the process back on the
  // real clock so that later tests see real time again.
  void SetUp() override { rv::clock::UseVirtualClock(1000); }
  void TearDown() override { rv::clock::UseRealClock(); }
};

TEST(RealClock, TickCountFollowsSleep) {
  DWORD start = GetTickCount();
  Sleep(30);
  DWORD elapsed = GetTickCount() - start;
  EXPECT_GE(elapsed, 29u);
  EXPECT_LT(elapsed, 2000u);
}

TEST_F(VirtualClock, TickCountWrapsAt32BitsWhileDeadlinesDoNot) {
  // Starting 0x100 ticks below the 32-bit wrap, the 0x200 timeout cannot end before the tick count
  // wraps: the deadline falls at 0xFFFFFF00 + 0x200, which reads as 0x100 once it is cut to a
  // DWORD.
  rv::clock::SetVirtualTick(0xFFFFFF00u);
  EXPECT_EQ(GetTickCount(), 0xFFFFFF00u);
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::atomic<bool> done{false};
  DWORD start = 0, end = 0, result = 0;
  std::thread waiter([&] {
    start = GetTickCount();
    result = WaitForSingleObject(e, 0x200);
    end = GetTickCount();
    done = true;
  });
  // Step the clock across the wrap until the wait ends; it must not end early at the wrap.
  int steps = 0;
  // A step of 16 ticks needs about 32 steps to cover 0x200. The real 2 ms sleep gives the waiter
  // time to see each advance, and the cap of 1000 steps stops the loop if the wait never ends.
  while (!done && steps < 1000) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    rv::clock::Advance(16);
    ++steps;
  }
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  EXPECT_GE(start, 0xFFFFFF00u);
  EXPECT_LT(end, 0x400u) << "tick count wrapped to a small value";
  // The unsigned-difference idiom programs use keeps working across the wrap.
  EXPECT_GE(end - start, 0x200u);
  // The 32 ticks of slack are two advance steps, since the wait can end up to a step past its
  // deadline.
  EXPECT_LT(end - start, 0x200u + 32);
  CloseHandle(e);
}

TEST_F(VirtualClock, SixtySecondSleepEndsInVirtualTime) {
  std::atomic<bool> woke{false};
  DWORD t0 = 0, t1 = 0;
  auto realStart = std::chrono::steady_clock::now();
  std::thread sleeper([&] {
    t0 = GetTickCount();
    Sleep(60000);
    t1 = GetTickCount();
    woke = true;
  });
  // At 500 ticks a step, 60000 ticks take 120 steps and 200 is the cap. The real-time check below
  // shows that the sleep followed virtual time.
  for (int i = 0; i < 200 && !woke; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    rv::clock::Advance(500);
  }
  sleeper.join();
  EXPECT_GE(t1 - t0, 60000u);
  EXPECT_LT(t1 - t0, 61000u);
  EXPECT_LT(std::chrono::steady_clock::now() - realStart, std::chrono::seconds(5));
}

TEST_F(VirtualClock, AutoAdvanceLetsSingleThreadedCodePaceItself) {
  // No other thread advances the clock here, so an exact total of 100 × 10 = 1000 ticks shows that
  // each Sleep moved virtual time by just its own length.
  rv::clock::SetAutoAdvance(true);
  DWORD start = GetTickCount();
  for (int i = 0; i < 100; ++i) Sleep(10);
  EXPECT_EQ(GetTickCount() - start, 1000u);
}

TEST_F(VirtualClock, ZeroTimeoutWaitIsAPoll) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  // A zero timeout returns at once even though no virtual time passes, and the auto-reset wait
  // consumes the signal set before it.
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
  SetEvent(e);
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
  CloseHandle(e);
}

}  // namespace
