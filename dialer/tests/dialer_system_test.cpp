// The dialer as a person runs it: real processes in a fresh prefix and session, the simulated
// client, the controls registered with regsvr32, the cable as the sound card. The session is
// read with winctl, the registry written with reg, the microphone level read with mixerctl.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

std::string Env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Runs a shell command; its standard output, and its exit status in *status.
std::string Shell(const std::string& command, int* status = nullptr) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  const int rc = pclose(p);
  if (status) *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  return out;
}

bool WaitFor(const std::function<bool()>& done, int seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return done();
}

class DialerSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    bin_ = Env("RV_BIN_DIR");
    source_ = Env("RV_SOURCE_DIR");
    ASSERT_FALSE(bin_.empty()) << "run through ctest (RV_BIN_DIR)";
    char tmpl[] = "/tmp/rv-dialer-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    const std::string prefix = dir_ + "/prefix", session = dir_ + "/session";
    mkdir(prefix.c_str(), 0700);
    mkdir(session.c_str(), 0700);
    setenv("RINGVALE_PREFIX", prefix.c_str(), 1);
    setenv("RINGVALE_SESSION", session.c_str(), 1);
    unsetenv("RINGVALE_AUDIO_IN");
    unsetenv("RINGVALE_AUDIO_OUT");
    unsetenv("RINGVALE_MSGBOX_ANSWERS");
    int status = -1;
    Shell("RV_BIN='" + bin_ + "' '" + source_ + "/scripts/make-prefix.sh' '" + prefix + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << "make-prefix.sh";
  }

  void TearDown() override {
    // Everything this test started lives in its own session: end those processes.
    for (const auto& line : Lines(Winctl("list"))) {
      const auto cols = Split(line);
      if (cols.size() > 1) {
        const pid_t pid = static_cast<pid_t>(std::atol(cols[1].c_str()));
        if (pid > 1 && pid != getpid()) kill(pid, SIGKILL);
      }
    }
    for (pid_t pid : started_) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    Shell("rm -rf '" + dir_ + "'");
  }

  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream ss(text);
    for (std::string line; std::getline(ss, line);) lines.push_back(line);
    return lines;
  }
  static std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> cols;
    std::stringstream ss(line);
    for (std::string col; std::getline(ss, col, '\t');) cols.push_back(col);
    return cols;
  }
  std::string Tool(const std::string& name, const std::string& args, int* status = nullptr) {
    return Shell("'" + bin_ + "/" + name + "' " + args + " 2>/dev/null", status);
  }
  std::string Winctl(const std::string& args, int* status = nullptr) { return Tool("winctl", args, status); }

  // Starts `program` with extra environment entries; its output goes to `log`.
  pid_t Start(const std::string& program, const std::string& log, const std::map<std::string, std::string>& env = {},
              std::vector<std::string> args = {}) {
    args.insert(args.begin(), program);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
      const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(fd, 1);
      dup2(fd, 2);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    started_.push_back(pid);
    return pid;
  }
  // The exit status, or -1 when it has not ended within `seconds`.
  int WaitExit(pid_t pid, int seconds) {
    int status = 0;
    const bool ended = WaitFor([&] { return waitpid(pid, &status, WNOHANG) == pid; }, seconds);
    if (!ended) return -1;
    std::erase(started_, pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The window whose class and title begin as given; its handle and whether it is visible.
  bool FindWindow(const std::string& cls, const std::string& titleStart, std::string* hwnd, bool* visible = nullptr) {
    for (const auto& line : Lines(Winctl("list"))) {
      const auto cols = Split(line);
      if (cols.size() >= 5 && cols[3] == cls && cols[4].rfind(titleStart, 0) == 0) {
        if (hwnd) *hwnd = cols[0];
        if (visible) *visible = cols[2] == "visible";
        return true;
      }
    }
    return false;
  }
  std::string ControlText(const std::string& hwnd, int id) {
    for (const auto& line : Lines(Winctl("text " + hwnd + " " + std::to_string(id))))
      if (line.rfind("text: ", 0) == 0) return line.substr(6);
    return "";
  }
  std::string TrayTip() {
    for (const auto& line : Lines(Winctl("tray list"))) {
      const auto cols = Split(line);
      if (cols.size() >= 5 && cols[1] == "135") return cols[4];
    }
    return "";
  }
  bool HasTrayIcon() { return !Lines(Winctl("tray list")).empty(); }

  // The simulated client, running before the dialer starts it again (a second start of the
  // client finds the first and ends).
  void StartClient() {
    const std::string log = dir_ + "/client.txt";
    Start(bin_ + "/skype-sim", log);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(log).find("READY") != std::string::npos; }, 30));
  }
  void SetTuningResult(const std::string& value) {
    Tool("reg", "add 'HKLM\\Software\\Corvane\\Tuning' /v PassedSteps /t REG_SZ /d " + value + " /f");
  }

  std::string bin_, source_, dir_;
  std::vector<pid_t> started_;
};

