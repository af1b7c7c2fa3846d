// The simulated client from the outside, as a dialer sees it: this test process plays a small
// dialer (a window that broadcasts the discover message, takes the attach reply, sends
// commands and collects notifications) against the skype-sim program in a session and prefix
// of its own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "companions/skype-sim/replay.h"
#include "platform/session/tests/peers.h"
#include "platform/window/window.h"

namespace {

namespace fs = std::filesystem;

// The simulator binary path comes from the RV_SKYPE_SIM build definition. The session value is
// only shown when the connection assertion fails.
const std::string kSim = RV_SKYPE_SIM;
const std::string kSession = rv::test::FreshSession();

// Created once per process. It also sets RINGVALE_PREFIX, which every later child inherits through
// `environ` in posix_spawn, so each test run gets its own prefix.
fs::path TempDir() {
  static fs::path dir = [] {
    char tmpl[] = "/tmp/rv-skypesim-XXXXXX";
    fs::path d = mkdtemp(tmpl);
    setenv("RINGVALE_PREFIX", (d / "prefix").c_str(), 1);
    // atexit takes only a capture-free function, so the path is reached through a static pointer
    // to a string that is never freed.
    static std::string* removeAtExit = new std::string(d);
    std::atexit([] { fs::remove_all(*removeAtExit); });
    return d;
  }();
  return dir;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The simulator as a child process; its standard output and error go to one file.
class Sim {
 public:
  // stdin comes from /dev/null; stdout goes to a fresh file and stderr is duplicated onto it. If
  // the spawn fails, pid_ is 0 and hwnd() stays null.
  explicit Sim(std::vector<std::string> args, bool waitReady = true) {
    static int count = 0;
    out_ = TempDir() / ("sim" + std::to_string(++count) + ".out");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    args.insert(args.begin(), kSim);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, kSim.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    if (!waitReady) return;
    // Polls up to 1000 times, 10 ms apart (about 10 s), for output starting "READY <window
    // handle>". It gives up early if the child exits.
    for (int i = 0; i < 1000 && pid_ > 0 && !Exited(); ++i) {
      std::istringstream in(ReadAll(out_));
      std::string word;
      unsigned long long h = 0;
      if (in >> word >> h && word == "READY") {
        hwnd_ = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(h));
        return;
      }
      usleep(10000);
    }
  }
  ~Sim() {
    // A child still running at scope end is killed and reaped so no process outlives the test.
    if (pid_ > 0 && !Exited()) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Sim(const Sim&) = delete;
  Sim& operator=(const Sim&) = delete;

  HWND hwnd() const { return hwnd_; }
  std::string Output() const { return ReadAll(out_); }
  // The first successful reap caches the status; a child ended by a signal is recorded as 128.
  bool Exited() {
    if (status_ >= 0) return true;
    int st = 0;
    if (waitpid(pid_, &st, WNOHANG) != pid_) return false;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128;
    return true;
  }
  // Stays -1 until Exited() has reaped the child.
  int status() const { return status_; }

 private:
  pid_t pid_ = 0;
  HWND hwnd_ = nullptr;
  int status_ = -1;
  fs::path out_;
};

// ---- the fake dialer -------------------------------------------------------------------------
struct Dialer {
  HWND home = nullptr;
  // Starts as "Initialized " with a trailing blank, which replay "text" lines must cope with.
  HWND log = nullptr;  // a child with id 1000, like the dialer's activity log
  // Each attach reply: the client window (wParam) and the attach status (lParam).
  std::vector<std::pair<HWND, LPARAM>> attaches;
  std::vector<std::string> notes;
  // Looked up for each new notification in PumpUntil; the command is sent only after an attach
  // reply has arrived.
  std::map<std::string, std::string> replies;  // notification -> command sent back
};
// The window procedure has no user data, so it reaches the current test's dialer through this
// pointer, set in SetUp and cleared in TearDown.
Dialer* g_dialer = nullptr;
const UINT kDiscover = RegisterWindowMessage("SkypeControlAPIDiscover");
const UINT kAttach = RegisterWindowMessage("SkypeControlAPIAttach");

LRESULT DialerProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (g_dialer && msg == kAttach) {
    g_dialer->attaches.emplace_back(reinterpret_cast<HWND>(w), l);
    return 0;
  }
  if (g_dialer && msg == WM_COPYDATA) {
    auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
    // The text is copied at once, since the data only lives for the duration of the send.
    g_dialer->notes.emplace_back(static_cast<const char*>(cds->lpData));
    return TRUE;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

class SkypeSimTest : public ::testing::Test {
 protected:
  // The same WNDCLASSA is reused: after the first registration only the name and procedure change
  // for the log class.
  static void SetUpTestSuite() {
    TempDir();
    ASSERT_TRUE(rv::session::Connected()) << kSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DialerProc;
    wc.lpszClassName = "FakeDialer";
    RegisterClass(&wc);
    wc.lpszClassName = "FakeLog";
    wc.lpfnWndProc = DefWindowProc;
    RegisterClass(&wc);
  }
  void SetUp() override {
    g_dialer = &d_;
    d_.home = CreateWindowEx(0, "FakeDialer", "fake dialer", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                             nullptr);
    d_.log = CreateWindowEx(0, "FakeLog", "Initialized ", WS_CHILD, 0, 0, 10, 10, d_.home,
                            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(1000)), nullptr, nullptr);
  }
  void TearDown() override {
    DestroyWindow(d_.home);
    g_dialer = nullptr;
  }

  // Handles messages (and sends the scripted replies) until `done` holds or 5 s pass.
  bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      for (; answered_ < d_.notes.size(); ++answered_) {
        auto reply = d_.replies.find(d_.notes[answered_]);
        if (reply != d_.replies.end() && !d_.attaches.empty()) Command(reply->second);
      }
      if (done()) return true;
      // Sleeps up to 10 ms or until input arrives, so the loop neither spins nor misses messages.
      MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
    }
    return done();
  }
  // A broadcast SendMessage returns 1 once it has been delivered.
  void Discover() { EXPECT_EQ(SendMessage(HWND_BROADCAST, kDiscover, reinterpret_cast<WPARAM>(d_.home), 0), 1); }
  LRESULT Command(const std::string& text, HWND to = nullptr) {
    // Without an explicit target it goes to the most recently attached client; with none it sends
    // to a null window.
    if (!to) to = d_.attaches.empty() ? nullptr : d_.attaches.back().first;
    // The size includes the terminating NUL so the receiver gets a C string.
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
    return SendMessage(to, WM_COPYDATA, reinterpret_cast<WPARAM>(d_.home), reinterpret_cast<LPARAM>(&cds));
  }
  // Waits for `count` notifications in all and returns those from index `from` on.
  std::vector<std::string> Notes(std::size_t from, std::size_t count) {
    // If the notifications do not arrive within 5 s, fewer are returned, which makes the
    // comparison fail. Extra notifications beyond `count` are returned too.
    PumpUntil([&] { return d_.notes.size() >= from + count; });
    return {d_.notes.begin() + static_cast<long>(std::min(from, d_.notes.size())), d_.notes.end()};
  }

