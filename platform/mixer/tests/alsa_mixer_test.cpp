// ALSA elements mapped to lines and controls, checked on fake cards: which element becomes
// which line, volume scaling both ways, mute as the inverse of a switch, the "Capture"-only
// card of sound servers, and a card that disappears.
#include <gtest/gtest.h>

#include <cerrno>
#include <map>

#include "platform/mixer/alsa_mixer.h"
#include "platform/mixer/mixer.h"

using namespace rv::mixer;

namespace {

// Fake card that keeps all its values in a State held by shared_ptr, so the test can read and poke
// values after the card has been moved into the mixer. Every call returns s_->error, so setting
// that one field makes each later call fail.
class FakeCard final : public AlsaCard {
 public:
  // Maps are keyed by (element index in `elements`, capture side or not, channel). The key {2,
  // true, 0} is element 2's capture channel 0.
  struct State {
    std::vector<AlsaElement> elements;
    std::map<std::tuple<std::size_t, bool, DWORD>, long> volume;
    std::map<std::tuple<std::size_t, bool, DWORD>, int> on;
    int error = 0;  // returned by every call when set
  };
  explicit FakeCard(std::shared_ptr<State> s) : s_(std::move(s)) {}
  std::string Name() const override { return "Fake Card"; }
  std::vector<AlsaElement> Elements() const override { return s_->elements; }
  int Refresh() override { return s_->error; }
  // The value is written before the error is returned. operator[] inserts 0 for a key never set,
  // so an untouched volume reads as 0.
  int GetVolume(std::size_t e, bool c, DWORD ch, long& v) override {
    v = s_->volume[{e, c, ch}];
    return s_->error;
  }
  int SetVolume(std::size_t e, bool c, DWORD ch, long v) override {
    s_->volume[{e, c, ch}] = v;
    return s_->error;
  }
  int GetSwitch(std::size_t e, bool c, DWORD ch, int& on) override {
    // A switch never set reads as 1 (on), so a fresh card reads as unmuted, which the mute check
    // at the end of the typical-card test relies on.
    on = s_->on.count({e, c, ch}) ? s_->on[{e, c, ch}] : 1;
    return s_->error;
  }
  int SetSwitch(std::size_t e, bool c, DWORD ch, int on) override {
    s_->on[{e, c, ch}] = on;
    return s_->error;
  }

 private:
  std::shared_ptr<State> s_;
};

// Gives the element both a volume and a switch on each side it has. Both sides share one max and
// one channel count, and the minimum is left at AlsaElement's default.
AlsaElement Element(const char* name, bool play, bool cap, long max, DWORD channels) {
  AlsaElement e;
  e.name = name;
  e.playbackVolume = e.playbackSwitch = play;
  e.captureVolume = e.captureSwitch = cap;
  e.playbackMax = e.captureMax = max;
  e.playbackChannels = e.captureChannels = channels;
  return e;
}

// Worked cases from the table: 16 of 0..63 is 16*65535/63 = 16643.8, which rounds to 16644. 0 of
// -10..10 is 10/20*65535 = 32767.5, which rounds up to 32768. A range of one step (5..5) maps to
// 0.
TEST(AlsaScaleTest, VolumesMapOntoTheFullRangeBothWays) {
  struct Case {
    long alsa, min, max;
    DWORD mixer;
  } const cases[] = {{0, 0, 31, 0}, {31, 0, 31, 65535}, {16, 0, 63, 16644},
                     {-10, -10, 10, 0}, {0, -10, 10, 32768}, {5, 5, 5, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(c.mixer, AlsaToMixer(c.alsa, c.min, c.max)) << c.alsa << " of " << c.min << ".." << c.max;
  }
  EXPECT_EQ(63, MixerToAlsa(65535, 0, 63));
  // 32768*63/65535 = 31.5, which rounds to 32. This is the value the mapping test expects on the
  // card.
  EXPECT_EQ(32, MixerToAlsa(32768, 0, 63));
  EXPECT_EQ(-10, MixerToAlsa(0, -10, 10));
  // A value survives the round trip to the element's nearest step.
  for (long v = 0; v <= 31; ++v) EXPECT_EQ(v, MixerToAlsa(AlsaToMixer(v, 0, 31), 0, 31));
}

// Each test installs one ALSA mixer over a fresh FakeCard as the only device. Calls pass a null
// object with no object flag, which reaches device 0. TearDown puts the configured devices back.
class AlsaMapTest : public ::testing::Test {
 protected:
  void Use(std::vector<AlsaElement> elements) {
    state_ = std::make_shared<FakeCard::State>();
    state_->elements = std::move(elements);
    device_ = MakeAlsaMixer(std::make_unique<FakeCard>(state_));
    UseDevices({device_});
  }
  void TearDown() override { UseConfiguredDevices(); }

  MIXERLINEA Source(DWORD dest, DWORD src) {
    MIXERLINEA ml{};
    ml.cbStruct = sizeof ml;
    ml.dwDestination = dest;
    ml.dwSource = src;
    EXPECT_EQ(MMSYSERR_NOERROR, mixerGetLineInfoA(nullptr, &ml, MIXER_GETLINEINFOF_SOURCE));
    return ml;
  }
  MIXERCONTROLA Control(DWORD lineId, DWORD type) {
    MIXERCONTROLA c{};
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.dwControlType = type;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof c;
    lc.pamxctrl = &c;
    EXPECT_EQ(MMSYSERR_NOERROR, mixerGetLineControlsA(nullptr, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE));
    return c;
  }
  // Reads or writes one channel of one DWORD for a control id, with flags 0.
  MMRESULT Value(DWORD id, DWORD* v, bool set) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = id;
    d.cChannels = 1;
    d.cbDetails = sizeof *v;
    d.paDetails = v;
    return set ? mixerSetControlDetails(nullptr, &d, 0) : mixerGetControlDetailsA(nullptr, &d, 0);
  }

  std::shared_ptr<FakeCard::State> state_;
  std::shared_ptr<Device> device_;
};

// Master, PCM and Mic have playback, so destination 0 gets PCM and Mic as its 2 sources. Capture
// and Mic have capture, and destination 1 gets Mic as its single source. Master and Capture each
// supply their destination's own two controls.
TEST_F(AlsaMapTest, ATypicalCardBecomesPlaybackAndRecordingDestinations) {
  Use({Element("Master", true, false, 31, 2), Element("PCM", true, false, 255, 2),
       Element("Mic", true, true, 63, 1), Element("Capture", false, true, 63, 2)});
  MIXERCAPSA caps{};
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetDevCapsA(0, &caps, sizeof caps));
  EXPECT_STREQ("Fake Card", caps.szPname);
  ASSERT_EQ(2u, caps.cDestinations);

