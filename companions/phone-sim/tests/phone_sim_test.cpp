// phone-sim as a separate process, plugged into the cable this test process records from with
// the key filter's engine (waveIn on the virtual cable, the detector, the interpreter). Real
// clock, in a fresh prefix and session.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "dtmf_filter/FilterEngine.h"
#include "platform/audio/cable_link.h"
#include "platform/audio/sound.h"
#include "platform/core/core.h"

namespace {

std::string TempDir(const char* what) {
  std::string tmpl = std::string("/tmp/rv-phone-sim-") + what + "-XXXXXX";
  const char* d = ::mkdtemp(tmpl.data());
  return d ? d : "";
}

class Keys final : public IFilterEvents {
 public:
  void Detected(std::string& n) override {
    std::lock_guard lock(mutex_);
    keys_ += n;
  }
  void CallCommand(std::string&) override {}
  void EndCallCommand() override {}
  std::string Get() {
    std::lock_guard lock(mutex_);
    return keys_;
  }

 private:
  std::mutex mutex_;
  std::string keys_;
};

template <class Pred>
bool WaitFor(Pred pred, DWORD ms) {
  const DWORD start = GetTickCount();
  while (!pred()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(20);
  }
  return true;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
int Sim(const std::string& args) { return Shell(std::string(RV_PHONE_SIM) + " " + args); }

// A WAVE image of two tones (8000 Hz, 8-bit), as the computer plays them to the handset.
std::vector<BYTE> TwoTones(double f1, double f2, int ms) {
  const std::uint32_t n = static_cast<std::uint32_t>(ms) * 8;
  std::vector<BYTE> w;
  auto put = [&](std::uint32_t x, int bytes) {
    for (int i = 0; i < bytes; ++i) w.push_back(static_cast<BYTE>(x >> (8 * i)));
  };
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  put(36 + n + (n & 1), 4);
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put(16, 4), put(1, 2), put(1, 2), put(8000, 4), put(8000, 4), put(1, 2), put(8, 2);
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put(n, 4);
  for (std::uint32_t i = 0; i < n; ++i) {
    const double t = i / 8000.0;
    w.push_back(static_cast<BYTE>(std::lround(128 + 40 * (std::sin(2 * M_PI * f1 * t) + std::sin(2 * M_PI * f2 * t)))));
  }
  if (n & 1) w.push_back(0);
  return w;
}

class PhoneSim : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ::setenv("RINGVALE_PREFIX", TempDir("prefix").c_str(), 1);
    ::setenv("RINGVALE_SESSION", TempDir("session").c_str(), 1);
    ::unsetenv("RINGVALE_AUDIO_IN");
    ::unsetenv("RINGVALE_AUDIO_OUT");
  }
  void SetUp() override {
    engine = std::make_unique<CFilterEngine>(&keys, nullptr);
    engine->Detector().SetThreshold(10);
    ASSERT_TRUE(engine->Start());
    ASSERT_TRUE(WaitFor([] { return rv::audio::CableEndOffered(); }, 3000));
  }
  void TearDown() override {
    engine->Stop();
    engine.reset();
  }

  Keys keys;
  std::unique_ptr<CFilterEngine> engine;
};

std::string Output(const std::string& command, int* status) {
  FILE* out = ::popen(command.c_str(), "r");
  std::string text;
  char buf[256];
  while (out && std::fgets(buf, sizeof buf, out)) text += buf;
  const int st = out ? ::pclose(out) : -1;
  *status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return text;
}

TEST_F(PhoneSim, PressedKeysAreDecodedByTheRecordingProcess) {
  // --mark tells when each key's tone went into the cable, on the session's tick count.
  const DWORD before = GetTickCount();
  int status = -1;
  const std::string marks = Output(std::string(RV_PHONE_SIM) + " press 12,3# --mark", &status);
  ASSERT_EQ(status, 0);
  EXPECT_TRUE(WaitFor([&] { return keys.Get() == "123#"; }, 2000)) << keys.Get();
  EXPECT_FALSE(rv::audio::CableEndPlugged()) << "press unplugs when done";
  // "KEY START END" a line, in the order the tones went out ("," is a pause, no key).
  std::istringstream lines(marks);
  std::string pressed;
  std::vector<unsigned long> times{before};
  char key = 0;
  unsigned long from = 0, to = 0;
  while (lines >> key >> from >> to) {
    pressed += key;
    times.push_back(from);
    times.push_back(to);
  }
  times.push_back(GetTickCount());
  EXPECT_EQ(pressed, "123#") << marks;
  EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << marks;
}

