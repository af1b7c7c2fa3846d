// Timers on the virtual clock: when WM_TIMER appears, replacing and killing, collapsing of
// missed periods, low priority, timer procedures, and waits that end when the clock moves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/session/session.h"
#include "platform/window/window.h"

namespace {

const bool kNoSession = (rv::session::UseFolder(""), true);

int g_procCalls = 0;
void CALLBACK_Proc(HWND, UINT, UINT_PTR, DWORD) { ++g_procCalls; }
void Forged(HWND, UINT, UINT_PTR, DWORD) { ADD_FAILURE() << "a forged timer procedure was called"; }

class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "RvTimer";
    RegisterClass(&wc);
    hwnd_ = CreateWindowEx(0, "RvTimer", "t", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    rv::clock::UseVirtualClock(0);
  }
  void TearDown() override {
    DestroyWindow(hwnd_);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
    rv::clock::UseRealClock();
  }
  // The ids of the WM_TIMER messages waiting now, in order.
  std::vector<UINT_PTR> Drain() {
    std::vector<UINT_PTR> ids;
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_TIMER) ids.push_back(m.wParam);
      DispatchMessage(&m);
    }
    return ids;
  }
  HWND hwnd_ = nullptr;
};

using Ids = std::vector<UINT_PTR>;

TEST_F(TimerTest, FiresWhenDueAndCollapsesMissedPeriods) {
  EXPECT_EQ(SetTimer(hwnd_, 96763, 100, nullptr), 96763u);
  rv::clock::Advance(99);
  EXPECT_EQ(Drain(), Ids{});
  rv::clock::Advance(1);
  EXPECT_EQ(Drain(), Ids{96763});
  EXPECT_EQ(Drain(), Ids{});
  rv::clock::Advance(250);  // t = 350: three periods passed, one message
  EXPECT_EQ(Drain(), Ids{96763});
  rv::clock::Advance(49);   // the schedule stays: next at 400
  EXPECT_EQ(Drain(), Ids{});
  rv::clock::Advance(1);
  EXPECT_EQ(Drain(), Ids{96763});
  EXPECT_TRUE(KillTimer(hwnd_, 96763));
  rv::clock::Advance(1000);
  EXPECT_EQ(Drain(), Ids{});
  EXPECT_FALSE(KillTimer(hwnd_, 96763));
}

TEST_F(TimerTest, SettingAgainReplacesAndRestartsThePeriod) {
  SetTimer(hwnd_, 7, 100, nullptr);
  rv::clock::Advance(90);
  SetTimer(hwnd_, 7, 500, nullptr);  // t = 90: restarts, due at 590
  rv::clock::Advance(499);
  EXPECT_EQ(Drain(), Ids{});
  rv::clock::Advance(1);
  EXPECT_EQ(Drain(), Ids{7});
  // Periods below the minimum become 10 ms.
  SetTimer(hwnd_, 8, 1, nullptr);
  rv::clock::Advance(9);
  EXPECT_EQ(Drain(), Ids{});
  rv::clock::Advance(1);
  EXPECT_EQ(Drain(), Ids{8});
}

TEST_F(TimerTest, PostedMessagesComeBeforeTimersAndNoRemoveKeepsTheTimerDue) {
  SetTimer(hwnd_, 1, 10, nullptr);
  rv::clock::Advance(10);
  PostMessage(hwnd_, WM_USER, 0, 0);
  MSG m;
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_USER);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
}

TEST_F(TimerTest, ProceduresAreCalledOnlyForLiveTimers) {
  g_procCalls = 0;
  UINT_PTR id = SetTimer(nullptr, 0, 50, CALLBACK_Proc);  // a thread timer gets a fresh id
  UINT_PTR second = SetTimer(nullptr, 0, 50, CALLBACK_Proc);
  EXPECT_NE(id, 0u);
  EXPECT_NE(second, id);
  rv::clock::Advance(50);
  Drain();
  EXPECT_EQ(g_procCalls, 2);
  EXPECT_TRUE(KillTimer(nullptr, id));
  EXPECT_TRUE(KillTimer(nullptr, second));
  // A WM_TIMER posted by anyone with a made-up procedure address never calls it.
  PostMessage(hwnd_, WM_TIMER, 5, reinterpret_cast<LPARAM>(&Forged));
  Drain();
}

TEST_F(TimerTest, AWaitingGetMessageWakesWhenTheClockReachesTheTimer) {
  // Set from another thread, as a capture thread arms a window's timer; it runs in the
  // window owner's queue.
  const DWORD armed = GetTickCount();
  std::thread([&] { SetTimer(hwnd_, 345678, 6000, nullptr); }).join();
  std::atomic<bool> got{false};
  // The clock stops at the timer's time: going further would make its next period due too.
  std::thread clock([&] {
    while (!got && GetTickCount() - armed < 6000) {
      rv::clock::Advance(1000);
      std::this_thread::yield();
    }
  });
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  got = true;
  clock.join();
  EXPECT_EQ(m.message, WM_TIMER);
  EXPECT_EQ(m.wParam, 345678u);
  EXPECT_GE(GetTickCount(), 6000u);

  // MsgWaitForMultipleObjects: an event wins when it is set, the queue when the timer is due.
  HANDLE ev = CreateEvent(nullptr, FALSE, TRUE, nullptr);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_TIMEOUT);
  rv::clock::Advance(6000);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &ev, FALSE, 0, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  CloseHandle(ev);
}

}  // namespace
