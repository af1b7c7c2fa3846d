// sndPlaySound with the recorder as output: replacement, looping, stopping, refusal of broken
// images, and the waiting of synchronous calls on the virtual clock.
#include <gtest/gtest.h>

#include "platform/audio/devices.h"
#include "platform/audio/sound.h"
#include "platform/audio/tests/test_util.h"
#include "platform/core/core.h"

namespace {

using namespace rv::audio;
using namespace rv::audio::test;

// Every test runs on a virtual clock set to 5000 ms, and the recorder stands in as the output
// device, so each recorded entry carries a tick of 5000 plus whatever the test has advanced.
class Sound : public ::testing::Test {
 protected:
  void SetUp() override {
    // With the clock starting at 5000, a sound started before any Advance is logged at tick 5000.
    // Advance(1000) then moves the clock to 6000, which is the stop tick the first test expects.
    rv::clock::UseVirtualClock(5000);
    UseOutputDevice(recorder);
  }
  void TearDown() override {
    // A null request stops whatever is still sounding before the recorder is detached, so no loop
    // carries over into the next test.
    sndPlaySound(nullptr, 0);
    UseOutputDevice(nullptr);
    rv::clock::UseRealClock();
  }
  // `ms` of a 440 Hz tone, 8-bit mono 8000 Hz.
  static std::vector<BYTE> Beep(unsigned ms) {
    // At 8000 Hz, ms * 8 frames last ms milliseconds. Beep(200) gives 1600 one-byte samples, the
    // size the first test checks on the recorded sound.
    return MakeWave({}, Encode(Tone({440}, 0.5, 8000, ms * 8), 8, 1));
  }
  // With SND_MEMORY the string argument is read as the start of a WAVE image, so the bytes are
  // passed through that pointer type.
  static LPCSTR Ptr(const std::vector<BYTE>& v) { return reinterpret_cast<LPCSTR>(v.data()); }

