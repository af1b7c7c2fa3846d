// The simulated card is one card for every process of the installation: mixerctl in one
// process sets the recording microphone, another mixerctl and this process read it back, and
// a change made here is what the next mixerctl reads.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/mixer/mixer.h"
#include "platform/mixer/simulated.h"

extern char** environ;

namespace {

class MixerctlProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rv-mixerctl-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    prefix_ = tmpl;
    ::setenv("RINGVALE_PREFIX", prefix_.c_str(), 1);
    ::unsetenv("RINGVALE_MIXER");
  }
  void TearDown() override { std::filesystem::remove_all(prefix_); }

  // Runs mixerctl with the test's prefix; returns its exit code and standard output.
  int Mixerctl(std::vector<std::string> args, std::string* out = nullptr) {
    const std::string outFile = prefix_ + "/out.txt";
    args.insert(args.begin(), RV_MIXERCTL);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = -1;
    EXPECT_EQ(0, posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ));
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    EXPECT_EQ(pid, waitpid(pid, &status, 0));
    if (out) {
      std::ifstream in(outFile);
      *out = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  DWORD MicVolume(HMIXER h, const DWORD* set = nullptr) {
    DWORD v = set ? *set : 0;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = rv::mixer::SimulatedMixer::kDefaultRecordingMicVolume;
    d.cChannels = 1;
    d.cbDetails = sizeof v;
    d.paDetails = &v;
    auto obj = reinterpret_cast<HMIXEROBJ>(h);
    EXPECT_EQ(MMSYSERR_NOERROR, set ? mixerSetControlDetails(obj, &d, 0) : mixerGetControlDetailsA(obj, &d, 0));
    return v;
  }

  std::string prefix_;
};

TEST_F(MixerctlProcessTest, TheSimulatedCardIsSharedByEveryProcess) {
  HMIXER h = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h, 0, 0, 0, 0));
  EXPECT_EQ(65535u, MicVolume(h));

  ASSERT_EQ(0, Mixerctl({"set", "19660"}));
  EXPECT_EQ(19660u, MicVolume(h)) << "this process sees the other's change at its next read";
  std::string out;
  ASSERT_EQ(0, Mixerctl({"get"}, &out));
  EXPECT_EQ("19660\n", out);

  const DWORD v = 52428;
  MicVolume(h, &v);
  ASSERT_EQ(0, Mixerctl({"get"}, &out));
  EXPECT_EQ("52428\n", out);
  EXPECT_EQ(MMSYSERR_NOERROR, mixerClose(h));

  // Failure is an exit code, and changes nothing.
  EXPECT_EQ(1, Mixerctl({"set", "65536"}));
  ASSERT_EQ(0, Mixerctl({"get"}, &out));
  EXPECT_EQ("52428\n", out);
}

TEST_F(MixerctlProcessTest, ConcurrentWritersOfDifferentControlsLoseNothing) {
  // Two processes set two controls many times at once; the last value of each survives.
  auto burst = [&](const char* control, int from) {
    pid_t pid = fork();
    if (pid == 0) {
      for (int i = 0; i < 30; ++i) {
        std::string v = std::to_string(from + i);
        std::string prog = RV_MIXERCTL;
        std::vector<char*> argv = {prog.data(), const_cast<char*>("set"), v.data(),
                                   const_cast<char*>("-c"), const_cast<char*>(control), nullptr};
        pid_t c = -1;
        if (posix_spawn(&c, argv[0], nullptr, nullptr, argv.data(), environ) != 0) _exit(2);
        int st = 0;
        waitpid(c, &st, 0);
        if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) _exit(3);
      }
      _exit(0);
    }
    return pid;
  };
  const pid_t a = burst("12", 1000);  // recording microphone volume
  const pid_t b = burst("7", 2000);   // playback line-in volume
  for (pid_t p : {a, b}) {
    int st = 0;
    ASSERT_EQ(p, waitpid(p, &st, 0));
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0);
  }
  std::string out;
  ASSERT_EQ(0, Mixerctl({"get", "-c", "12"}, &out));
  EXPECT_EQ("1029\n", out);
  ASSERT_EQ(0, Mixerctl({"get", "-c", "7"}, &out));
  EXPECT_EQ("2029\n", out);
}

}  // namespace
