// The mixer* calls as Windows programs rely on them: structure layouts, result codes for each
// kind of bad argument, the walk of a card (destinations, sources, controls), uniform and
// per-channel values, list controls, notifications, and a card that goes away.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/mixer/device.h"
#include "platform/mixer/mixer.h"
#include "platform/mixer/simulated.h"

using namespace rv::mixer;

namespace {

// Each test builds a new default card with no state file, so its values live in memory and start
// from the defaults. The card is installed as the only device, and one handle h_ is opened with no
// callback.
class MixerApiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    card_ = std::make_shared<SimulatedMixer>(SimulatedMixer::DefaultShape());
    UseDevices({card_});
    ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h_, 0, 0, 0, CALLBACK_NULL));
  }
  // h_ may already be null here, because the unplug test closes it itself. SetPoster(nullptr)
  // drops any recorder a test installed.
  void TearDown() override {
    mixerClose(h_);
    UseConfiguredDevices();
    SetPoster(nullptr);
  }
  HMIXEROBJ Obj() const { return reinterpret_cast<HMIXEROBJ>(h_); }

  // cbStruct is set on every call, so callers can reuse one MIXERLINEA for several queries.
  MMRESULT Line(DWORD flags, MIXERLINEA& ml) {
    ml.cbStruct = sizeof ml;
    return mixerGetLineInfoA(Obj(), &ml, flags | MIXER_OBJECTF_HMIXER);
  }
  // The buffer is filled with 0xDEAD so that an element the call leaves unwritten shows up. items
  // 0 means a plain control with one DWORD per channel. Otherwise the buffer holds channels x
  // items DWORDs.
  MMRESULT Get(DWORD id, DWORD channels, std::vector<DWORD>& out, DWORD items = 0) {
    out.assign(channels * (items ? items : 1), 0xDEAD);
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = id;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(DWORD);
    d.paDetails = out.data();
    return mixerGetControlDetailsA(Obj(), &d, MIXER_GETCONTROLDETAILSF_VALUE);
  }
  // `values` is taken by value, so its data() stays valid for the call. One channel by default,
  // which is the uniform form.
  MMRESULT Set(DWORD id, std::vector<DWORD> values, DWORD channels = 1, DWORD items = 0) {
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = id;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = sizeof(DWORD);
    d.paDetails = values.data();
    return mixerSetControlDetails(Obj(), &d, MIXER_SETCONTROLDETAILSF_VALUE);
  }

  std::shared_ptr<SimulatedMixer> card_;
  HMIXER h_ = nullptr;
};

// Ids of the default card (see simulated.h): controls are numbered in line order.
constexpr DWORD kLineInVolume = 7;  // playback "Line In", stereo
// Counting from 1 in line order, destination 0 has eight controls (ids 1 to 8), so the Recording
// Control's MUX is 9 and its Volume 10. The microphone's Mute and Volume are 11 and 12, matching
// the constants below.
constexpr DWORD kMux = 9;
constexpr DWORD kRecMicMute = SimulatedMixer::kDefaultRecordingMicMute;
constexpr DWORD kRecMicVolume = SimulatedMixer::kDefaultRecordingMicVolume;

// Sizes, offsets and codes are pinned to what Windows programs compile against. Any change to a
// field's type or packing shows up here first.
TEST(MixerLayoutTest, StructuresHaveTheWindowsLayout) {
  EXPECT_EQ(48u, sizeof(MIXERCAPSA));
  EXPECT_EQ(44u, offsetof(MIXERCAPSA, cDestinations));
  EXPECT_EQ(168u, sizeof(MIXERLINEA));
  EXPECT_EQ(36u, offsetof(MIXERLINEA, cControls));
  EXPECT_EQ(56u, offsetof(MIXERLINEA, szName));
  EXPECT_EQ(120u, offsetof(MIXERLINEA, Target));
  EXPECT_EQ(136u, offsetof(MIXERLINEA, Target.szPname));
  EXPECT_EQ(148u, sizeof(MIXERCONTROLA));
  EXPECT_EQ(100u, offsetof(MIXERCONTROLA, Bounds));
  EXPECT_EQ(124u, offsetof(MIXERCONTROLA, Metrics));
  EXPECT_EQ(16u, offsetof(MIXERLINECONTROLSA, cbmxctrl));
  EXPECT_EQ(72u, sizeof(MIXERCONTROLDETAILS_LISTTEXTA));
  EXPECT_EQ(1024u, MIXERR_INVALLINE);
  EXPECT_EQ(1025u, MIXERR_INVALCONTROL);
  EXPECT_EQ(1026u, MIXERR_INVALVALUE);
  EXPECT_EQ(0x3D1u, MM_MIXM_CONTROL_CHANGE);
}