  std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>();
};

// Trace: the loop starts at 5000 and is still sounding at 6000, past its 200 ms. At 6000 b cuts it
// off, so a's stop tick is 6000. The null request at 6050 stops b, although b had 50 of its 100 ms
// left.
TEST_F(Sound, NewSoundReplacesTheOneLoopingAndNullStops) {
  const auto a = Beep(200), b = Beep(100);
  EXPECT_TRUE(sndPlaySound(Ptr(a), SND_ASYNC | SND_MEMORY | SND_LOOP));
  rv::clock::Advance(1000);
  EXPECT_TRUE(SoundPlaying()) << "a loop keeps sounding past its length";
  EXPECT_TRUE(sndPlaySound(Ptr(b), SND_ASYNC | SND_MEMORY));
  rv::clock::Advance(50);
  EXPECT_TRUE(sndPlaySound(nullptr, SND_MEMORY));
  EXPECT_FALSE(SoundPlaying());

  const auto e = recorder->Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_EQ(e[0].tick, 5000u);
  EXPECT_TRUE(e[0].loop);
  EXPECT_TRUE(e[0].stopped);
  EXPECT_EQ(e[0].stopTick, 6000u);
  EXPECT_EQ(e[0].sound->samples.size(), 1600u);
  EXPECT_EQ(e[1].tick, 6000u);
  EXPECT_FALSE(e[1].loop);
  EXPECT_TRUE(e[1].stopped);
  EXPECT_EQ(e[1].stopTick, 6050u);
}

// The first beep starts at 5000 and is refused a NOSTOP rival at 5050. After Advance(60) the clock
// is at 5110, past a's end at 5100, so the same request now succeeds and b is logged at 5110.
TEST_F(Sound, OnceSoundEndsByItselfAndNoStopRespectsIt) {
  const auto a = Beep(100), b = Beep(100);
  ASSERT_TRUE(sndPlaySound(Ptr(a), SND_ASYNC | SND_MEMORY));
  rv::clock::Advance(50);
  EXPECT_FALSE(sndPlaySound(Ptr(b), SND_ASYNC | SND_MEMORY | SND_NOSTOP)) << "one is playing";
  rv::clock::Advance(60);
  EXPECT_FALSE(SoundPlaying());
  EXPECT_TRUE(sndPlaySound(Ptr(b), SND_ASYNC | SND_MEMORY | SND_NOSTOP)) << "the first ended";
  sndPlaySound(nullptr, 0);
  const auto e = recorder->Entries();
  ASSERT_EQ(e.size(), 2u);
  EXPECT_FALSE(e[0].stopped) << "it ran out; nothing cut it";
  EXPECT_EQ(e[1].tick, 5110u);
}

// The tiny image is a RIFF header whose declared size covers only the "WAVE" id, with no format or
// data chunk. SND_NODEFAULT keeps a fallback sound out of the recorder, so only the looping beep
// appears there.
TEST_F(Sound, BrokenOrMissingSoundSilencesAndFails) {
  const auto a = Beep(100);
  const std::vector<BYTE> tiny = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
  ASSERT_TRUE(sndPlaySound(Ptr(a), SND_ASYNC | SND_MEMORY | SND_LOOP));
  EXPECT_FALSE(sndPlaySound(Ptr(tiny), SND_ASYNC | SND_MEMORY | SND_NODEFAULT));
  EXPECT_FALSE(SoundPlaying()) << "the request stopped the loop even though it failed";
  EXPECT_FALSE(sndPlaySound("SystemAsterisk", SND_ASYNC | SND_NODEFAULT)) << "no named sounds";
  const auto e = recorder->Entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_TRUE(e[0].stopped);
}

// Auto-advance lets the virtual clock move while the synchronous call waits, so the elapsed ticks
// show how long it blocked: at least the 250 ms length, and under 300.
TEST_F(Sound, SyncPlayReturnsWhenTheSoundHasEnded) {
  rv::clock::SetAutoAdvance(true);
  const auto a = Beep(250);
  const DWORD start = GetTickCount();
  EXPECT_TRUE(sndPlaySound(Ptr(a), SND_SYNC | SND_MEMORY));
  EXPECT_GE(GetTickCount() - start, 250u);
  EXPECT_LT(GetTickCount() - start, 300u);
  // A looping request never blocks, whatever the flags.
  EXPECT_TRUE(sndPlaySound(Ptr(a), SND_SYNC | SND_MEMORY | SND_LOOP));
  EXPECT_TRUE(SoundPlaying());
  rv::clock::SetAutoAdvance(false);
}

// 9600 frames at 48 kHz stereo are 200 ms, which becomes 1600 samples at the device rate of 8000.
// The bound is 90% of 0.4²/4, the power of one 0.4 sine, scaled by 32768 for 16-bit samples.
TEST_F(Sound, ConvertsToTheDeviceRate) {
  const auto a = MakeWave({2, 48000, 16, 18, true}, Encode(Tone({941, 1633}, 0.4, 48000, 9600), 16, 2));
  ASSERT_TRUE(sndPlaySound(Ptr(a), SND_ASYNC | SND_MEMORY));
  const auto e = recorder->Entries();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].sound->rate, 8000u);
  EXPECT_EQ(e[0].sound->samples.size(), 1600u);
  EXPECT_EQ(e[0].sound->DurationMs(), 200u);
  EXPECT_GT(Power(e[0].sound->samples, 1633, 8000, 32768), 0.4 * 0.4 / 4 * 0.9);
}

// No fixture here: the environment value "none" leaves no output device, so even a valid image of
// 80 bytes of 128 (8-bit silence) is refused.
TEST(SoundOutput, NoDeviceMeansFalse) {
  ::setenv("RINGVALE_AUDIO_OUT", "none", 1);
  const auto a = MakeWave({}, std::vector<BYTE>(80, 128));
  EXPECT_FALSE(sndPlaySound(reinterpret_cast<LPCSTR>(a.data()), SND_ASYNC | SND_MEMORY));
  ::unsetenv("RINGVALE_AUDIO_OUT");
}

}  // namespace
