// The message rules across processes: registered ids, finding windows, sends that wait and
// handle messages sent back, WM_COPYDATA bytes, broadcast to every process, named mutexes,
// and peers that die.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/tests/peers.h"
#include "platform/window/window.h"

namespace {

using rv::test::Peer;

const std::string kPeer = RV_SESSION_PEER;
const std::string kSession = rv::test::FreshSession();

constexpr UINT kCounted = WM_USER + 7;
constexpr UINT kCount = WM_USER + 8;
constexpr UINT kCallBack = WM_USER + 9;

std::vector<HWND> g_attached;
std::string g_echo;
int g_callbacks = 0;

LRESULT Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  static UINT attach = RegisterWindowMessage("RvPeerAttach");
  if (msg == attach) {
    g_attached.push_back(reinterpret_cast<HWND>(w));
    return 0;
  }
  if (msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
    if (cds->dwData == 2) g_echo.assign(static_cast<const char*>(cds->lpData), cds->cbData);
    return TRUE;
  }
  if (msg == kCallBack + 1) return ++g_callbacks * 10;
  return DefWindowProc(hwnd, msg, w, l);
}

class SessionProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(rv::session::Connected()) << kSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = Proc;
    wc.lpszClassName = "RvTestHome";
    RegisterClass(&wc);
  }
  void SetUp() override {
    home_ = CreateWindowEx(0, "RvTestHome", "home", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    g_attached.clear();
    g_echo.clear();
  }
  void TearDown() override { DestroyWindow(home_); }
  HWND home_ = nullptr;
};

TEST_F(SessionProcessTest, RegisteredIdsAreEqualInEveryProcess) {
  Peer p(kPeer, {"serve", "RvPeerA", "Peer A"});
  ASSERT_TRUE(p.ready());
  EXPECT_EQ(RegisterWindowMessage("rvpeerping"), p.ping());
  EXPECT_NE(RegisterWindowMessage("RvSomethingElse"), p.ping());
}