// Each case runs in turn against the open handle and the default card, and each expects one
// specific code.
TEST_F(MixerApiTest, BadArgumentsGiveTheWindowsCodes) {
  MIXERCONTROLA ctrl[4]{};
  DWORD value = 0;
  // The flags carry no object bit, which resolves Obj() as the handle (the same-mixer test shows
  // flag 0 working with a handle).
  auto lineInfo = [&](DWORD cb, DWORD dest, DWORD src, DWORD flags) {
    MIXERLINEA ml{};
    ml.cbStruct = cb;
    ml.dwDestination = dest;
    ml.dwSource = src;
    return mixerGetLineInfoA(Obj(), &ml, flags);
  };
  // In MIXERLINECONTROLS, dwControlID shares a union with dwControlType, so `idOrType` serves both
  // the by-id and the by-type lookups.
  auto controls = [&](DWORD lineId, DWORD count, DWORD cbEach, DWORD flags, DWORD idOrType = 0) {
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineId;
    lc.dwControlID = idOrType;
    lc.cControls = count;
    lc.cbmxctrl = cbEach;
    lc.pamxctrl = ctrl;
    return mixerGetLineControlsA(Obj(), &lc, flags);
  };
  // Every case shares the one DWORD `value` as its buffer, and a set first stores v into it.
  auto details = [&](DWORD id, DWORD channels, DWORD items, DWORD cb, bool set, DWORD v = 0) {
    value = v;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = id;
    d.cChannels = channels;
    d.cMultipleItems = items;
    d.cbDetails = cb;
    d.paDetails = &value;
    return set ? mixerSetControlDetails(Obj(), &d, 0) : mixerGetControlDetailsA(Obj(), &d, 0);
  };
  HMIXER other = nullptr;
  const DWORD recording = 0xFFFF0001;  // line id of destination 1
  const DWORD recMic = 0x00010000;     // its source 0

  struct Case {
    const char* what;
    std::function<MMRESULT()> call;
    MMRESULT expected;
  };
  // The recording microphone is mono with 2 controls, so a count of 1 (or 0) cannot hold them all.
  // A cbmxctrl of 100 is below the 148-byte control size. Destination and source indices run 0..1.
  // Volumes above 65535, or -1 seen as 0xFFFFFFFF, fall outside the bounds.
  const Case cases[] = {
      {"open id -1 (no mapper)", [&] { return mixerOpen(&other, static_cast<UINT>(-1), 0, 0, 0); }, MMSYSERR_BADDEVICEID},
      {"open id beyond the devices", [&] { return mixerOpen(&other, 1, 0, 0, 0); }, MMSYSERR_BADDEVICEID},
      {"open with a function callback", [&] { return mixerOpen(&other, 0, 1, 0, CALLBACK_FUNCTION); }, MMSYSERR_INVALFLAG},
      {"open with an unknown flag", [&] { return mixerOpen(&other, 0, 0, 0, 0x8); }, MMSYSERR_INVALFLAG},
      {"open for a null window", [&] { return mixerOpen(&other, 0, 0, 0, CALLBACK_WINDOW); }, MMSYSERR_INVALPARAM},
      {"open without a handle pointer", [&] { return mixerOpen(nullptr, 0, 0, 0, 0); }, MMSYSERR_INVALPARAM},
      {"close a handle never opened", [&] { return mixerClose(reinterpret_cast<HMIXER>(0x77)); }, MMSYSERR_INVALHANDLE},
      {"caps of device 3", [&] { MIXERCAPSA c; return mixerGetDevCapsA(3, &c, sizeof c); }, MMSYSERR_BADDEVICEID},
      {"caps into null", [&] { return mixerGetDevCapsA(0, nullptr, 48); }, MMSYSERR_INVALPARAM},
      {"line with a short cbStruct", [&] { return lineInfo(100, 0, 0, 0); }, MMSYSERR_INVALPARAM},
      {"destination 2 of 2", [&] { return lineInfo(168, 2, 0, MIXER_GETLINEINFOF_DESTINATION); }, MIXERR_INVALLINE},
      {"source 2 of 2", [&] { return lineInfo(168, 1, 2, MIXER_GETLINEINFOF_SOURCE); }, MIXERR_INVALLINE},
      {"line query 5", [&] { return lineInfo(168, 0, 0, 5); }, MMSYSERR_INVALFLAG},
      {"line with a stray flag bit", [&] { return lineInfo(168, 0, 0, 0x100); }, MMSYSERR_INVALFLAG},
      {"line of a bad HMIXER", [&] { MIXERLINEA ml{}; ml.cbStruct = 168;
         // 0x99 was never returned by mixerOpen, so it answers INVALHANDLE.
         return mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(0x99), &ml, MIXER_OBJECTF_HMIXER); }, MMSYSERR_INVALHANDLE},
      {"line of mixer 5", [&] { MIXERLINEA ml{}; ml.cbStruct = 168;
         // With MIXER_OBJECTF_MIXER, 5 is read as a device id, past the single device.
         return mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(5), &ml, MIXER_OBJECTF_MIXER); }, MMSYSERR_BADDEVICEID},
      {"line of a MIDI device", [&] { MIXERLINEA ml{}; ml.cbStruct = 168;
         return mixerGetLineInfoA(nullptr, &ml, MIXER_OBJECTF_MIDIOUT); }, MMSYSERR_NODRIVER},
      {"all controls, count too small", [&] { return controls(recMic, 1, 148, 0); }, MMSYSERR_INVALPARAM},
      {"all controls, count 0", [&] { return controls(recMic, 0, 148, 0); }, MMSYSERR_INVALPARAM},
      {"controls with a short cbmxctrl", [&] { return controls(recMic, 2, 100, 0); }, MMSYSERR_INVALPARAM},
      {"controls of an unknown line", [&] { return controls(0x1234, 2, 148, 0); }, MIXERR_INVALLINE},
      {"control by unknown id", [&] { return controls(0, 1, 148, MIXER_GETLINECONTROLSF_ONEBYID, 999); }, MIXERR_INVALCONTROL},
      {"control by a type the line lacks", [&] { return controls(recMic, 1, 148, MIXER_GETLINECONTROLSF_ONEBYTYPE,
                                                                 MIXERCONTROL_CONTROLTYPE_BASS); }, MIXERR_INVALCONTROL},
      {"controls query 3", [&] { return controls(recording, 2, 148, 3); }, MMSYSERR_INVALFLAG},
      {"details of an unknown control", [&] { return details(999, 1, 0, 4, false); }, MIXERR_INVALCONTROL},
      {"details for 0 channels", [&] { return details(kRecMicVolume, 0, 0, 4, false); }, MMSYSERR_INVALPARAM},
      {"details for 2 channels of a mono line", [&] { return details(kRecMicVolume, 2, 0, 4, false); }, MMSYSERR_INVALPARAM},
      {"details with a 2-byte item", [&] { return details(kRecMicVolume, 1, 0, 2, false); }, MMSYSERR_INVALPARAM},
      {"details with items on a plain control", [&] { return details(kRecMicVolume, 1, 2, 4, false); }, MMSYSERR_INVALPARAM},
      {"details without the MUX's items", [&] { return details(kMux, 1, 0, 4, false); }, MMSYSERR_INVALPARAM},
      {"list text of a volume", [&] { MIXERCONTROLDETAILS_LISTTEXTA lt[1]; MIXERCONTROLDETAILS d{};
         // LISTTEXT applies only to list controls, and a volume is not one.
         d.cbStruct = sizeof d; d.dwControlID = kRecMicVolume; d.cChannels = 1; d.cbDetails = sizeof lt[0]; d.paDetails = lt;
         return mixerGetControlDetailsA(Obj(), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT); }, MMSYSERR_INVALPARAM},
      {"volume 65536", [&] { return details(kRecMicVolume, 1, 0, 4, true, 65536); }, MIXERR_INVALVALUE},
      {"volume -1", [&] { return details(kRecMicVolume, 1, 0, 4, true, 0xFFFFFFFF); }, MIXERR_INVALVALUE},
      {"set custom data", [&] { MIXERCONTROLDETAILS d{}; d.cbStruct = sizeof d; d.dwControlID = kRecMicVolume;
         d.cChannels = 1; d.cbDetails = 4; d.paDetails = &value;
         return mixerSetControlDetails(Obj(), &d, MIXER_SETCONTROLDETAILSF_CUSTOM); }, MMSYSERR_NOTSUPPORTED},
      {"details struct too short", [&] { MIXERCONTROLDETAILS d{}; d.cbStruct = 8;
         // A cbStruct of 8 is shorter than MIXERCONTROLDETAILS, so it is rejected before anything
         // else is read.
         return mixerGetControlDetailsA(Obj(), &d, 0); }, MMSYSERR_INVALPARAM},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, c.call()) << c.what;
  }
  // Nothing that failed touched the stored value.
  std::vector<DWORD> v;
  // The default card starts this volume at 65535, so reading 65535 shows that no failed set wrote
  // anything.
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kRecMicVolume, 1, v));
  EXPECT_EQ(65535u, v[0]);
}

