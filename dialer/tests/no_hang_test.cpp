// No order of key events and client notifications may hang the dialer. One thread fires key
// filter events as the capture thread does, another floods the dialog with notifications, and
// the client, on a third thread, answers every discover broadcast by sending the attach message
// back while the dialer still waits, and answers call commands with a notification sent at
// once. A watchdog ends the test as a failure instead of letting it hang.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <thread>

#include "dialer/tests/dialer_fixture.h"

namespace dialer_test {
namespace {

// The client on its own thread.
class ThreadedClient {
 public:
  ThreadedClient() {
    thread_ = std::thread([this] { Run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    ready_.wait(lock, [this] { return hwnd_ != nullptr; });
  }
  ~ThreadedClient() {
    PostThreadMessage(tid_, WM_QUIT, 0, 0);
    thread_.join();
  }
  ThreadedClient(const ThreadedClient&) = delete;
  ThreadedClient& operator=(const ThreadedClient&) = delete;
  HWND Window() const { return hwnd_; }
  int Commands() const { return commands_.load(); }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    static const UINT discover = RegisterWindowMessage("SkypeControlAPIDiscover");
    static const UINT attach = RegisterWindowMessage("SkypeControlAPIAttach");
    auto* self = reinterpret_cast<ThreadedClient*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (msg == discover && wParam != 0 && reinterpret_cast<HWND>(wParam) != hwnd) {
      SendMessage(reinterpret_cast<HWND>(wParam), attach, reinterpret_cast<WPARAM>(hwnd), 0);
      return 1;
    }
    if (msg == WM_COPYDATA && self) {
      self->commands_++;
      const std::string command = static_cast<const char*>(reinterpret_cast<COPYDATASTRUCT*>(lParam)->lpData);
      // Answer a call command before the sender has its result: the dialer is re-entered
      // while it is still sending.
      if (command.rfind("CALL ", 0) == 0) FakeClient::Notify(hwnd, reinterpret_cast<HWND>(wParam), "CALL 900 STATUS ROUTING");
      if (command.rfind("SET CALL ", 0) == 0) {
        const std::string id = command.substr(9, command.find(' ', 9) - 9);
        FakeClient::Notify(hwnd, reinterpret_cast<HWND>(wParam), "CALL " + id + " STATUS FINISHED");
      }
      return 1;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  void Run() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &ThreadedClient::Proc;
    wc.lpszClassName = "RvThreadedClient";
    RegisterClass(&wc);
    HWND hwnd = CreateWindowEx(0, "RvThreadedClient", "client", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    {
      std::lock_guard<std::mutex> lock(mutex_);
      tid_ = GetCurrentThreadId();
      hwnd_ = hwnd;
    }
    ready_.notify_all();
    MSG m;
    while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
    DestroyWindow(hwnd);
  }

  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable ready_;
  HWND hwnd_ = nullptr;
  DWORD tid_ = 0;
  std::atomic<int> commands_{0};
};

// Fails the test if it is not disarmed in time.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit) {
    thread_ = std::thread([this, limit] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!cv_.wait_for(lock, limit, [this] { return done_; })) {
        std::fprintf(stderr, "the dialer hung: watchdog expired\n");
        std::fflush(stderr);
        std::_Exit(1);
      }
    });
  }
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

 private:
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable cv_;
  bool done_ = false;
};

TEST(DialerNoHang, EventsAndNotificationsInAnyOrder) {
  rv::session::UseFolder("");
  rv::registry::UseMemoryHive();
  CRVWaveSoundPlayer::s_pfnPlaySound = &RecordSound;
  Watchdog watchdog(std::chrono::seconds(120));

  TestDlg dlg;
  ASSERT_TRUE(dlg.Create(nullptr));
  ThreadedClient client;
  ASSERT_TRUE(dlg.Discover());
  ASSERT_EQ(dlg.SkypeApiWnd(), client.Window());

  constexpr int kRounds = 2000;
  std::atomic<int> running{2};
  std::thread events([&] {
    std::mt19937 rng(7);
    const char* keys[] = {"1", "2", "5", "*", "#", "A"};
    for (int i = 0; i < kRounds; ++i) {
      const int kind = static_cast<int>(rng() % 5) + 1;
      dlg.QueueDtmfEvent(kind, kind == 1 ? keys[rng() % 6] : (kind == 2 ? "4930123456" : ""));
      if (i % 16 == 0) std::this_thread::yield();
    }
    running--;
  });
  std::thread notifications([&] {
    std::mt19937 rng(11);
    const char* texts[] = {"CALL 55 STATUS RINGING",    "CALL 56 STATUS RINGING",  "CALL 55 STATUS INPROGRESS",
                           "CALL 55 STATUS FINISHED",   "CALL 56 STATUS BUSY",     "CALL 55 STATUS ONHOLD",
                           "CALL 57 TYPE INCOMING_P2P", "CALL 900 STATUS RINGING", "CALL 900 STATUS FINISHED",
                           "ERROR 68 Access denied",    "ERROR 92 Invalid number", "USERSTATUS ONLINE",
                           "CONNSTATUS ONLINE",         "PONG"};
    for (int i = 0; i < kRounds; ++i) FakeClient::Notify(client.Window(), dlg.GetSafeHwnd(), texts[rng() % 14]);
    running--;
  });

  // The dialog's thread does what its modal loop would do.
  while (running.load() > 0) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    PumpMessages();
  }
  events.join();
  notifications.join();
  PumpMessages();

  EXPECT_GT(client.Commands(), kRounds / 10) << "the dialer kept talking to the client";
  EXPECT_LE(dlg.Log().size(), 512u);
  // The call mutex is free again: another thread can take it at once.
  std::thread probe([] {
    EXPECT_EQ(WaitForSingleObject(g_callMutex, 0), WAIT_OBJECT_0);
    ReleaseMutex(g_callMutex);
  });
  probe.join();

  dlg.DestroyWindow();
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  CRVWaveSoundPlayer::s_pfnPlaySound = &sndPlaySoundA;
}

}  // namespace
}  // namespace dialer_test
