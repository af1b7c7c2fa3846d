// The message rules inside one process: sent before posted, direct same-thread sends,
// re-entrant cross-thread sends, receivers that are gone, posting limits, broadcast,
// WM_COPYDATA copies and registered message ids.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/session.h"
#include "platform/window/window.h"

namespace {

// Runs UseFolder once at static initialisation; SetUpTestSuite names kNoSession so the variable is
// referenced.
const bool kNoSession = (rv::session::UseFolder(""), true);

constexpr UINT kPing = WM_USER + 1;      // answered with wParam + 1
constexpr UINT kCallBack = WM_USER + 2;  // sends kPing to the window in lParam, adds 100
constexpr UINT kRecord = WM_USER + 3;    // logged

// Guards g_events, which the test thread and Pumper threads both log into.
std::mutex g_lock;
std::vector<std::string> g_events;
void Log(const std::string& s) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_events.push_back(s);
}

// Holds what the last WM_COPYDATA showed the receiver. after starts as 'x', so a test can tell
// that the byte past the data was read and what it held.
struct CopySeen {
  ULONG_PTR tag = 0;
  std::string bytes;
  const void* where = nullptr;
  char after = 'x';
};
CopySeen g_copy;

// Shared by every window of class RvMsg. kRecord answers the id of the thread that ran it, which
// shows where a sent message was handled. kCallBack sends from inside a handler, so the target's
// thread must take messages while blocked: with w = 5, the nested kPing answers 6 and the result
// is 106.
LRESULT Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case kPing:
      return static_cast<LRESULT>(w + 1);
    case kCallBack:
      return SendMessage(reinterpret_cast<HWND>(l), kPing, w, 0) + 100;
    case kRecord:
      Log("rec" + std::to_string(w));
      return static_cast<LRESULT>(GetCurrentThreadId());
    // Copies the received bytes and also reads the byte right after them, which the test expects
    // to be a zero in the receiver's copy.
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      g_copy.tag = cds->dwData;
      g_copy.where = cds->lpData;
      g_copy.bytes.clear();
      if (cds->lpData) {
        g_copy.bytes.assign(static_cast<const char*>(cds->lpData), cds->cbData);
        g_copy.after = static_cast<const char*>(cds->lpData)[cds->cbData];
      }
      return TRUE;
    }
  }
  return DefWindowProc(hwnd, msg, w, l);
}

class MessageTest : public ::testing::Test {
 protected:
  // The class is registered once for the whole suite, because windows of it are made on several
  // threads.
  static void SetUpTestSuite() {
    (void)kNoSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "RvMsg";
    RegisterClass(&wc);
  }
  void SetUp() override {
    std::lock_guard<std::mutex> lock(g_lock);
    g_events.clear();
  }
  // Static, so the tests and Pumper, which is not part of the fixture, create windows the same way
  // through MakeWindow.
  static HWND Make(const char* title = "m", DWORD style = WS_POPUP, HWND parent = nullptr);
};

HWND MakeWindow(const char* title = "m", DWORD style = WS_POPUP, HWND parent = nullptr) {
  return CreateWindowEx(0, "RvMsg", title, style, 0, 0, 10, 10, parent, nullptr, nullptr, nullptr);
}
HWND MessageTest::Make(const char* title, DWORD style, HWND parent) { return MakeWindow(title, style, parent); }

// A thread that owns a window and pumps messages until WM_QUIT.
class Pumper {
 public:
  // Waits on hwnd_, not tid_. tid_ is written before the atomic store, so once the loop sees the
  // handle, tid() is set too.
  Pumper() {
    thread_ = std::thread([this] {
      HWND h = MakeWindow("pumped");
      tid_ = GetCurrentThreadId();
      hwnd_.store(h);
      MSG m;
      while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
      DestroyWindow(h);
    });
    while (!hwnd_.load()) std::this_thread::yield();
  }
  // WM_QUIT makes GetMessage return 0. The thread then leaves its loop and destroys its window on
  // its own thread before join returns.
  ~Pumper() {
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_.load(); }
  DWORD tid() const { return tid_; }