// Expects 2 destinations, driver version 0x050A, the card's name, and one device in all.
TEST_F(MixerApiTest, WalksTheCardLikeOrdinaryHardware) {
  MIXERCAPSA caps{};
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetDevCapsA(0, &caps, sizeof caps));
  EXPECT_EQ(2u, caps.cDestinations);
  EXPECT_EQ(0x050Au, caps.vDriverVersion);
  EXPECT_STREQ("Ringvale Virtual Audio", caps.szPname);
  EXPECT_EQ(1u, mixerGetNumDevs());

  // Destination 0 plays, destination 1 records; each has a microphone among its sources.
  struct Expect {
    DWORD dest;
    DWORD type;
    DWORD connections;
    DWORD micSource;
  } const dests[] = {{0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 3, 1},
                     {1, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, 0}};
  // The same ml is reused: after the destination query, only dwSource changes to reach that
  // destination's microphone.
  for (const auto& e : dests) {
    MIXERLINEA ml{};
    ml.dwDestination = e.dest;
    ASSERT_EQ(MMSYSERR_NOERROR, Line(MIXER_GETLINEINFOF_DESTINATION, ml));
    EXPECT_EQ(168u, ml.cbStruct);
    EXPECT_EQ(e.type, ml.dwComponentType);
    EXPECT_EQ(e.connections, ml.cConnections);
    // Destinations lack MIXERLINE_LINEF_SOURCE and sources carry it.
    EXPECT_EQ(0u, ml.fdwLine & MIXERLINE_LINEF_SOURCE);
    ml.dwSource = e.micSource;
    ASSERT_EQ(MMSYSERR_NOERROR, Line(MIXER_GETLINEINFOF_SOURCE, ml));
    EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, ml.dwComponentType);
    EXPECT_STREQ("Microphone", ml.szName);
    EXPECT_EQ(e.dest, ml.dwDestination);
    EXPECT_EQ(e.micSource, ml.dwSource);
    EXPECT_EQ(1u, ml.cChannels);
    EXPECT_EQ(0u, ml.cConnections);
    EXPECT_NE(0u, ml.fdwLine & MIXERLINE_LINEF_SOURCE);
    EXPECT_EQ(2u, ml.cControls);
  }

  // The recording microphone: mute, then a 0..65535 volume.
  MIXERLINEA mic{};
  mic.dwDestination = 1;
  mic.dwSource = 0;
  ASSERT_EQ(MMSYSERR_NOERROR, Line(MIXER_GETLINEINFOF_SOURCE, mic));
  // MIXER_GETLINECONTROLSF_ALL needs cControls equal to the line's own count. Controls come back
  // in the shape's order, mute then volume.
  MIXERCONTROLA ctrl[2]{};
  MIXERLINECONTROLSA lc{};
  lc.cbStruct = sizeof lc;
  lc.dwLineID = mic.dwLineID;
  lc.cControls = mic.cControls;
  lc.cbmxctrl = sizeof(MIXERCONTROLA);
  lc.pamxctrl = ctrl;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineControlsA(Obj(), &lc, MIXER_GETLINECONTROLSF_ALL));
  EXPECT_EQ(MIXERCONTROL_CONTROLTYPE_MUTE, ctrl[0].dwControlType);
  EXPECT_EQ(kRecMicMute, ctrl[0].dwControlID);
  EXPECT_EQ(148u, ctrl[1].cbStruct);
  EXPECT_EQ(MIXERCONTROL_CONTROLTYPE_VOLUME, ctrl[1].dwControlType);
  EXPECT_EQ(kRecMicVolume, ctrl[1].dwControlID);
  EXPECT_EQ(0, ctrl[1].Bounds.lMinimum);
  EXPECT_EQ(65535, ctrl[1].Bounds.lMaximum);
  EXPECT_EQ(0u, ctrl[1].cMultipleItems);

  // The other lookups reach the same lines and controls.
  MIXERLINEA byType{};
  byType.dwComponentType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  ASSERT_EQ(MMSYSERR_NOERROR, Line(MIXER_GETLINEINFOF_COMPONENTTYPE, byType));
  EXPECT_EQ(0u, byType.dwDestination) << "the first microphone is the playback monitor";
  MIXERLINEA byId{};
  byId.dwLineID = mic.dwLineID;
  ASSERT_EQ(MMSYSERR_NOERROR, Line(MIXER_GETLINEINFOF_LINEID, byId));
  // Both structs start zeroed, so a byte-for-byte match shows the line-id lookup fills exactly
  // what the source lookup did.
  EXPECT_EQ(0, std::memcmp(&byId, &mic, sizeof mic));
  MIXERLINEA byTarget{};
  // The target lookup matches both Target.dwType and Target.szPname, so the caps name is copied
  // in.
  byTarget.Target.dwType = MIXERLINE_TARGETTYPE_WAVEIN;
  std::strcpy(byTarget.Target.szPname, caps.szPname);
  ASSERT_EQ(MMSYSERR_NOERROR, Line(MIXER_GETLINEINFOF_TARGETTYPE, byTarget));
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, byTarget.dwComponentType);
  MIXERCONTROLA one{};
  // lc is reused: dwControlType now selects the volume, and cControls drops to 1 for a single
  // control.
  lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
  lc.cControls = 1;
  lc.pamxctrl = &one;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineControlsA(Obj(), &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE));
  EXPECT_EQ(kRecMicVolume, one.dwControlID);
  // The by-id lookup ignores the incoming dwLineID and writes back the id of the line that owns
  // the control.
  lc.dwLineID = 0;
  lc.dwControlID = kRecMicMute;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineControlsA(Obj(), &lc, MIXER_GETLINECONTROLSF_ONEBYID));
  EXPECT_EQ(mic.dwLineID, lc.dwLineID);
  EXPECT_EQ(MIXERCONTROL_CONTROLTYPE_MUTE, one.dwControlType);
}