TEST_F(DialerSystemTest, StartsRunsAndExits) {
  StartClient();
  const std::string log = dir_ + "/dialer.txt";
  const pid_t dialer = Start(bin_ + "/HalvicRingvale", log);

  // Running: the tray icon carries the title and the user's name, the client is attached.
  ASSERT_TRUE(WaitFor([&] { return TrayTip().find("ringvale.tester") != std::string::npos; }, 60)) << ReadFile(log);
  std::string hwnd;
  bool visible = true;
  ASSERT_TRUE(FindWindow("#32770", "Halvic@Ringvale 2", &hwnd, &visible));
  EXPECT_FALSE(visible) << "the dialer lives in the tray";
  EXPECT_EQ(TrayTip().rfind("Halvic@Ringvale 2.1.0 ", 0), 0u);
  EXPECT_TRUE(WaitFor([&] { return ControlText(hwnd, 1000).find("Connected ") != std::string::npos; }, 30));
  EXPECT_EQ(ControlText(hwnd, 1005), "Online");

  // The road of one call: keys pressed on the telephone become the client's commands, and the
  // end of the call sends the dial tone to the handset.
  const std::string client = dir_ + "/client.txt";
  int status = -1;
  Tool("phone-sim", "press 4930123456#", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(client).find("<- CALL +4930123456") != std::string::npos; }, 30))
      << ReadFile(client);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(client).find("-> CALL 77 STATUS INPROGRESS") != std::string::npos; }, 30));
  Tool("phone-sim", "press '*#'", &status);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(client).find("<- SET CALL 77 STATUS FINISHED") != std::string::npos; }, 30))
      << ReadFile(client);
  Tool("phone-sim", "expect dial --within 10000", &status);
  EXPECT_EQ(status, 0) << "the handset hears the dial tone after the call";

  // A double click on the tray icon opens the window; Close hides it again.
  Winctl("tray dblclick '#32770'");
  EXPECT_TRUE(WaitFor([&] { return FindWindow("#32770", "Halvic@Ringvale 2", nullptr, &visible) && visible; }, 10));
  Winctl("command " + hwnd + " 32793");
  EXPECT_TRUE(WaitFor([&] { return FindWindow("#32770", "Halvic@Ringvale 2", nullptr, &visible) && !visible; }, 10));

  // A second start brings the first instance forward and ends with 1.
  const pid_t second = Start(bin_ + "/HalvicRingvale", dir_ + "/second.txt");
  EXPECT_EQ(WaitExit(second, 60), 1);
  EXPECT_TRUE(WaitFor([&] { return FindWindow("#32770", "Halvic@Ringvale 2", nullptr, &visible) && visible; }, 10));

  // Exit from the menu: the program ends normally and takes its icon with it.
  Winctl("command " + hwnd + " 1");
  EXPECT_EQ(WaitExit(dialer, 60), 0);
  EXPECT_FALSE(HasTrayIcon());
}

