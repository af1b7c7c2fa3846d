// The microphone tuner in its own process, in a fresh prefix and session on the simulated
// mixer and the virtual cable: its bar moves the mixer another program reads, another
// program's change shows in its window, a telephone's key moves its level, and it says what
// is missing when there is no mixer or no capture device.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "tests/support/fresh_session.h"
#include "tests/support/program_run.h"
#include "companions/Voxtrim/input_level.h"
#include "companions/Voxtrim/mic_volume.h"
#include "companions/Voxtrim/voxtrim_ids.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

using namespace std::chrono_literals;
using namespace voxtrim;

namespace {

std::string g_prefix, g_session;

// The command's exit status and its first line of output.
int Shell(const std::string& command, std::string* firstLine = nullptr) {
  // The command's standard error is discarded, so only its standard output is read.
  FILE* out = ::popen((command + " 2>/dev/null").c_str(), "r");
  if (!out) return -1;
  char buf[256] = {};
  if (std::fgets(buf, sizeof buf, out) && firstLine) {
    *firstLine = buf;
    while (!firstLine->empty() && (firstLine->back() == '\n' || firstLine->back() == '\r')) firstLine->pop_back();
  }
  // The rest of the output is drained so the command can finish writing before pclose waits for
  // it.
  while (std::fgets(buf, sizeof buf, out)) {
  }
  const int status = ::pclose(out);
  // A command that did not exit normally gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Voxtrim : public rv::testing::ProgramRun {
 public:
  explicit Voxtrim(const std::vector<std::string>& extraEnv = {})
      : ProgramRun(RV_VOXTRIM, kWindowClass, extraEnv) {}
};

class VoxtrimTest : public ::testing::Test {
 protected:
  // The audio variables are removed so that values from the outer environment do not reach the
  // tuners started here; SaysWhatIsMissing passes its own through the Voxtrim constructor.
  static void SetUpTestSuite() {
    const auto fresh = rv::testing::UseFreshPrefixAndSession("voxtrim");
    g_prefix = fresh.prefix;
    g_session = fresh.session;
    ::unsetenv("RINGVALE_AUDIO_IN");
    ::unsetenv("RINGVALE_AUDIO_OUT");
    ::unsetenv("RINGVALE_MIXER");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(g_prefix);
    std::filesystem::remove_all(g_session);
  }
  static std::string MixerGet() {
    std::string line;
    // A failed call gives "<failed>", so the EXPECT_EQ checks against it fail visibly.
    return Shell(std::string(RV_MIXERCTL) + " get", &line) == 0 ? line : "<failed>";
  }
};

TEST(VoxtrimUnits, PercentAndRawMeetAtTheEnds) {
  struct Case {
    LONG raw;
    int percent;
  } cases[] = {{0, 0}, {327, 0}, {328, 1}, {26214, 40}, {32768, 50}, {52428, 80}, {65535, 100}};
  for (const auto& c : cases) EXPECT_EQ(c.percent, MicVolume::ToPercent(c.raw, 0, 65535)) << c.raw;
  EXPECT_EQ(26214, MicVolume::ToRaw(40, 0, 65535));
  EXPECT_EQ(65535, MicVolume::ToRaw(100, 0, 65535));
  EXPECT_EQ(0, MicVolume::ToRaw(-5, 0, 65535));
  // With a range of -100 to 100, 0 % is the low end, and raw 0 is the middle (50 %).
  EXPECT_EQ(-100, MicVolume::ToRaw(0, -100, 100));
  EXPECT_EQ(50, MicVolume::ToPercent(0, -100, 100));
  // Each percent must survive the round trip through raw and back, so the slider never drifts when
  // it is reread.
  for (int p = 0; p <= 100; ++p) EXPECT_EQ(p, MicVolume::ToPercent(MicVolume::ToRaw(p, 0, 65535), 0, 65535));

  // Samples lie around 128: a step of 1 is expected to show as 1 %, and reaching 0 as 100 %.
  const BYTE quiet[] = {128, 128, 129, 127};
  const BYTE loud[] = {128, 0, 200, 255};
  EXPECT_EQ(1, InputLevel::PeakPercent(quiet, sizeof quiet));
  EXPECT_EQ(100, InputLevel::PeakPercent(loud, sizeof loud));
  // Only the first two samples, both 128, are read here, so the level is 0.
  EXPECT_EQ(0, InputLevel::PeakPercent(quiet, 2));
}

TEST_F(VoxtrimTest, SliderAndMixerFollowEachOtherAcrossProcesses) {
  // 19660 is 29.999 % of 65535, which rounds to the 30 % checked below.
  ASSERT_EQ(0, Shell(std::string(RV_MIXERCTL) + " set 19660"));
  Voxtrim tuner;
  ASSERT_TRUE(tuner.Window());
  EXPECT_TRUE(tuner.WaitText(IDC_VOLUME, "Microphone volume: 30 %", 5000ms)) << tuner.Text(IDC_VOLUME);
  EXPECT_EQ(30, tuner.Read(IDC_VOLUME_BAR).scrollPos);

  std::string error;
  ASSERT_TRUE(rv::automation::Scroll(tuner.Window(), IDC_VOLUME_BAR, 40, &error)) << error;
  EXPECT_TRUE(tuner.WaitText(IDC_VOLUME, "Microphone volume: 40 %", 3000ms)) << tuner.Text(IDC_VOLUME);
  // 40 % maps to 26214, the same value the unit case expects from ToRaw.
  EXPECT_EQ("26214", MixerGet());

  ASSERT_EQ(0, Shell(std::string(RV_MIXERCTL) + " set 52428"));
  EXPECT_TRUE(tuner.WaitText(IDC_VOLUME, "Microphone volume: 80 %", 3000ms)) << tuner.Text(IDC_VOLUME);
  EXPECT_EQ(80, tuner.Read(IDC_VOLUME_BAR).scrollPos);

  ASSERT_TRUE(rv::automation::Click(tuner.Window(), IDOK, &error)) << error;
  EXPECT_EQ(0, tuner.WaitExit(5000ms));
  EXPECT_EQ("52428", MixerGet()) << "closing leaves the volume where it was set";
}

// A key pressed on the telephone raises the level shown; silence brings it back down.
TEST_F(VoxtrimTest, LevelFollowsTheCapturedSound) {
  ASSERT_EQ(0, Shell(std::string(RV_MIXERCTL) + " set 65535"));
  Voxtrim tuner;
  ASSERT_TRUE(tuner.Window());
  ASSERT_TRUE(tuner.WaitText(IDC_LEVEL, "Input level: 0 %", 5000ms)) << tuner.Text(IDC_LEVEL);
  // The phone simulator is started before the wait so that its tones play while the level is being
  // polled.
  FILE* phone = ::popen((std::string(RV_PHONE_SIM) + " press 5 --on 800 --level 60 2>/dev/null").c_str(), "r");
  ASSERT_TRUE(phone);
  int loudest = 0;
  tuner.WaitControl(
      IDC_LEVEL,
      [&](const rv::automation::ControlState& s) {
        int percent = 0;
        // The highest value seen is kept, because the level can fall again between two polls.
        if (std::sscanf(s.text.c_str(), "Input level: %d %%", &percent) == 1) loudest = std::max(loudest, percent);
        return loudest >= 50;
      },
      5000ms);
  EXPECT_GE(loudest, 50) << "the key's tones were heard";
  // pclose waits for the simulator to end; its exit status must be 0.
  EXPECT_EQ(0, WEXITSTATUS(::pclose(phone)));
  EXPECT_TRUE(tuner.WaitText(IDC_LEVEL, "Input level: 0 %", 3000ms)) << tuner.Text(IDC_LEVEL);
}

TEST_F(VoxtrimTest, SaysWhatIsMissing) {
  Voxtrim tuner({"RINGVALE_MIXER=none", "RINGVALE_AUDIO_IN=none"});
  ASSERT_TRUE(tuner.Window());
  EXPECT_TRUE(tuner.WaitText(IDC_VOLUME, "No mixer: the microphone volume cannot be set here.", 5000ms))
      << tuner.Text(IDC_VOLUME);
  // This text is read right after the volume text has appeared, without a wait of its own.
  EXPECT_EQ("No recording device: the input level cannot be shown.", tuner.Text(IDC_LEVEL));
  EXPECT_FALSE(tuner.Read(IDC_VOLUME_BAR).enabled);
  std::string error;
  // WM_CLOSE is sent instead of clicking IDOK, to check that closing the window this way also
  // exits with status 0.
  ASSERT_TRUE(rv::automation::Send(tuner.Window(), WM_CLOSE, 0, 0, nullptr, &error)) << error;
  EXPECT_EQ(0, tuner.WaitExit(5000ms));
}

}  // namespace