// The value is set once through h_ and then read back four ways. mixerGetID must give 0 each time,
// the only device. Wave-in 0 maps to mixer 0.
TEST_F(MixerApiTest, AHandleIdOrCaptureDeviceNameTheSameMixer) {
  // Flags 0 with the handle, the handle flag, the device id, and the capture device.
  const std::pair<HMIXEROBJ, DWORD> ways[] = {
      {Obj(), MIXER_OBJECTF_MIXER},
      {Obj(), MIXER_OBJECTF_HMIXER},
      {reinterpret_cast<HMIXEROBJ>(0), MIXER_OBJECTF_MIXER},
      {reinterpret_cast<HMIXEROBJ>(0), MIXER_OBJECTF_WAVEIN},
  };
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kRecMicVolume, {1234}));
  for (const auto& [obj, flags] : ways) {
    DWORD v = 0;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = kRecMicVolume;
    d.cChannels = 1;
    d.cbDetails = sizeof v;
    d.paDetails = &v;
    EXPECT_EQ(MMSYSERR_NOERROR, mixerGetControlDetailsA(obj, &d, flags)) << std::hex << flags;
    EXPECT_EQ(1234u, v);
    // 99 is a sentinel, so the check fails if mixerGetID leaves id unwritten.
    UINT id = 99;
    EXPECT_EQ(MMSYSERR_NOERROR, mixerGetID(obj, &id, flags));
    EXPECT_EQ(0u, id);
  }
}