// The client dies in the middle of a call and is started again: the dead client's call can
// never end, and must not make the dialer refuse the new client's calls.
TEST_F(DialerSystemTest, ClientRestartedMidCallTakesTheNextCall) {
  const std::string firstLog = dir_ + "/client.txt", secondLog = dir_ + "/client2.txt";
  const pid_t first = Start(bin_ + "/skype-sim", firstLog);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(firstLog).find("READY") != std::string::npos; }, 30));
  const std::string log = dir_ + "/dialer.txt";
  Start(bin_ + "/HalvicRingvale", log);
  ASSERT_TRUE(WaitFor([&] { return TrayTip().find("ringvale.tester") != std::string::npos; }, 60)) << ReadFile(log);

  int status = -1;
  Tool("phone-sim", "press 4930123456#", &status);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(firstLog).find("-> CALL 77 STATUS INPROGRESS") != std::string::npos; }, 30))
      << ReadFile(firstLog);
  kill(first, SIGKILL);
  WaitExit(first, 30);

  Start(bin_ + "/skype-sim", secondLog, {}, {"--first-call-id", "90"});
  ASSERT_TRUE(WaitFor([&] { return ReadFile(secondLog).find("READY") != std::string::npos; }, 30))
      << ReadFile(secondLog);
  // "*#": the dialer finds the new client on its way to ending the lost call.
  Tool("phone-sim", "press '*#'", &status);
  Tool("phone-sim", "expect dial --within 10000", &status);
  ASSERT_EQ(status, 0);

  Tool("skype-sim", "send incoming p2p", &status);
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(WaitFor([&] { return ReadFile(secondLog).find("TYPE INCOMING_P2P") != std::string::npos; }, 30))
      << ReadFile(secondLog);
  EXPECT_NE(ReadFile(secondLog).find("<- FOCUS"), std::string::npos);
  Tool("phone-sim", "expect silence --within 5000", &status);  // the incoming signal is over
  Tool("phone-sim", "press 5", &status);
  std::string hwnd;
  FindWindow("#32770", "Halvic@Ringvale 2", &hwnd);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(secondLog).find("<- SET CALL 90 STATUS INPROGRESS") != std::string::npos; }, 30))
      << ReadFile(secondLog) << ControlText(hwnd, 1000);
  EXPECT_EQ(ReadFile(secondLog).find("STATUS FINISHED"), std::string::npos) << ReadFile(secondLog);
}