  Dialer d_;
  std::size_t answered_ = 0;  // notifications already given their scripted reply
};

using Texts = std::vector<std::string>;

TEST_F(SkypeSimTest, AnswersTheDialerThroughAWholeCall) {
  Sim sim({"--no-stdin", "--ring-delay", "30", "--answer-delay", "60", "--busy", "+4930999", "--handle", "bob.tester"});
  ASSERT_TRUE(sim.hwnd());
  Discover();
  // The attach reply arrived while the broadcast still ran.
  ASSERT_EQ(d_.attaches.size(), 1u);
  // The client reports its own window and status 0.
  EXPECT_EQ(d_.attaches[0], std::make_pair(sim.hwnd(), LPARAM{0}));

  struct Case {
    std::string command;
    Texts expected;
  } cases[] = {
      {"GET USERSTATUS", {"USERSTATUS ONLINE"}},
      {"get currentuserhandle", {"CURRENTUSERHANDLE bob.tester"}},
      {"CALL +4930123456", {"CALL 77 STATUS ROUTING", "CALL 77 STATUS RINGING", "CALL 77 STATUS INPROGRESS"}},
      {"SET CALL 77 STATUS FINISHED", {"CALL 77 STATUS FINISHED"}},
      {"SET CALL 77 STATUS FINISHED", {"ERROR 24 Cannot hangup inactive call"}},
      {"CALL 12ab", {"ERROR 92 Invalid number"}},
      {"CALL +", {"ERROR 92 Invalid number"}},
      {"CALL +4930999", {"CALL 78 STATUS ROUTING", "CALL 78 STATUS BUSY"}},
      {"SET CALL 4711 STATUS FINISHED", {"ERROR 11 Invalid call id"}},
      {"PING", {"PONG"}},
  };
  // Call ids run on from 77, so the busy call is 78 and the later call 79.
  for (const Case& c : cases) {
    const std::size_t before = d_.notes.size();
    EXPECT_EQ(Command(c.command), TRUE) << c.command;
    EXPECT_EQ(Notes(before, c.expected.size()), c.expected) << c.command;
  }
  // A call ended while it still rings gets no INPROGRESS afterwards.
  std::size_t before = d_.notes.size();
  Command("CALL alice.smith");
  EXPECT_EQ(Notes(before, 1), Texts{"CALL 79 STATUS ROUTING"});
  Command("SET CALL 79 STATUS FINISHED");
  // A condition that never holds simply pumps for 300 ms. That is long past the 60 ms answer
  // delay, giving a stray INPROGRESS time to show up.
  PumpUntil([] { return false; }, 300);
  EXPECT_EQ(Texts(d_.notes.begin() + static_cast<long>(before), d_.notes.end()),
            (Texts{"CALL 79 STATUS ROUTING", "CALL 79 STATUS FINISHED"}));
  // Blank commands are refused, and the client lives on.
  EXPECT_EQ(Command("  "), 0);
  EXPECT_EQ(Command(""), 0);
  before = d_.notes.size();
  Command("PING");
  EXPECT_EQ(Notes(before, 1), Texts{"PONG"});
  // A window that never attached is refused.
  HWND stranger = CreateWindowEx(0, "FakeDialer", "stranger", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                                 nullptr);
  std::string text = "CALL +4930123456";
  COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), text.data()};
  // The sender was never attached, so the command is refused with 0.
  EXPECT_EQ(SendMessage(sim.hwnd(), WM_COPYDATA, reinterpret_cast<WPARAM>(stranger), reinterpret_cast<LPARAM>(&cds)),
            0);
  DestroyWindow(stranger);
}