// Trace: after setting {1000, 2000}, a one-channel read gives 1000 (the first channel, not an
// average). Setting {3000} on one channel then writes both channels.
TEST_F(MixerApiTest, UniformAndPerChannelValues) {
  // A stereo control set per channel reads its first channel when asked as uniform ...
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kLineInVolume, {1000, 2000}, 2));
  std::vector<DWORD> v;
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kLineInVolume, 2, v));
  EXPECT_EQ((std::vector<DWORD>{1000, 2000}), v);
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kLineInVolume, 1, v));
  EXPECT_EQ((std::vector<DWORD>{1000}), v);
  // ... and one uniform value sets every channel.
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kLineInVolume, {3000}));
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kLineInVolume, 2, v));
  EXPECT_EQ((std::vector<DWORD>{3000, 3000}), v);
  // A boolean stores any non-zero as 1.
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kRecMicMute, {7}));
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kRecMicMute, 1, v));
  EXPECT_EQ(1u, v[0]);
}

// The default selection is Microphone, {1, 0}. A set must mark exactly one item, so {1, 1} and {0,
// 0} are refused and leave the selection as it was.
TEST_F(MixerApiTest, TheRecordingMuxSelectsOneNamedSource) {
  std::vector<DWORD> v;
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kMux, 1, v, 2));
  EXPECT_EQ((std::vector<DWORD>{1, 0}), v);
  EXPECT_EQ(MIXERR_INVALVALUE, Set(kMux, {1, 1}, 1, 2));
  EXPECT_EQ(MIXERR_INVALVALUE, Set(kMux, {0, 0}, 1, 2));
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kMux, {0, 1}, 1, 2));
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kMux, 1, v, 2));
  EXPECT_EQ((std::vector<DWORD>{0, 1}), v);

  // For each MUX item, list text gives its source line's name, its line id in dwParam1 and its
  // component type in dwParam2.
  MIXERCONTROLDETAILS_LISTTEXTA lt[2]{};
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = kMux;
  d.cChannels = 1;
  d.cMultipleItems = 2;
  d.cbDetails = sizeof lt[0];
  d.paDetails = lt;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetControlDetailsA(Obj(), &d, MIXER_GETCONTROLDETAILSF_LISTTEXT));
  EXPECT_STREQ("Microphone", lt[0].szName);
  EXPECT_EQ(0x00010000u, lt[0].dwParam1);  // the recording microphone's line id
  EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, lt[0].dwParam2);
  EXPECT_STREQ("Line In", lt[1].szName);
}