// Interactive: each line typed is pressed; an empty line ends.
TEST_F(PhoneSim, InteractiveLinesArePressed) {
  EXPECT_EQ(Shell("(echo 47; sleep 1.2; echo '*'; sleep 0.8; echo) | " + std::string(RV_PHONE_SIM) + " 2>/dev/null"), 0);
  EXPECT_TRUE(WaitFor([&] { return keys.Get() == "47*"; }, 2000)) << keys.Get();
}

// A telephone killed in the middle of a key run: the recording goes on, and the next one is
// heard.
TEST_F(PhoneSim, PhoneDyingMidStreamLeavesTheCableWorking) {
  Shell(std::string(RV_PHONE_SIM) + " press 555555555555 & sleep 1; kill -9 $!; wait");
  ASSERT_TRUE(WaitFor([] { return !rv::audio::CableEndPlugged(); }, 2000));
  Sleep(500);  // what was already on its way
  const std::string before = keys.Get();
  EXPECT_FALSE(before.empty()) << "some keys came before it died";
  EXPECT_LT(before.size(), 12u);
  ASSERT_EQ(Sim("press 9#"), 0);
  EXPECT_TRUE(WaitFor([&] { return keys.Get() == before + "9#"; }, 2000)) << keys.Get();
}

// The handset hears what the computer plays, named.
TEST_F(PhoneSim, ListenNamesWhatTheHandsetHears) {
  FILE* out = ::popen((std::string(RV_PHONE_SIM) + " listen --seconds 3").c_str(), "r");
  ASSERT_TRUE(out);
  ASSERT_TRUE(WaitFor([] { return rv::audio::CableEndPlugged(); }, 3000));
  Sleep(300);
  const auto dial = TwoTones(351, 439, 1000);
  ASSERT_TRUE(sndPlaySound(reinterpret_cast<LPCSTR>(dial.data()), SND_ASYNC | SND_MEMORY));
  std::string text;
  char buf[256];
  while (std::fgets(buf, sizeof buf, out)) text += buf;
  EXPECT_EQ(::pclose(out), 0);
  // "SECONDS NAME" lines: the dial tone, then silence once it ended.
  std::vector<std::string> names;
  double dialAt = -1, quietAt = -1;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    const std::size_t space = line.find(' ');
    ASSERT_NE(space, std::string::npos) << line;
    names.push_back(line.substr(space + 1));
    const double t = std::atof(line.c_str());
    if (names.back() == "dial") dialAt = t;
    if (names.back() == "silence") quietAt = t;
  }
  ASSERT_EQ(names, (std::vector<std::string>{"dial", "silence"})) << text;
  EXPECT_NEAR(quietAt - dialAt, 1.0, 0.15) << text;
}

}  // namespace

namespace {

// expect: the exit code says whether the tone came; what came instead is reported.
TEST_F(PhoneSim, ExpectWaitsForOneToneAndReportsWhatElseWasHeard) {
  const std::string report = TempDir("heard") + "/heard.txt";
  const auto dial = TwoTones(351, 439, 1500);
  ASSERT_TRUE(sndPlaySound(reinterpret_cast<LPCSTR>(dial.data()), SND_ASYNC | SND_MEMORY));
  EXPECT_EQ(Sim("expect dial --within 3000"), 0);
  EXPECT_EQ(Sim("expect busy --within 2500 --heard " + report), 1);
  std::string text;
  {
    std::ifstream in(report);
    std::getline(in, text);
  }
  EXPECT_NE(text.find("expected busy within 2500 ms, heard "), std::string::npos) << text;
  EXPECT_NE(text.find("silence"), std::string::npos) << text;  // the dial tone ended meanwhile
  // Nothing plays now: silence is heard.
  EXPECT_EQ(Sim("expect silence --within 3000"), 0);
  EXPECT_EQ(Sim("expect dtmf:5 --within 500"), 1);
  EXPECT_EQ(Sim("expect ringing 2>/dev/null"), 2);
}

// Command lines it cannot carry out safely are refused before anything is sent or allocated.
TEST_F(PhoneSim, OutOfRangeOptionsAreRefused) {
  for (const char* args : {"press 1 --on 1e12", "press 1 --off -5", "press 1 --level nan", "press 1 --twist 90",
                           "press 1 --on", "expect dial --within nan", "expect dial --within", "listen --seconds inf",
                           "wav /dev/null 1 --noise 1000"}) {
    EXPECT_EQ(Sim(std::string(args) + " 2>/dev/null"), 2) << args;
  }
  EXPECT_FALSE(rv::audio::CableEndPlugged());
}

}  // namespace