 private:
  std::thread thread_;
  std::atomic<HWND> hwnd_{nullptr};
  DWORD tid_ = 0;
};

TEST_F(MessageTest, SameThreadSendIsADirectCallAndCrossThreadRunsOnTheOwner) {
  HWND mine = Make();
  EXPECT_EQ(SendMessage(mine, kPing, 41, 0), 42);
  EXPECT_EQ(static_cast<DWORD>(SendMessage(mine, kRecord, 0, 0)), GetCurrentThreadId());
  Pumper other;
  EXPECT_EQ(SendMessage(other.hwnd(), kPing, 9, 0), 10);
  EXPECT_EQ(static_cast<DWORD>(SendMessage(other.hwnd(), kRecord, 0, 0)), other.tid());
  DestroyWindow(mine);
}

TEST_F(MessageTest, SentMessagesAreHandledBeforePostedOnes) {
  HWND mine = Make();
  // Posts first, then sends and blocks; only the thread that owns mine can release it.
  std::thread sender([&] {
    PostMessage(mine, kRecord, 1, 0);
    SendMessage(mine, kRecord, 2, 0);  // waits until the owner takes it
  });
  // Wait until both are in the queue, then take one message.
  while ((HIWORD(GetQueueStatus(QS_SENDMESSAGE | QS_POSTMESSAGE)) & (QS_SENDMESSAGE | QS_POSTMESSAGE)) !=
         (QS_SENDMESSAGE | QS_POSTMESSAGE))
    std::this_thread::yield();
  // The high word of GetQueueStatus tells which kinds of message are waiting, and the loop above
  // waits until both are. GetMessage handles the pending sent message itself, logging rec2, before
  // it returns the posted one, so rec1 comes second.
  MSG m;
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  DispatchMessage(&m);
  sender.join();
  EXPECT_EQ(g_events, (std::vector<std::string>{"rec2", "rec1"}));
  DestroyWindow(mine);
}