TEST_F(SkypeSimTest, IncomingCallsAndRemoteHangUpOnRequest) {
  Sim sim({"--no-stdin", "--first-call-id", "55"});
  ASSERT_TRUE(sim.hwnd());
  Discover();
  // Runs the simulator as a one-shot "send" tool and pumps this thread's messages while it runs,
  // up to 5 s. Returns the exit status, or -1 if the tool never ended.
  auto request = [](const std::string& r) {
    Sim tool({"send", r}, false);
    for (int i = 0; i < 500 && !tool.Exited(); ++i) {
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      usleep(10000);
    }
    return tool.status();
  };
  EXPECT_EQ(request("incoming pstn +4930555"), 0);
  EXPECT_EQ(Notes(0, 2), (Texts{"CALL 55 STATUS RINGING", "CALL 55 TYPE INCOMING_PSTN"}));
  Command("SET CALL 55 STATUS INPROGRESS");
  EXPECT_EQ(Notes(2, 1), Texts{"CALL 55 STATUS INPROGRESS"});
  EXPECT_EQ(request("hangup"), 0);
  EXPECT_EQ(Notes(3, 1), Texts{"CALL 55 STATUS FINISHED"});
  // An unanswered incoming call that the caller gives up is missed.
  EXPECT_EQ(request("incoming p2p alice.smith"), 0);
  // Hanging up call 56 before it was answered ends it as MISSED rather than FINISHED.
  EXPECT_EQ(request("hangup 56"), 0);
  EXPECT_EQ(Notes(4, 3), (Texts{"CALL 56 STATUS RINGING", "CALL 56 TYPE INCOMING_P2P", "CALL 56 STATUS MISSED"}));
  EXPECT_EQ(request("hangup 56"), 1);  // nothing left to hang up
  // An unrecognised request makes the tool exit with 1.
  EXPECT_EQ(request("ring twice"), 1);
}

