// The simulated card's shared state: what one user of the state file writes, another reads at
// its next read; a damaged file falls back to defaults line by line; the recording
// microphone sets the virtual cable's capture level; the configuration picks the devices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "platform/audio/devices.h"
#include "platform/mixer/device.h"
#include "platform/mixer/simulated.h"

using namespace rv::mixer;
namespace fs = std::filesystem;

namespace {

class SimulatedStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rv-mixer-test-XXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(tmpl));
    dir_ = tmpl;
    ::setenv("RINGVALE_PREFIX", dir_.c_str(), 1);
    file_ = dir_ + "/mixer.state";
  }
  void TearDown() override {
    ::unsetenv("RINGVALE_MIXER");
    UseConfiguredDevices();
    rv::audio::Cable::Instance()->SetCaptureLevel(65535);
    fs::remove_all(dir_);
  }
  static const Control& MicVolume(const SimulatedMixer& m) {
    return m.Shape().destinations[1].sources[0].controls[1];
  }
  static const Control& MicMute(const SimulatedMixer& m) {
    return m.Shape().destinations[1].sources[0].controls[0];
  }

  std::string dir_, file_;
};

TEST_F(SimulatedStateTest, AChangeByOneUserIsSeenByAnotherAtItsNextRead) {
  // Two objects on one file stand for two processes of the session.
  SimulatedMixer a(SimulatedMixer::DefaultShape(), file_);
  SimulatedMixer b(SimulatedMixer::DefaultShape(), file_);
  std::vector<LONG> v;
  ASSERT_EQ(MMSYSERR_NOERROR, b.Read(MicVolume(b), 1, v));
  EXPECT_EQ(65535, v[0]) << "a fresh prefix starts at the defaults";
  ASSERT_EQ(MMSYSERR_NOERROR, a.Write(MicVolume(a), 1, {19660}));
  ASSERT_EQ(MMSYSERR_NOERROR, b.Read(MicVolume(b), 1, v));
  EXPECT_EQ(19660, v[0]);
  // A later object (a new process, a new session) finds the value persisted.
  SimulatedMixer c(SimulatedMixer::DefaultShape(), file_);
  ASSERT_EQ(MMSYSERR_NOERROR, c.Read(MicVolume(c), 1, v));
  EXPECT_EQ(19660, v[0]);
  // Writes of different controls by different users are both kept.
  ASSERT_EQ(MMSYSERR_NOERROR, b.Write(MicMute(b), 1, {1}));
  ASSERT_EQ(MMSYSERR_NOERROR, a.Read(MicVolume(a), 1, v));
  EXPECT_EQ(19660, v[0]);
  ASSERT_EQ(MMSYSERR_NOERROR, a.Read(MicMute(a), 1, v));
  EXPECT_EQ(1, v[0]);
}

TEST_F(SimulatedStateTest, DamagedLinesFallBackToDefaults) {
  SimulatedMixer m(SimulatedMixer::DefaultShape(), file_);
  const DWORD vol = MicVolume(m).id, mute = MicMute(m).id;
  {
    std::ofstream out(file_);
    out << "garbage line\n"
        << vol << " 70000\n"           // out of bounds
        << mute << " 1 1 1\n"          // too many values for a mono line
        << "7 100 200\n"               // playback Line In volume, fine
        << "999 5\n";                  // no such control
  }
  std::vector<LONG> v;
  ASSERT_EQ(MMSYSERR_NOERROR, m.Read(MicVolume(m), 1, v));
  EXPECT_EQ(65535, v[0]);
  ASSERT_EQ(MMSYSERR_NOERROR, m.Read(MicMute(m), 1, v));
  EXPECT_EQ(0, v[0]);
  const Control& lineIn = m.Shape().destinations[0].sources[2].controls[0];
  ASSERT_EQ(7u, lineIn.id);
  ASSERT_EQ(MMSYSERR_NOERROR, m.Read(lineIn, 2, v));
  EXPECT_EQ((std::vector<LONG>{100, 200}), v);
  // Writing repairs the file.
  ASSERT_EQ(MMSYSERR_NOERROR, m.Write(MicVolume(m), 1, {300}));
  SimulatedMixer fresh(SimulatedMixer::DefaultShape(), file_);
  ASSERT_EQ(MMSYSERR_NOERROR, fresh.Read(MicVolume(fresh), 1, v));
  EXPECT_EQ(300, v[0]);
}

TEST_F(SimulatedStateTest, TheRecordingMicrophoneSetsTheCableCaptureLevel) {
  auto m = SimulatedMixer::MakeDefault();
  auto cable = rv::audio::Cable::Instance();
  ASSERT_EQ(MMSYSERR_NOERROR, m->Write(MicVolume(*m), 1, {19660}));
  EXPECT_EQ(19660u, cable->CaptureLevel());
  ASSERT_EQ(MMSYSERR_NOERROR, m->Write(MicMute(*m), 1, {1}));
  EXPECT_EQ(0u, cable->CaptureLevel());
  // A change made elsewhere reaches this process's cable at its next read.
  SimulatedMixer other(SimulatedMixer::DefaultShape(), file_);
  ASSERT_EQ(MMSYSERR_NOERROR, other.Write(MicMute(other), 1, {0}));
  ASSERT_EQ(MMSYSERR_NOERROR, other.Write(MicVolume(other), 1, {40000}));
  EXPECT_EQ(0u, cable->CaptureLevel());
  std::vector<LONG> v;
  ASSERT_EQ(MMSYSERR_NOERROR, m->Read(MicVolume(*m), 1, v));
  EXPECT_EQ(40000u, cable->CaptureLevel());
}

TEST_F(SimulatedStateTest, TheConfigurationChoosesTheDevices) {
  struct Case {
    const char* config;
    UINT devices;
  } const cases[] = {{nullptr, 1}, {"sim", 1}, {"none", 0}, {"bogus", 0}};
  for (const auto& c : cases) {
    if (c.config) {
      ::setenv("RINGVALE_MIXER", c.config, 1);
    } else {
      ::unsetenv("RINGVALE_MIXER");
    }
    EXPECT_EQ(c.devices, mixerGetNumDevs()) << (c.config ? c.config : "(unset)");
  }
  // One card object per prefix, so handles and reads agree within a process.
  ::setenv("RINGVALE_MIXER", "sim", 1);
  EXPECT_EQ(CurrentDevices()[0], CurrentDevices()[0]);
  MIXERCAPSA caps{};
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetDevCapsA(0, &caps, sizeof caps));
  EXPECT_STREQ("Ringvale Virtual Audio", caps.szPname);
}

TEST_F(SimulatedStateTest, ZeroAlsaCardsAreHandledCleanly) {
  // This machine may have no sound card (or no libasound): then "alsa" is simply no device,
  // and with the simulated card listed first, it stays mixer 0.
  ::setenv("RINGVALE_MIXER", "alsa", 1);
  const UINT cards = mixerGetNumDevs();
  HMIXER h = nullptr;
  if (cards == 0) {
    EXPECT_EQ(MMSYSERR_BADDEVICEID, mixerOpen(&h, 0, 0, 0, 0));
  } else {
    ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h, 0, 0, 0, 0));
    EXPECT_EQ(MMSYSERR_NOERROR, mixerClose(h));
  }
  ::setenv("RINGVALE_MIXER", "sim,alsa", 1);
  EXPECT_EQ(cards + 1, mixerGetNumDevs());
  MIXERCAPSA caps{};
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetDevCapsA(0, &caps, sizeof caps));
  EXPECT_STREQ("Ringvale Virtual Audio", caps.szPname);
}

}  // namespace