// Collects every posted message. Each test that uses it clears it first, and TearDown unhooks the
// poster.
std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> g_posted;
void Record(HWND h, UINT m, WPARAM w, LPARAM l) { g_posted.emplace_back(h, m, w, l); }

// A second handle opened for a window hears of a change made through h_. The message carries the
// notified handle as wParam and the control id as lParam. h_ was opened without a callback, so it
// posts nothing.
TEST_F(MixerApiTest, WindowHandlesHearOfChangedValues) {
  g_posted.clear();
  SetPoster(&Record);
  HWND window = reinterpret_cast<HWND>(0x5150);
  HMIXER notified = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR,
            mixerOpen(&notified, 0, reinterpret_cast<DWORD_PTR>(window), 0, CALLBACK_WINDOW));
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kRecMicVolume, {100}));  // through the other handle
  ASSERT_EQ(1u, g_posted.size());
  EXPECT_EQ(window, std::get<0>(g_posted[0]));
  EXPECT_EQ(MM_MIXM_CONTROL_CHANGE, std::get<1>(g_posted[0]));
  EXPECT_EQ(reinterpret_cast<WPARAM>(notified), std::get<2>(g_posted[0]));
  EXPECT_EQ(static_cast<LPARAM>(kRecMicVolume), std::get<3>(g_posted[0]));
  // The same value again changes nothing and says nothing; a closed handle hears no more.
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kRecMicVolume, {100}));
  EXPECT_EQ(1u, g_posted.size());
  ASSERT_EQ(MMSYSERR_NOERROR, mixerClose(notified));
  ASSERT_EQ(MMSYSERR_NOERROR, Set(kRecMicVolume, {200}));
  EXPECT_EQ(1u, g_posted.size());
}