TEST_F(SkypeSimTest, AttachStatusOptionAndSecondStart) {
  Sim sim({"--no-stdin", "--attach", "0x8001"});
  ASSERT_TRUE(sim.hwnd());
  Discover();
  ASSERT_EQ(d_.attaches.size(), 1u);
  // The --attach value is passed through as the attach status.
  EXPECT_EQ(d_.attaches[0].second, 0x8001);
  // Not connected: commands are refused.
  EXPECT_EQ(Command("GET USERSTATUS", sim.hwnd()), 0);

  // A second instance started while the first is running exits 0 without taking over: the class
  // still maps to the first window.
  Sim second({"--no-stdin"}, false);
  ASSERT_TRUE(PumpUntil([&] { return second.Exited(); }));
  EXPECT_EQ(second.status(), 0);
  EXPECT_NE(second.Output().find("already running"), std::string::npos);
  EXPECT_FALSE(sim.Exited());
  EXPECT_EQ(FindWindow("RingvaleVoipClientSim", nullptr), sim.hwnd());
}

class SkypeSimReplayTest : public SkypeSimTest {
 protected:
  // Plays `scenario` with this test as the dialer; returns the exit status.
  int Play(const std::string& scenario, std::string* output) {
    static int count = 0;
    const fs::path file = TempDir() / ("scenario" + std::to_string(++count) + ".txt");
    std::ofstream(file) << scenario;
    Sim sim({"--replay", file.string(), "--start-timeout", "5"});
    if (sim.hwnd()) Discover();  // a file it cannot read ends it before its window exists
    EXPECT_TRUE(PumpUntil([&] { return sim.Exited(); }, 20000));
    *output = sim.Output();
    return sim.status();
  }
};

TEST_F(SkypeSimReplayTest, AScenarioThatHoldsExitsWithZero) {
  // These replies play the dialer's side: each incoming notification from the replay triggers the
  // command the scenario's next ">" line expects.
  d_.replies = {{"CALL 55 STATUS RINGING", "SET CALL 55 STATUS INPROGRESS"},
                {"CALL 56 STATUS RINGING", "SET CALL 56 STATUS FINISHED"},
                {"USERSTATUS OFFLINE", "FOCUS"}};
  // The log ends in a blank, as the dialer's entries do; scenario lines cannot, so "text"
  // compares without trailing blanks.
  SetWindowText(d_.log, "Initialized Connected  [ID 55 Call Ringing- Added] ");
  std::string out;
  EXPECT_EQ(Play("# an incoming call answered\n"
                 "attach 0\n"
                 "userstatus OFFLINE\n"
                 "\n"
                 "< CALL 55 STATUS RINGING\n"
                 "> SET CALL 55 STATUS INPROGRESS\n"
                 "wait 100\n"
                 "<CALL 56 STATUS RINGING\n"
                 ">SET CALL 56 STATUS FINISHED   \n"
                 "log [ID 55 Call Ringing- Added]\n"
                 "text 1000 Initialized Connected  [ID 55 Call Ringing- Added]\n"
                 "attach 2\n"
                 "< USERSTATUS OFFLINE\n"
                 "> FOCUS\n",
                 &out),
            0)
      << out;
  // Twelve lines remain once the comment and blank lines are dropped, so all of them held.
  EXPECT_NE(out.find("replay: 12 lines held"), std::string::npos) << out;
  // The leading attach line applied before the first discover; the later one changed it.
  ASSERT_FALSE(d_.attaches.empty());
  // The leading "attach 0" applied before discovery, so the first attach reply carries 0 even
  // though "attach 2" comes later.
  EXPECT_EQ(d_.attaches[0].second, 0);
}

