// Events, mutexes, waits and critical sections: the Windows rules programs rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/core/core.h"

namespace {

using namespace std::chrono_literals;

// Both reset modes are covered. The first poll of an auto-reset event consumes the signal, so its
// second poll times out. A manual-reset event stays signalled until ResetEvent.
TEST(Events, AutoResetReleasesOneWaitThenResets) {
  struct Case {
    BOOL manual;
    DWORD secondWait;
  } cases[] = {{FALSE, WAIT_TIMEOUT}, {TRUE, WAIT_OBJECT_0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.manual ? "manual" : "auto");
    HANDLE e = CreateEvent(nullptr, c.manual, TRUE, nullptr);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(e, 0), c.secondWait);
    ResetEvent(e);
    EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_TIMEOUT);
    EXPECT_TRUE(CloseHandle(e));
  }
}

TEST(Events, AutoResetSetWakesExactlyOneOfTwoWaiters) {
  HANDLE e = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  std::atomic<int> woke{0};
  auto wait = [&] {
    if (WaitForSingleObject(e, 2000) == WAIT_OBJECT_0) ++woke;
  };
  std::thread a(wait), b(wait);
  // The 50 ms pause lets both threads reach their waits before the first SetEvent, and the 100 ms
  // pause gives the woken one time to count. This rests on timing, not on a guarantee.
  std::this_thread::sleep_for(50ms);
  SetEvent(e);
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(woke.load(), 1);
  // The second SetEvent frees the other waiter well before its 2000 ms timeout, so both joins
  // return and woke reaches 2.
  SetEvent(e);
  a.join();
  b.join();
  EXPECT_EQ(woke.load(), 2);
  CloseHandle(e);
}

TEST(Handles, InvalidAndClosedHandlesFail) {
  HANDLE e = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  ASSERT_TRUE(CloseHandle(e));
  // Clearing the error first shows that the failing CloseHandle itself sets ERROR_INVALID_HANDLE.
  SetLastError(0);
  EXPECT_FALSE(CloseHandle(e));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(WaitForSingleObject(e, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(SetEvent(e));
  EXPECT_TRUE(CloseHandle(GetCurrentProcess()));  // pseudo-handles close as no-ops
}

TEST(Waits, AnyReturnsLowestSignalledIndexAndAllNeedsEvery) {
  HANDLE h[3];
  for (auto& x : h) x = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(h[2]);
  SetEvent(h[1]);
  // h[1] and h[2] are both set, and wait-any reports the lower index as WAIT_OBJECT_0 + 1.
  // Wait-all fails while h[0] is clear and succeeds once all three are set. A count of zero is
  // rejected.
  EXPECT_EQ(WaitForMultipleObjects(3, h, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_TIMEOUT);
  SetEvent(h[0]);
  EXPECT_EQ(WaitForMultipleObjects(3, h, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(0, h, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  for (auto x : h) CloseHandle(x);
}

TEST(Mutexes, OwnerReentersAndMustReleaseEachTime) {
  HANDLE m = CreateMutex(nullptr, TRUE, nullptr);
  // Creating with initialOwner TRUE gives a count of 1, and this reentering wait raises it to 2.
  // Two releases are then needed before another thread can acquire it.
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);  // count 2
  std::atomic<DWORD> other{0xDEAD};
  auto tryFromOther = [&] {
    std::thread t([&] {
      other = WaitForSingleObject(m, 0);
      // The other thread releases what it got, since a thread that ends owning the mutex abandons
      // it.
      if (other == WAIT_OBJECT_0) ReleaseMutex(m);
    });
    t.join();
    return other.load();
  };
  EXPECT_EQ(tryFromOther(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(tryFromOther(), WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(tryFromOther(), WAIT_OBJECT_0);
  SetLastError(0);
  // After the other thread acquired and released it, nobody owns the mutex, so this extra release
  // fails with ERROR_NOT_OWNER.
  EXPECT_FALSE(ReleaseMutex(m));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
  CloseHandle(m);
}

TEST(Mutexes, ThreadEndingWhileOwningAbandonsIt) {
  HANDLE m = CreateMutex(nullptr, FALSE, nullptr);
  // The thread ends while still owning the mutex. It is then abandoned, so the main thread's wait
  // returns WAIT_ABANDONED and makes the main thread the owner.
  std::thread t([&] { ASSERT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0); });
  t.join();
  EXPECT_EQ(WaitForSingleObject(m, 1000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));  // the new owner holds it normally
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);
  CloseHandle(m);
}

TEST(Mutexes, NamesFindTheSameObject) {
  HANDLE a = CreateMutex(nullptr, TRUE, "Local\\core-test");
  // The first create of a name reports ERROR_SUCCESS. The second create returns a new, distinct
  // handle to the same object and reports ERROR_ALREADY_EXISTS.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  HANDLE b = CreateMutex(nullptr, TRUE, "Local\\core-test");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  // initialOwner is ignored for an existing mutex: one release frees it.
  EXPECT_TRUE(ReleaseMutex(a));
  // Acquiring through b from another thread shows that a and b refer to one object and that one
  // release through a freed it.
  std::thread([&] { EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0); ReleaseMutex(b); }).join();
  HANDLE c = OpenMutex(SYNCHRONIZE, FALSE, "Local\\core-test");
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(OpenMutex(SYNCHRONIZE, FALSE, "Local\\no-such"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  HANDLE ev = CreateEvent(nullptr, TRUE, FALSE, "Local\\core-event");
  // The name already belongs to an event, so creating a mutex under it fails with
  // ERROR_INVALID_HANDLE.
  EXPECT_EQ(CreateMutex(nullptr, FALSE, "Local\\core-event"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  for (HANDLE h : {a, b, c, ev}) CloseHandle(h);
  // Once every handle is closed the name is free again.
  HANDLE d = CreateMutex(nullptr, FALSE, "Local\\core-test");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  CloseHandle(d);
}

TEST(CriticalSections, ReentrantForOwnerExclusiveForOthers) {
  CRITICAL_SECTION cs;
  InitializeCriticalSection(&cs);
  EnterCriticalSection(&cs);
  EnterCriticalSection(&cs);
  std::atomic<BOOL> other{TRUE};
  // Each TryEnter runs on a new thread, because the owning thread would simply reenter. After two
  // enters, one leave still holds the section, and only the second leave frees it.
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&cs);
  std::thread([&] { other = TryEnterCriticalSection(&cs); }).join();
  EXPECT_FALSE(other.load());
  LeaveCriticalSection(&cs);
  std::thread([&] {
    other = TryEnterCriticalSection(&cs);
    if (other) LeaveCriticalSection(&cs);
  }).join();
  EXPECT_TRUE(other.load());
  DeleteCriticalSection(&cs);
}

}  // namespace
