// The tone player against the recorder output: which sound each request plays and how, what
// replaces and what stops it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "dialer/ui/wave_sound_player.h"
#include "platform/audio/devices.h"
#include "platform/audio/sound.h"
#include "platform/window/msgbox.h"
#include "platform/window/resources.h"

namespace {

using rv::audio::Recorder;

// Every sndPlaySound call the player makes, passed on to the runtime.
struct Call {
  bool sound;
  UINT flags;
};
std::vector<Call> g_calls;
bool g_failStop = false;

BOOL RecordingPlaySound(LPCSTR sound, UINT flags) {
  g_calls.push_back({sound != nullptr, flags});
  BOOL result = sndPlaySoundA(sound, flags);
  return (g_failStop && !sound) ? FALSE : result;
}

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    recorder = std::make_shared<Recorder>();
    rv::audio::UseOutputDevice(recorder);
    g_calls.clear();
    g_failStop = false;
    CRVWaveSoundPlayer::s_pfnPlaySound = &RecordingPlaySound;
    rv::msgbox::ClearRecords();
  }
  void TearDown() override {
    sndPlaySoundA(nullptr, 0);
    CRVWaveSoundPlayer::s_pfnPlaySound = &sndPlaySoundA;
    rv::audio::UseOutputDevice(nullptr);
  }
  std::shared_ptr<Recorder> recorder;
};

TEST_F(PlayerTest, EachRequestPlaysItsSoundInItsMode) {
  CRVWaveSoundPlayer player;
  const struct {
    void (CRVWaveSoundPlayer::*play)();
    DWORD durationMs;  // tells the five sounds apart
    bool loop;
  } cases[] = {
      {&CRVWaveSoundPlayer::PlayDialTone, 1049, true},
      {&CRVWaveSoundPlayer::PlayErrorBeep, 240, true},
      {&CRVWaveSoundPlayer::PlayIncomingSignal, 201, false},
      {&CRVWaveSoundPlayer::PlayLinkTestSignal, 499, false},
      {&CRVWaveSoundPlayer::PlayBusyTone, 968, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.durationMs);
    recorder->Clear();
    g_calls.clear();
    (player.*c.play)();
    EXPECT_EQ(TRUE, player.IsPlaying());
    ASSERT_EQ(1u, g_calls.size());
    EXPECT_EQ(SND_ASYNC | SND_MEMORY | (c.loop ? SND_LOOP : 0u), g_calls[0].flags);
    auto entries = recorder->Entries();
    ASSERT_EQ(1u, entries.size());
    EXPECT_EQ(c.loop, entries[0].loop);
    EXPECT_NEAR(c.durationMs, entries[0].sound->DurationMs(), 1);
  }
}

TEST_F(PlayerTest, NewSoundReplacesAndOneStopSilences) {
  CRVWaveSoundPlayer player;
  player.PlayDialTone();
  player.PlayBusyTone();
  auto entries = recorder->Entries();
  ASSERT_EQ(2u, entries.size());
  EXPECT_TRUE(entries[0].stopped);
  EXPECT_FALSE(entries[1].stopped);

  player.StopSound();
  EXPECT_EQ(FALSE, player.IsPlaying());
  EXPECT_TRUE(recorder->Entries()[1].stopped);
  EXPECT_FALSE(rv::audio::SoundPlaying());
  ASSERT_EQ(3u, g_calls.size());
  EXPECT_FALSE(g_calls[2].sound);
  EXPECT_EQ(SND_MEMORY, g_calls[2].flags);

  // Nothing is playing now: a second stop makes no call at all.
  player.StopSound();
  EXPECT_EQ(3u, g_calls.size());
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(PlayerTest, FailedStartIsNotStoppedAgain) {
  CRVWaveSoundPlayer player;
  rv::audio::UseOutputDevice(nullptr);
  ::setenv("RINGVALE_AUDIO_OUT", "none", 1);
  player.PlayDialTone();
  ::unsetenv("RINGVALE_AUDIO_OUT");
  EXPECT_EQ(FALSE, player.IsPlaying());
  player.StopSound();
  EXPECT_EQ(1u, g_calls.size());
}

TEST_F(PlayerTest, FailedStopIsReported) {
  CRVWaveSoundPlayer player;
  player.PlayErrorBeep();
  g_failStop = true;
  player.StopSound();
  EXPECT_EQ(FALSE, player.IsPlaying());
  auto boxes = rv::msgbox::Records();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Error Stop Sound", boxes[0].text);
  EXPECT_EQ("Halvic@Ringvale", boxes[0].caption);
  EXPECT_EQ(MB_OK, boxes[0].flags);
}

TEST_F(PlayerTest, DestructionStopsTheSound) {
  {
    CRVWaveSoundPlayer player;
    player.PlayDialTone();
  }
  EXPECT_TRUE(recorder->Entries().at(0).stopped);
  EXPECT_FALSE(rv::audio::SoundPlaying());
}

// A module without the sounds leaves every slot empty: a request then silences the output.
TEST_F(PlayerTest, MissingResourcesSilenceInstead) {
  CRVWaveSoundPlayer withSounds;
  withSounds.PlayBusyTone();

  HMODULE noSounds = rv::res::ModuleOfAddress(reinterpret_cast<const void*>(&std::printf));
  ASSERT_NE(nullptr, noSounds);
  ASSERT_NE(rv::res::ExecutableModule(), noSounds);
  CRVWaveSoundPlayer empty(noSounds);
  empty.PlayDialTone();
  EXPECT_FALSE(g_calls.back().sound);
  auto entries = recorder->Entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_TRUE(entries[0].stopped);
  EXPECT_FALSE(rv::audio::SoundPlaying());
}

}  // namespace