  struct Expect {
    DWORD dest, type, connections;
  } const dests[] = {{0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2}, {1, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1}};
  for (const auto& e : dests) {
    MIXERLINEA ml{};
    ml.cbStruct = sizeof ml;
    ml.dwDestination = e.dest;
    ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineInfoA(nullptr, &ml, 0));
    EXPECT_EQ(e.type, ml.dwComponentType);
    EXPECT_EQ(e.connections, ml.cConnections);
    EXPECT_EQ(2u, ml.cControls);  // volume and mute of Master / Capture
  }
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, Source(0, 0).dwComponentType);
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, Source(0, 1).dwComponentType);
  const MIXERLINEA mic = Source(1, 0);
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, mic.dwComponentType);
  EXPECT_STREQ("Mic", mic.szName);

  // The recording microphone's volume is the Mic element's capture volume, 0..63 shown as 0..65535.
  const MIXERCONTROLA vol = Control(mic.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  EXPECT_EQ(65535, vol.Bounds.lMaximum);
  DWORD v = 32768;
  ASSERT_EQ(MMSYSERR_NOERROR, Value(vol.dwControlID, &v, true));
  // 32768 lands on step 32 of 0..63 on element 2 (Mic), capture side, channel 0. The playback side
  // of the same element stays untouched.
  EXPECT_EQ(32, (state_->volume[{2, true, 0}]));
  EXPECT_EQ(0, (state_->volume[{2, false, 0}])) << "the playback monitor is another control";
  // 16 of 0..63 reads back as 16644, as in the scale test.
  state_->volume[{2, true, 0}] = 16;
  ASSERT_EQ(MMSYSERR_NOERROR, Value(vol.dwControlID, &v, false));
  EXPECT_EQ(16644u, v);

  // Mute is the inverse of the capture switch.
  const MIXERCONTROLA mute = Control(mic.dwLineID, MIXERCONTROL_CONTROLTYPE_MUTE);
  // No switch was ever set, so the fake answers 1 (on), and mute reads 0.
  ASSERT_EQ(MMSYSERR_NOERROR, Value(mute.dwControlID, &v, false));
  EXPECT_EQ(0u, v);
  v = 1;
  ASSERT_EQ(MMSYSERR_NOERROR, Value(mute.dwControlID, &v, true));
  EXPECT_EQ(0, (state_->on[{2, true, 0}]));
}

// With no Mic element, the Capture element (index 1) serves as the recording microphone. A
// one-channel write of 65535 goes to both of its channels as 65536, the top of this card's
// 0..65536 range.
TEST_F(AlsaMapTest, ACaptureOnlyCardStillHasAMicrophoneVolume) {
  // Sound servers show a "Master" and a "Capture" and nothing else.
  Use({Element("Master", true, false, 65536, 2), Element("Capture", false, true, 65536, 2)});
  MIXERLINEA ml{};
  ml.cbStruct = sizeof ml;
  ml.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  // The component-type lookup lands in destination 1, because Master offers no playback
  // microphone.
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineInfoA(nullptr, &ml, MIXER_GETLINEINFOF_COMPONENTTYPE));
  EXPECT_EQ(1u, ml.dwDestination);
  const MIXERCONTROLA vol = Control(ml.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  DWORD v = 65535;
  ASSERT_EQ(MMSYSERR_NOERROR, Value(vol.dwControlID, &v, true));
  EXPECT_EQ(65536, (state_->volume[{1, true, 0}]));
  EXPECT_EQ(65536, (state_->volume[{1, true, 1}]));
}

// With a single capture-only element, the recording side is destination 0. Once error is -ENODEV,
// every card call fails. The read then answers NODRIVER and Present turns false, but the device
// stays counted.
TEST_F(AlsaMapTest, AnUnpluggedCardAnswersNoDriver) {
  Use({Element("Capture", false, true, 63, 1)});
  const MIXERLINEA mic = Source(0, 0);
  const MIXERCONTROLA vol = Control(mic.dwLineID, MIXERCONTROL_CONTROLTYPE_VOLUME);
  state_->error = -ENODEV;
  DWORD v = 0;
  EXPECT_EQ(MMSYSERR_NODRIVER, Value(vol.dwControlID, &v, false));
  EXPECT_FALSE(device_->Present());
  EXPECT_EQ(1u, mixerGetNumDevs()) << "still listed; its handles answer NODRIVER";
}

}  // namespace