TEST_F(SessionProcessTest, WindowsOfAnotherProcessAreFoundInspectedAndReached) {
  Peer p(kPeer, {"serve", "RvPeerA", "Peer A"});
  ASSERT_TRUE(p.ready());
  EXPECT_EQ(FindWindow("rvpeera", "PEER A"), p.hwnd());
  DWORD pid = 0;
  EXPECT_NE(GetWindowThreadProcessId(p.hwnd(), &pid), 0u);
  EXPECT_EQ(pid, static_cast<DWORD>(p.pid()));
  char buf[32];
  EXPECT_EQ(GetClassName(p.hwnd(), buf, sizeof buf), 7);
  EXPECT_STREQ(buf, "RvPeerA");
  EXPECT_EQ(GetWindowText(p.hwnd(), buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "Peer A");

  EXPECT_EQ(SendMessage(p.hwnd(), p.ping(), 41, 0), 42);
  // WM_COPYDATA: the peer echoes the bytes back to us with a send while we still wait.
  std::string text = "CALL +4930123456";
  COPYDATASTRUCT cds{1, static_cast<DWORD>(text.size() + 1), text.data()};
  EXPECT_EQ(SendMessage(p.hwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(home_), reinterpret_cast<LPARAM>(&cds)),
            static_cast<LRESULT>(text.size() + 1 + 1000));
  EXPECT_EQ(g_echo, std::string(text.c_str(), text.size() + 1));
  // A call-back from inside the peer's procedure reaches our window while we wait.
  EXPECT_EQ(SendMessage(p.hwnd(), kCallBack, reinterpret_cast<WPARAM>(home_), 0), 11);

  // Text across processes, shown, restored, brought to the foreground.
  EXPECT_TRUE(SetWindowText(p.hwnd(), "Peer A renamed"));
  EXPECT_EQ(FindWindow(nullptr, "Peer A renamed"), p.hwnd());
  EXPECT_FALSE(IsWindowVisible(p.hwnd()));
  EXPECT_FALSE(ShowWindow(p.hwnd(), SW_SHOWMINIMIZED));
  EXPECT_TRUE(IsIconic(p.hwnd()));
  ShowWindow(p.hwnd(), SW_RESTORE);
  EXPECT_FALSE(IsIconic(p.hwnd()));
  EXPECT_TRUE(IsWindowVisible(p.hwnd()));
  EXPECT_TRUE(MoveWindow(p.hwnd(), 30, 40, 300, 200, TRUE));
  RECT r{};
  GetWindowRect(p.hwnd(), &r);
  EXPECT_EQ(r.left, 30);
  EXPECT_EQ(r.bottom, 240);
  EXPECT_TRUE(SetForegroundWindow(p.hwnd()));
  EXPECT_EQ(GetForegroundWindow(), p.hwnd());

  // Closing it ends the peer.
  EXPECT_TRUE(PostMessage(p.hwnd(), WM_CLOSE, 0, 0));
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_FALSE(IsWindow(p.hwnd()));
}

TEST_F(SessionProcessTest, BroadcastReachesEveryProcessAndRepliesArriveBeforeItReturns) {
  Peer a(kPeer, {"serve", "RvPeerA", "A"});
  Peer b(kPeer, {"serve", "RvPeerB", "B"});
  ASSERT_TRUE(a.ready() && b.ready());
  const UINT discover = RegisterWindowMessage("RvPeerDiscover");
  EXPECT_EQ(SendMessage(HWND_BROADCAST, discover, reinterpret_cast<WPARAM>(home_), 0), 1);
  ASSERT_EQ(g_attached.size(), 2u);  // both attached while the broadcast was still running
  EXPECT_TRUE((g_attached[0] == a.hwnd() && g_attached[1] == b.hwnd()) ||
              (g_attached[0] == b.hwnd() && g_attached[1] == a.hwnd()));
  std::vector<HWND> all;
  EnumWindows([](HWND h, LPARAM l) { reinterpret_cast<std::vector<HWND>*>(l)->push_back(h); return TRUE; },
              reinterpret_cast<LPARAM>(&all));
  for (HWND h : {a.hwnd(), b.hwnd(), home_}) EXPECT_NE(std::find(all.begin(), all.end(), h), all.end());
}

TEST_F(SessionProcessTest, ADeadPeerDisappearsAndSendsToItReturnZero) {
  Peer hung(kPeer, {"hang", "RvHung", "hung"});
  ASSERT_TRUE(hung.ready());
  // A send to a window whose thread never pumps waits until the process dies, then gets 0.
  std::atomic<bool> returned{false};
  LRESULT result = 99;
  std::thread sender([&] {
    result = SendMessage(hung.hwnd(), WM_USER, 0, 0);
    returned = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(returned.load());
  hung.Kill();
  sender.join();
  EXPECT_EQ(result, 0);
  // From now on: gone from every listing, and a send fails at once.
  EXPECT_FALSE(IsWindow(hung.hwnd()));
  EXPECT_EQ(FindWindow("RvHung", nullptr), nullptr);
  EXPECT_EQ(SendMessage(hung.hwnd(), WM_USER, 0, 0), 0);
  EXPECT_FALSE(PostMessage(hung.hwnd(), WM_USER, 0, 0));
  // What the dead process left in the session folder is gone too.
  const std::string sock = kSession + "/procs/" + std::to_string(-hung.pid()) + ".sock";
  EXPECT_NE(access(sock.c_str(), F_OK), 0);
}

TEST_F(SessionProcessTest, NamedMutexesAreSharedAndReleasedByADyingOwner) {
  Peer owner(kPeer, {"mutex", "Halvic@Ringvale"});
  ASSERT_TRUE(owner.ready());
  HANDLE m = CreateMutex(nullptr, FALSE, "Halvic@Ringvale");
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);  // owned by the peer
  HANDLE opened = OpenMutex(MUTEX_ALL_ACCESS, FALSE, "Halvic@Ringvale");
  EXPECT_NE(opened, nullptr);
  owner.Kill();
  EXPECT_EQ(WaitForSingleObject(m, 5000), WAIT_ABANDONED);
  EXPECT_TRUE(ReleaseMutex(m));
  CloseHandle(opened);
  CloseHandle(m);
  // The last handle is gone with the dead owner: the name is free again.
  EXPECT_EQ(OpenMutex(MUTEX_ALL_ACCESS, FALSE, "Halvic@Ringvale"), nullptr);
  HANDLE fresh = CreateMutex(nullptr, TRUE, "Halvic@Ringvale");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);  // re-entrant for the owner
  ReleaseMutex(fresh);
  ReleaseMutex(fresh);
  CloseHandle(fresh);
}

TEST_F(SessionProcessTest, ThousandsOfMessagesKeepTheirOrder) {
  Peer p(kPeer, {"serve", "RvPeerA", "busy"});
  ASSERT_TRUE(p.ready());
  constexpr int kRounds = 5000;
  auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= kRounds; ++i) {
    ASSERT_TRUE(PostMessage(p.hwnd(), kCounted, static_cast<WPARAM>(i), 0));
    ASSERT_EQ(SendMessage(p.hwnd(), p.ping(), static_cast<WPARAM>(i), 0), i + 1);
  }
  // Sent messages overtake posted ones, so the last posts may still wait in the peer's queue.
  LRESULT count = 0;
  for (int i = 0; i < 5000 && count != kRounds; ++i) {
    count = SendMessage(p.hwnd(), kCount, 0, 0);
    ASSERT_GE(count, 0) << "posts arrived out of order";
    if (count != kRounds) Sleep(1);
  }
  EXPECT_EQ(count, kRounds);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%d posts and %d sends in %.2f s (%.0f messages/s)\n", kRounds, kRounds, seconds, 2 * kRounds / seconds);
}

}  // namespace