TEST_F(SkypeSimReplayTest, TheFirstLineThatDoesNotHoldIsNamedWithWhatWasSeen) {
  // The reply drops the '+', so the second line sees a different command.
  d_.replies = {{"CALL 77 STATUS ROUTING", "CALL 4930123456"}};
  struct Case {
    std::string scenario;
    std::string message;
  } cases[] = {
      {"< CALL 77 STATUS ROUTING\n> CALL +4930123456\n",
       "line 2 \"> CALL +4930123456\" did not hold: the dialer sent \"CALL 4930123456\""},
      {"wait 10\n\n> FOCUS\n", "line 3 \"> FOCUS\" did not hold: no command within 5 s"},
      {"text 1000 something else\n", "line 1 \"text 1000 something else\" did not hold: control 1000 shows \"Initialized \""},
      {"attach 0\nwait ten\n", "line 2 \"wait ten\": a number must follow"},
  };
  for (const Case& c : cases) {
    std::string out;
    EXPECT_EQ(Play(c.scenario, &out), 1) << c.scenario;
    EXPECT_NE(out.find("skype-sim: " + c.message), std::string::npos) << out;
  }
}

}  // namespace

// ---- the telephone lines of a replay, through a phone of the test's own ----------------------

namespace {

// Reports failure for the single key "9" and always claims to hear a dial tone. The keys it was
// asked to press are collected in `pressed`.
class ScriptedPhone final : public skypesim::PhoneLine {
 public:
  bool Press(const std::string& keys, std::string* problem) override {
    pressed += keys;
    if (keys == "9") *problem = "the cable is not connected";
    return keys != "9";
  }
  bool Hears(const std::string& tone, DWORD, std::string* seen) override {
    *seen = "dial tone";
    return tone == "dial";
  }
  std::string pressed;
};

TEST_F(SkypeSimTest, PhoneAndHearsLinesGoToThePhoneLine) {
  skypesim::Options options;
  options.recordCommands = true;
  options.echo = false;
  // An in-process simulator that records commands, so Replay runs against it directly in this
  // thread.
  skypesim::ClientSim sim(options);
  ASSERT_TRUE(sim.Create());
  Discover();  // the simulator lives in this thread: the broadcast reaches it directly
  ASSERT_TRUE(sim.Discovered());
  struct Case {
    std::string scenario;
    std::string failure;  // empty: every line holds
  } cases[] = {
      {"phone 4930#\nhears dial\n", ""},
      {"phone 1\nhears busy\n", "line 2 \"hears busy\" did not hold: dial tone"},
      {"phone 9\n", "line 1 \"phone 9\" did not hold: the cable is not connected"},
  };
  for (const Case& c : cases) {
    ScriptedPhone phone;
    std::istringstream in(c.scenario);
    std::vector<skypesim::ScenarioLine> lines;
    std::string error, failure;
    ASSERT_TRUE(skypesim::ParseScenario(in, &lines, &error)) << error;
    // The 1000 ms start timeout is not reached because the client was already discovered above.
    EXPECT_EQ(skypesim::Replay(sim, lines, phone, 1000, &failure), c.failure.empty()) << c.scenario;
    EXPECT_EQ(failure, c.failure);
    // Only the first case expects keys, and each case has its own phone, so `pressed` holds just
    // that case's keys.
    if (c.failure.empty()) {
      EXPECT_EQ(phone.pressed, "4930#");
    }
  }
}

}  // namespace