// After Unplug, reads, writes, line queries and new opens all answer NODRIVER, and the failed open
// leaves its handle null. Closing the existing handle still succeeds. h_ is then nulled so
// TearDown does not close it twice.
TEST_F(MixerApiTest, ACardThatGoesAwayAnswersNoDriverAndStillCloses) {
  std::vector<DWORD> v;
  ASSERT_EQ(MMSYSERR_NOERROR, Get(kRecMicVolume, 1, v));
  card_->Unplug();
  EXPECT_EQ(MMSYSERR_NODRIVER, Get(kRecMicVolume, 1, v));
  EXPECT_EQ(MMSYSERR_NODRIVER, Set(kRecMicVolume, {5}));
  MIXERLINEA ml{};
  EXPECT_EQ(MMSYSERR_NODRIVER, Line(MIXER_GETLINEINFOF_DESTINATION, ml));
  HMIXER again = nullptr;
  EXPECT_EQ(MMSYSERR_NODRIVER, mixerOpen(&again, 0, 0, 0, 0));
  EXPECT_EQ(nullptr, again);
  EXPECT_EQ(MMSYSERR_NOERROR, mixerClose(h_));
  h_ = nullptr;
}

// h starts non-null to show that the failed open clears it. There is no fixture here, so the
// configured devices are restored at the end; the EXPECTs do not return early, so that line is
// reached.
TEST(MixerNoDeviceTest, NoDeviceMeansZeroAndBadIds) {
  UseDevices({});
  EXPECT_EQ(0u, mixerGetNumDevs());
  HMIXER h = reinterpret_cast<HMIXER>(1);
  EXPECT_EQ(MMSYSERR_BADDEVICEID, mixerOpen(&h, 0, 0, 0, 0));
  EXPECT_EQ(nullptr, h);
  MIXERCAPSA caps;
  EXPECT_EQ(MMSYSERR_BADDEVICEID, mixerGetDevCapsA(0, &caps, sizeof caps));
  MIXERLINEA ml{};
  ml.cbStruct = sizeof ml;
  EXPECT_EQ(MMSYSERR_NODRIVER, mixerGetLineInfoA(nullptr, &ml, MIXER_OBJECTF_WAVEIN));
  UseConfiguredDevices();
}

// failQuery on destination 1, source 1 (the recording Line In) makes that one line's query answer
// the given code. Its sibling, source 0, still answers normally.
TEST(MixerShapeTest, AFailingLineAnswersItsCode) {
  Topology t = SimulatedMixer::DefaultShape();
  t.destinations[1].sources[1].failQuery = MMSYSERR_ERROR;
  UseDevices({std::make_shared<SimulatedMixer>(t)});
  MIXERLINEA ml{};
  ml.cbStruct = sizeof ml;
  ml.dwDestination = 1;
  ml.dwSource = 1;
  EXPECT_EQ(MMSYSERR_ERROR, mixerGetLineInfoA(nullptr, &ml, MIXER_GETLINEINFOF_SOURCE));
  ml.dwSource = 0;
  EXPECT_EQ(MMSYSERR_NOERROR, mixerGetLineInfoA(nullptr, &ml, MIXER_GETLINEINFOF_SOURCE));
  UseConfiguredDevices();
}

}  // namespace