TEST_F(DialerSystemTest, IncompleteTuningAsksAndEndsWithMinusTwo) {
  // The dialer starts the tuner from its own folder: a copy of the dialer beside a stand-in
  // tuner that leaves a mark.
  const std::string folder = dir_ + "/bin";
  mkdir(folder.c_str(), 0700);
  Shell("cp '" + bin_ + "/HalvicRingvale' '" + folder + "/'");
  const std::string mark = dir_ + "/tuner-ran";
  {
    std::ofstream tuner(folder + "/DTMFCalibra");
    tuner << "#!/bin/sh\ntouch '" << mark << "'\n";
  }
  chmod((folder + "/DTMFCalibra").c_str(), 0755);
  SetTuningResult("1");

  // The lock holds the microphone at its stored level while the dialer runs, and gives it
  // back when the dialer ends, also on this early exit.
  Tool("reg", "add 'HKLM\\Software\\Corvane\\Microphone' /v MicVolume /t REG_DWORD /d 80 /f");
  Tool("mixerctl", "set 19660");  // 30 percent
  const std::string before = Tool("mixerctl", "get");

  const struct {
    const char* answer;
    bool tunerStarts;
  } cases[] = {{"7", false}, {"6", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    std::remove(mark.c_str());
    const std::string log = dir_ + "/gate.txt";
    const pid_t dialer = Start(folder + "/HalvicRingvale", log, {{"RINGVALE_MSGBOX_ANSWERS", c.answer}});
    EXPECT_EQ(WaitExit(dialer, 60), 254) << ReadFile(log);  // -2
    const std::string out = ReadFile(log);
    EXPECT_NE(out.find("Halvic requires that you complete"), std::string::npos) << out;
    EXPECT_EQ(WaitFor([&] { return access(mark.c_str(), F_OK) == 0; }, c.tunerStarts ? 10 : 1), c.tunerStarts);
    EXPECT_EQ(Tool("mixerctl", "get"), before) << "the microphone has its level back";
    EXPECT_FALSE(HasTrayIcon());
    EXPECT_FALSE(FindWindow("RingvaleVoipClientSim", "", nullptr)) << "the client is not started";
  }
}

TEST_F(DialerSystemTest, SelfTestWithoutTheCableEndsBeforeTheClient) {
  const std::string log = dir_ + "/dialer.txt";
  const pid_t dialer = Start(bin_ + "/HalvicRingvale", log, {{"RINGVALE_AUDIO_OUT", "null"}});
  EXPECT_EQ(WaitExit(dialer, 60), 0);
  const std::string out = ReadFile(log);
  EXPECT_NE(out.find("Halvic Testing"), std::string::npos) << out;
  EXPECT_NE(out.find("Please check your Halvic"), std::string::npos) << out;
  EXPECT_FALSE(FindWindow("RingvaleVoipClientSim", "", nullptr));
  EXPECT_FALSE(HasTrayIcon());
}

TEST_F(DialerSystemTest, NoRecordingInputEndsWithOne) {
  const std::string log = dir_ + "/dialer.txt";
  const pid_t dialer = Start(bin_ + "/HalvicRingvale", log, {{"RINGVALE_AUDIO_IN", "none"}});
  EXPECT_EQ(WaitExit(dialer, 60), 1) << ReadFile(log);
  EXPECT_FALSE(FindWindow("RingvaleVoipClientSim", "", nullptr));
  EXPECT_FALSE(HasTrayIcon());
}

TEST_F(DialerSystemTest, ManualTuningShowsThePhoneKeys) {
  StartClient();
  const std::string log = dir_ + "/dialer.txt";
  const pid_t dialer = Start(bin_ + "/HalvicRingvale", log);
  ASSERT_TRUE(WaitFor([&] { return TrayTip().find("ringvale.tester") != std::string::npos; }, 60)) << ReadFile(log);
  std::string hwnd;
  ASSERT_TRUE(FindWindow("#32770", "Halvic@Ringvale 2", &hwnd));

  // F6's command opens the tuner; the keys pressed on the telephone appear in it.
  Winctl("command " + hwnd + " 32792");
  std::string tuner;
  bool visible = false;
  ASSERT_TRUE(WaitFor([&] { return FindWindow("#32770", "Phone Keys Tuner", &tuner, &visible) && visible; }, 10));
  int status = -1;
  Tool("phone-sim", "press 123", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(WaitFor([&] { return ControlText(tuner, 1044) == "3"; }, 30)) << ControlText(tuner, 1046);
  EXPECT_EQ(ControlText(tuner, 1046), "123");

  // "*#" clears the tuner and ends nothing; a number with "#" calls nobody.
  Tool("phone-sim", "press '*#'", &status);
  EXPECT_TRUE(WaitFor([&] { return ControlText(tuner, 1044) == "0"; }, 30)) << ControlText(tuner, 1046);
  Tool("phone-sim", "press 12#", &status);
  EXPECT_TRUE(WaitFor([&] { return ControlText(tuner, 1044) == "3"; }, 30)) << ControlText(tuner, 1046);
  const std::string client = dir_ + "/client.txt";
  EXPECT_EQ(ReadFile(client).find("<- CALL "), std::string::npos) << ReadFile(client);
  EXPECT_EQ(ReadFile(client).find("<- SET CALL"), std::string::npos) << ReadFile(client);

  // Close gives the keys back to the dialer.
  Winctl("click " + tuner + " 1");
  ASSERT_TRUE(WaitFor([&] { return !FindWindow("#32770", "Phone Keys Tuner", nullptr); }, 10));
  Tool("phone-sim", "press 4930123456#", &status);
  EXPECT_TRUE(WaitFor([&] { return ReadFile(client).find("<- CALL +4930123456") != std::string::npos; }, 30))
      << ReadFile(client);

  Winctl("command " + hwnd + " 1");
  EXPECT_EQ(WaitExit(dialer, 60), 0);
}

}  // namespace