TEST_F(MessageTest, ASenderHandlesMessagesSentBackWhileItWaits) {
  HWND mine = Make();
  Pumper other;
  // other's procedure sends kPing back to `mine` while this thread is blocked in SendMessage.
  EXPECT_EQ(SendMessage(other.hwnd(), kCallBack, 5, reinterpret_cast<LPARAM>(mine)), 106);
  // And the other way round, started from the other thread.
  std::atomic<LRESULT> r{0};
  // This time kCallBack runs on this thread, so the loop must pump until r changes. The handler
  // sends kPing(7) to other, which answers 8, giving 108. r stays 0 until then, because no result
  // here is 0.
  std::thread t([&] { r = SendMessage(mine, kCallBack, 7, reinterpret_cast<LPARAM>(other.hwnd())); });
  MSG m;
  while (r.load() == 0) {
    if (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    std::this_thread::yield();
  }
  t.join();
  EXPECT_EQ(r.load(), 108);
  DestroyWindow(mine);
}

TEST_F(MessageTest, SendsToAGoneReceiverReturnZeroAtOnce) {
  // A window whose thread ended without destroying it is gone with the thread.
  std::atomic<HWND> left{nullptr};
  // The thread ends without DestroyWindow, so the handle is already invalid here.
  std::thread([&] { left = Make("left behind"); }).join();
  EXPECT_FALSE(IsWindow(left.load()));
  EXPECT_EQ(SendMessage(left.load(), kPing, 1, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  // A receiver whose thread ends while a send waits for it releases the sender with 0.
  std::atomic<HWND> h{nullptr};
  // Manual-reset and initially unset: the quitter blocks on it without taking messages.
  HANDLE queued = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread quitter([&] {
    h = Make("quitter");
    WaitForSingleObject(queued, INFINITE);  // never pumps
  });
  while (!h.load()) std::this_thread::yield();
  // Sets the event after the send below has had time to start waiting. The quitter then ends while
  // the send is pending, and the send is released with 0.
  std::thread release([&] {
    Sleep(20);
    SetEvent(queued);
  });
  EXPECT_EQ(SendMessage(h.load(), kPing, 1, 0), 0);
  quitter.join();
  release.join();
  CloseHandle(queued);
}

TEST_F(MessageTest, PostingRules) {
  HWND mine = Make();
  // Zero size and null data: only the message id matters for this post.
  COPYDATASTRUCT cds{0, 0, nullptr};
  // Pointer-carrying system messages must be sent; unknown windows and full queues fail.
  EXPECT_FALSE(PostMessage(mine, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
  EXPECT_FALSE(PostMessage(reinterpret_cast<HWND>(0x7FFF0002), kPing, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // Posts until the queue refuses; 10000 fit, and the next one fails with a quota error.
  int posted = 0;
  while (PostMessage(mine, kRecord, 0, 0)) ++posted;
  EXPECT_EQ(posted, 10000);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_QUOTA));
  MSG m;
  // Empties the queue again, so the posts below start from nothing.
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  // PM_NOREMOVE leaves the message; WM_QUIT comes after posted messages; GetMessage answers 0.
  PostMessage(mine, kPing, 1, 0);
  PostQuitMessage(3);
  // PM_NOREMOVE leaves kPing in place for the GetMessage below.
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(m.message, kPing);
  ASSERT_TRUE(GetMessage(&m, nullptr, 0, 0));
  EXPECT_EQ(m.message, kPing);
  EXPECT_EQ(GetMessage(&m, nullptr, 0, 0), 0);
  EXPECT_EQ(m.message, WM_QUIT);
  EXPECT_EQ(m.wParam, 3u);
  // GetMessage removed WM_QUIT, so the queue is empty.
  EXPECT_FALSE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  // A filter skips what it does not ask for.
  PostMessage(mine, kPing, 1, 0);
  PostMessage(mine, kRecord, 2, 0);
  // The range kRecord to kRecord skips the earlier kPing, which the following unfiltered peek
  // still finds.
  ASSERT_TRUE(PeekMessage(&m, nullptr, kRecord, kRecord, PM_REMOVE));
  EXPECT_EQ(m.wParam, 2u);
  ASSERT_TRUE(PeekMessage(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, kPing);
  DestroyWindow(mine);
}

TEST_F(MessageTest, CopyDataArrivesAsACopyOfTheBytes) {
  Pumper other;
  char text[] = {'C', 'A', 'L', 'L', ' ', '1'};  // no terminating zero
  // dwData, cbData and lpData: 6 bytes with no zero after them.
  COPYDATASTRUCT cds{0, sizeof text, text};
  EXPECT_EQ(SendMessage(other.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
  EXPECT_EQ(g_copy.bytes, "CALL 1");
  // The receiver on the other thread sees a different address, so the bytes were copied and a zero
  // was placed after them.
  EXPECT_NE(g_copy.where, static_cast<const void*>(text));
  EXPECT_EQ(g_copy.after, '\0');  // a receiver reading a C string stays inside the copy
  // A tag with no data is still delivered: the receiver sees 77 and a null pointer.
  cds.dwData = 77;
  cds.cbData = 0;
  cds.lpData = nullptr;
  EXPECT_EQ(SendMessage(other.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), TRUE);
  EXPECT_EQ(g_copy.tag, 77u);
  EXPECT_EQ(g_copy.where, nullptr);
  // A block beyond the limit or without data fails in the sender.
  cds.cbData = rv::window::kMaxMessageData + 1;
  cds.lpData = text;
  EXPECT_EQ(SendMessage(other.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // A nonzero size with null data also answers 0.
  cds.cbData = 4;
  cds.lpData = nullptr;
  EXPECT_EQ(SendMessage(other.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 0);
  // Texts cross threads both ways.
  EXPECT_TRUE(SetWindowText(other.hwnd(), "renamed"));
  // Five bytes hold four characters and the zero, so the name is cut to rena.
  char buf[5];
  EXPECT_EQ(GetWindowText(other.hwnd(), buf, sizeof buf), 4);
  EXPECT_STREQ(buf, "rena");
}

TEST_F(MessageTest, BroadcastReachesEveryTopLevelWindowAndReturnsOne) {
  UINT msg = RegisterWindowMessage("RvBroadcastTest");
  HWND a = Make("a");
  HWND child = Make("child", WS_CHILD, a);
  Pumper other;
  // Static state, because the captureless lambda converted to a WNDPROC cannot capture locals.
  static std::atomic<int> hits;
  static std::atomic<int> childHits;
  hits = 0;
  childHits = 0;
  static UINT s_msg;
  s_msg = msg;
  static HWND s_child;
  s_child = child;
  WNDPROC counting = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == s_msg) {
      (h == s_child ? childHits : hits)++;
      return 55;
    }
    return Proc(h, m, w, l);
  };
  // a, child and the other thread's window all run counting; a and other's window are top-level,
  // child is not.
  SetWindowLongPtr(a, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting));
  SetWindowLongPtr(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting));
  SendMessage(other.hwnd(), WM_NULL, 0, 0);
  SetWindowLongPtr(other.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(counting));
  // A sent broadcast reaches only top-level windows and answers 1, not the 55 each handler
  // returns; hits counts a and other's window.
  EXPECT_EQ(SendMessage(HWND_BROADCAST, msg, 0, 0), 1);
  EXPECT_EQ(hits.load(), 2);
  EXPECT_EQ(childHits.load(), 0);
  // The posted broadcast lands in both threads' queues. This thread dispatches its copy and the
  // other thread's loop dispatches its own, raising hits to 4.
  EXPECT_TRUE(PostMessage(HWND_BROADCAST, msg, 0, 0));
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  // Waits up to about 2000 milliseconds.
  for (int i = 0; i < 2000 && hits.load() < 4; ++i) Sleep(1);  // the other thread pumps its copy
  EXPECT_EQ(hits.load(), 4);
  SetWindowLongPtr(other.hwnd(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc));
  // Destroying a also destroys its child.
  DestroyWindow(a);
}

TEST_F(MessageTest, RegisteredIdsAreSharedByNameWithoutCase) {
  // Names that differ only in case share one id; a different name gets another id.
  UINT a = RegisterWindowMessage("SkypeControlAPIDiscover");
  UINT b = RegisterWindowMessage("skypecontrolapidiscover");
  UINT c = RegisterWindowMessage("SkypeControlAPIAttach");
  EXPECT_EQ(a, b);
  EXPECT_NE(a, c);
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  // An empty or null name gives no id.
  EXPECT_EQ(RegisterWindowMessage(""), 0u);
  EXPECT_EQ(RegisterWindowMessage(nullptr), 0u);
}

TEST_F(MessageTest, SendMessageTimeoutGivesUpOnTheVirtualClock) {
  std::atomic<HWND> h{nullptr};
  // Manual-reset: idle blocks on it without taking messages until the end of the test. It then
  // drains its queue, including the kPing left by the timed-out send.
  HANDLE done = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  std::thread idle([&] {
    h = Make("idle");
    WaitForSingleObject(done, INFINITE);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }
  });
  while (!h.load()) std::this_thread::yield();
  // From here on, timeouts count virtual milliseconds starting at 0.
  rv::clock::UseVirtualClock(0);
  std::atomic<bool> returned{false};
  // Advances virtual time by 1000 per step until the send gives up. The 5000 timeout therefore
  // expires after about five steps, however little real time passes.
  std::thread clock([&] {
    while (!returned) {
      rv::clock::Advance(1000);
      std::this_thread::yield();
    }
  });
  DWORD_PTR result = 9;
  // idle never takes the message, so the send fails with ERROR_TIMEOUT; result is not checked.
  EXPECT_FALSE(SendMessageTimeout(h.load(), kPing, 1, 0, SMTO_NORMAL, 5000, &result));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  returned = true;
  clock.join();
  // The real clock is restored before idle is released.
  rv::clock::UseRealClock();
  SetEvent(done);
  idle.join();
  CloseHandle(done);
}

}  // namespace
