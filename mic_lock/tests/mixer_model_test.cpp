// The mixer access model on simulated cards: which lines and controls are kept and under which
// keys, what the enumerations report, the value operations, the mixer's own properties, the
// keyed collections and the text functions.
#include <gtest/gtest.h>

#include <tuple>

#include "mic_lock/mixer/mdShared.h"
#include "platform/mixer/device.h"
#include "platform/mixer/simulated.h"
#include "platform/window/msgbox.h"

using namespace mic_lock;
using rv::mixer::SimulatedMixer;
using rv::mixer::Topology;

namespace {

// Each test swaps in its own simulated card and may install a poster. SetUp and TearDown reset the
// process-wide message-box records, device list and poster, so no test sees another's boxes, card
// or hook.
class MixerModelTest : public ::testing::Test {
 protected:
  // Tests that count message boxes, or expect none, rely on starting from an empty record.
  void SetUp() override { rv::msgbox::ClearRecords(); }
  void TearDown() override {
    // UseDevices replaced the configured device list. Restoring it here, and dropping the Record
    // poster, keeps the next test off the previous simulated card and off g_posted.
    rv::mixer::UseConfiguredDevices();
    rv::mixer::SetPoster(nullptr);
  }
  // Installs a card of `shape` and opens every device into a mixer list, as the lock control does.
  std::shared_ptr<mxMixers> Load(const Topology& shape) {
    // The card is kept in card_ so that SetRaw can later write to the same card the mixer opened.
    card_ = std::make_shared<SimulatedMixer>(shape);
    rv::mixer::UseDevices({card_});
    auto mixers = std::make_shared<mxMixers>();
    auto m = std::make_shared<mxMixer>();
    // No window and no notifications, device 0: the card just installed is the only device.
    EXPECT_EQ(MMSYSERR_NOERROR, m->InitMixer(nullptr, false, 0));
    // The mixer goes in under its own key, which the tests expect to be "MIXER0".
    mixers->MixerAdd(m, m->Key());
    return mixers;
  }
  // Writes straight to the card, bypassing mxControl. It searches every source of every
  // destination for the control id, so the enumeration then reads a known value.
  void SetRaw(DWORD controlId, LONG value) {
    for (const auto& d : card_->Shape().destinations) {
      for (const auto& s : d.sources) {
        for (const auto& c : s.controls) {
          if (c.id == controlId) {
            ASSERT_EQ(MMSYSERR_NOERROR, card_->Write(c, s.channels, {value}));
          }
        }
      }
    }
  }

  std::shared_ptr<SimulatedMixer> card_;
};

TEST_F(MixerModelTest, BothMicrophonesAreStoredInDestinationOrderWithOnlyTheirVolumes) {
  // The ordinary card: a microphone monitor on the playback side, a microphone on the recording side.
  auto mixers = Load(SimulatedMixer::DefaultShape());
  // 19660 differs from the playback monitor's 32768, so the two kept controls can be told apart by
  // value.
  SetRaw(SimulatedMixer::kDefaultRecordingMicVolume, 19660);
  mxLines lines;
  ASSERT_EQ(MMSYSERR_NOERROR, EnumMixerLines(*mixers, lines));
  ASSERT_EQ(2, lines.LineCount());
  struct Expect {
    const char* key;
    DWORD destination, source;
  } const expected[] = {{"SOURCELINE0", 0, 1}, {"SOURCELINE1", 1, 0}};
  // Numeric lookup is 1-based: position 1 is SOURCELINE0 and position 2 is SOURCELINE1.
  long position = 1;
  for (const auto& e : expected) {
    auto l = lines.LineItem(e.key);
    EXPECT_EQ(l, lines.LineItem(position++)) << "insertion order";
    EXPECT_EQ(e.key, l->Key());
    EXPECT_EQ("MIXER0", l->Parent());
    EXPECT_EQ("Microphone", l->Name());
    EXPECT_EQ(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, l->ComponentType());
    EXPECT_EQ(e.destination, l->Destinations());
    EXPECT_EQ(e.source, l->Source());
    EXPECT_EQ(2u, l->Controls());
    EXPECT_EQ(1u, l->Channels());
    EXPECT_EQ(mixers->MixerItem("MIXER0")->hMixer(), l->hMixer());
    EXPECT_EQ("MIXERLINE_TARGETTYPE_UNDEFINED", l->TargetType());
  }

  mxControls controls;
  ASSERT_EQ(MMSYSERR_NOERROR, EnumLineControls(lines, controls));
  // Each microphone line has two controls (see Controls() above), but only the volume of each is
  // stored, giving 2 rather than 4.
  ASSERT_EQ(2, controls.CtrlCount()) << "the mute controls are read but not kept";
  const std::tuple<const char*, const char*, DWORD> kept[] = {
      {"CONTROL0", "SOURCELINE0", 32768}, {"CONTROL1", "SOURCELINE1", 19660}};
  for (const auto& [key, parent, value] : kept) {
    auto c = controls.CtrlItem(key);
    EXPECT_EQ(key, c->Key());
    EXPECT_EQ(parent, c->Parent());
    EXPECT_EQ(MIXERCONTROL_CONTROLTYPE_VOLUME, c->ControlType());
    EXPECT_EQ("MIXERCONTROL_CONTROLTYPE_VOLUME", c->ControlDesc());
    EXPECT_EQ("Volume", c->ControlName());
    EXPECT_EQ(0, c->Minimum());
    EXPECT_EQ(65535, c->Maximum());
    EXPECT_EQ(value, c->Value()) << "read during the enumeration";
  }

  // The last volume control is the recording microphone's; it reads and writes the card.
  auto mic = controls.CtrlItem("CONTROL" + std::to_string(controls.CtrlCount() - 1));
  // The value written is read back through the card, not from a cached copy.
  ASSERT_EQ(MMSYSERR_NOERROR, mic->SetControlValue(52428));
  DWORD v = 0;
  ASSERT_EQ(MMSYSERR_NOERROR, mic->GetControlValue(v));
  EXPECT_EQ(52428u, v);
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

// The status of EnumMixerLines follows the last source query alone. A microphone whose query fails
// is simply left out of the lines.
TEST_F(MixerModelTest, LastQueryDecidesTheEnumerationResult) {
  // Recording side: Microphone (source 0), Line In (source 1, the very last query).
  struct Case {
    const char* what;
    DWORD failDestination, failSource;
    MMRESULT expected;
    long micLines;
  } const cases[] = {
      {"last source fails", 1, 1, MMSYSERR_ERROR, 2},
      {"a source in the middle fails", 0, 0, MMSYSERR_NOERROR, 2},
      {"the recording microphone fails", 1, 0, MMSYSERR_NOERROR, 1},
  };
  for (const auto& c : cases) {
    // A fresh topology per case, so exactly one source fails each time. Load replaces card_.
    Topology t = SimulatedMixer::DefaultShape();
    t.destinations[c.failDestination].sources[c.failSource].failQuery = MMSYSERR_ERROR;
    auto mixers = Load(t);
    mxLines lines;
    EXPECT_EQ(c.expected, EnumMixerLines(*mixers, lines)) << c.what;
    EXPECT_EQ(c.micLines, lines.LineCount()) << c.what;
  }
  EXPECT_EQ("An unspecified error has occurred.", MixerErrorText(MMSYSERR_ERROR));
}

TEST_F(MixerModelTest, NoMicrophoneMeansNothingStoredAndSuccess) {
  Topology t = SimulatedMixer::DefaultShape();
  for (auto& d : t.destinations) {
    // Removing every microphone source, on both destinations, leaves only non-microphone lines.
    std::erase_if(d.sources, [](const auto& s) { return s.componentType == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE; });
  }
  auto mixers = Load(t);
  mxLines lines;
  EXPECT_EQ(MMSYSERR_NOERROR, EnumMixerLines(*mixers, lines));
  EXPECT_EQ(0, lines.LineCount());
  mxControls controls;
  EXPECT_EQ(MMSYSERR_NOERROR, EnumLineControls(lines, controls));
  // With no lines there are no controls, and both enumerations still report success.
  EXPECT_EQ(0, controls.CtrlCount());
  // The lock control then looks up CONTROL-1: the failure goes to the caller.
  EXPECT_THROW(controls.CtrlItem("CONTROL-1"), mxError);
}

// A control with multiple items is skipped by both Get and Set, which still return success.
TEST_F(MixerModelTest, AControlWithSeveralItemsIsNeitherReadNorWritten) {
  auto mixers = Load(SimulatedMixer::DefaultShape());
  mxControl c;
  // MixerItem by number is 1-based: 1L is the only mixer.
  c.SethMixer(mixers->MixerItem(1L)->hMixer());
  c.SetControlID(SimulatedMixer::kDefaultRecordingMicVolume);
  c.SetMultipleItems(2);
  // The sentinel 777 shows that GetControlValue left the output untouched.
  DWORD v = 777;
  EXPECT_EQ(MMSYSERR_NOERROR, c.GetControlValue(v));
  EXPECT_EQ(777u, v);
  EXPECT_EQ(MMSYSERR_NOERROR, c.SetControlValue(5));
  c.SetMultipleItems(0);
  ASSERT_EQ(MMSYSERR_NOERROR, c.GetControlValue(v));
  // 65535 is the recording microphone's volume as the card starts, so SetControlValue(5) never
  // reached the card.
  EXPECT_EQ(65535u, v) << "the card was not written";
  // A control of a closed mixer reports the API's code, and the value stays.
  c.SethMixer(reinterpret_cast<HMIXER>(0x4321));
  EXPECT_EQ(MMSYSERR_BADDEVICEID, c.GetControlValue(v));
  EXPECT_EQ(65535u, v);
}

// SetPoster takes a plain function pointer, so the posts are gathered in a global. The test clears
// it before use.
std::vector<std::tuple<HWND, UINT, WPARAM, LPARAM>> g_posted;
void Record(HWND h, UINT m, WPARAM w, LPARAM l) { g_posted.emplace_back(h, m, w, l); }

TEST_F(MixerModelTest, AMixerKnowsItsDeviceAndClosesItWhenDropped) {
  Topology t = SimulatedMixer::DefaultShape();
  // These identifiers reappear as ManufacturerID and ProductID below.
  t.mid = 7;
  t.pid = 9;
  card_ = std::make_shared<SimulatedMixer>(t);
  rv::mixer::UseDevices({card_});
  g_posted.clear();
  rv::mixer::SetPoster(&Record);

  HMIXER first = nullptr;
  {
    mxMixer m;
    EXPECT_FALSE(m.Initialized());
    const HWND panel = reinterpret_cast<HWND>(0x2468);
    // Passing the panel window with notifications on makes changes post messages to that window.
    ASSERT_EQ(MMSYSERR_NOERROR, m.InitMixer(panel, true, 0));
    EXPECT_TRUE(m.Initialized());
    EXPECT_EQ("MIXER0", m.Key());
    EXPECT_EQ(0, m.DeviceID());
    EXPECT_EQ(2u, m.Destinations());
    // VersionText splits the low 16 bits into a high and low byte: 0x050A gives 5 and 10, "5.10".
    EXPECT_EQ("5.10", m.DriverVersion());
    EXPECT_EQ(7, m.ManufacturerID());
    EXPECT_EQ(9, m.ProductID());
    EXPECT_EQ("Ringvale Virtual Audio", m.ProductName());
    first = m.hMixer();
    ASSERT_NE(nullptr, first);

    // Opened with notifications to the panel.
    mxControl c;
    c.SethMixer(first);
    c.SetControlID(SimulatedMixer::kDefaultRecordingMicVolume);
    // One write produces exactly one MM_MIXM_CONTROL_CHANGE post, addressed to the panel.
    ASSERT_EQ(MMSYSERR_NOERROR, c.SetControlValue(100));
    ASSERT_EQ(1u, g_posted.size());
    EXPECT_EQ(panel, std::get<0>(g_posted[0]));
    EXPECT_EQ(MM_MIXM_CONTROL_CHANGE, std::get<1>(g_posted[0]));

    // Initialising again closes the first handle; a bad device leaves the mixer empty but initialised.
    ASSERT_EQ(MMSYSERR_NOERROR, m.InitMixer(nullptr, false, 0));
    // Closing the old handle again fails, which shows that InitMixer closed it.
    EXPECT_EQ(MMSYSERR_INVALHANDLE, mixerClose(first));
    first = m.hMixer();
    // Only one device is installed, so device 1 fails. The old handle is still closed and the key
    // is cleared.
    EXPECT_EQ(MMSYSERR_BADDEVICEID, m.InitMixer(nullptr, false, 1));
    EXPECT_TRUE(m.Initialized());
    EXPECT_EQ(nullptr, m.hMixer());
    EXPECT_EQ("", m.Key());
    EXPECT_EQ(MMSYSERR_INVALHANDLE, mixerClose(first));
    ASSERT_EQ(MMSYSERR_NOERROR, m.InitMixer(nullptr, false, 0));
    first = m.hMixer();
  }
  // The handle taken after the last InitMixer was closed by the destructor.
  EXPECT_EQ(MMSYSERR_INVALHANDLE, mixerClose(first)) << "closed when the mixer was destroyed";
}

// Keys compare without case and indices are 1-based. A duplicate add or a bad remove shows a
// message box and carries on, while a bad lookup throws mxError without a box.
TEST_F(MixerModelTest, CollectionsKeyWithoutCaseAndTrapTheirOwnFailures) {
  mxLines lines;
  auto a = std::make_shared<mxLine>(), b = std::make_shared<mxLine>();
  EXPECT_EQ(a, lines.LineAdd(a, "SOURCELINE0"));
  EXPECT_EQ(b, lines.LineAdd(b, "SOURCELINE1"));
  EXPECT_EQ(a, lines.LineItem("sourceline0"));
  EXPECT_EQ(b, lines.LineItem(2L));
  // "SourceLine1" matches "SOURCELINE1" without case, so the add is refused with nullptr and a
  // LineAdd_ERROR box.
  EXPECT_EQ(nullptr, lines.LineAdd(std::make_shared<mxLine>(), "SourceLine1"));
  // Failing lookups throw and add no box, so only two boxes are recorded below.
  EXPECT_THROW(lines.LineItem(3L), mxError);
  EXPECT_THROW(lines.LineItem("SOURCELINE9"), mxError);
  lines.LineRemove("SOURCELINE9");
  // Removing position 1 drops a, and b moves up to position 1.
  lines.LineRemove(1L);
  EXPECT_EQ(b, lines.LineItem(1L));

  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ("mxLines LineAdd_ERROR", boxes[0].caption);
  EXPECT_EQ(kDuplicateKeyText, boxes[0].text);
  EXPECT_EQ("mxLines LineRemove_ERROR", boxes[1].caption);
  EXPECT_EQ(kInvalidCallText, boxes[1].text);
  EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[1].flags);

  // Clear releases the items, last first.
  std::vector<std::string> released;
  {
    mxControls controls;
    for (const char* k : {"CONTROL0", "CONTROL1", "CONTROL2"}) {
      // The deleter records the key when the last reference goes. The loop's c dies each pass, so
      // only the collection holds the control.
      auto c = std::shared_ptr<mxControl>(new mxControl, [&released, name = std::string(k)](mxControl* p) {
        released.push_back(name);
        delete p;
      });
      controls.CtrlAdd(c, k);
    }
    int seen = 0;
    for (const auto& c : controls) seen += c != nullptr;
    EXPECT_EQ(3, seen);
    // Clearing releases the items in reverse insertion order, as checked after the block.
    controls.CtrlsClear();
    EXPECT_EQ(0, controls.CtrlCount());
  }
  EXPECT_EQ((std::vector<std::string>{"CONTROL2", "CONTROL1", "CONTROL0"}), released);
}

TEST(MixerTextTest, CodesAndTypesHaveTheirTexts) {
  EXPECT_EQ("The lID parameter of the EnumMixers function specifies an device identifier out of range.",
            MixerErrorText(2));
  EXPECT_EQ("The audio line reference is invalid.", MixerErrorText(1024));
  EXPECT_EQ("A flag passed to the mixerOpen function is invalid.", MixerErrorText(10));
  // Codes with no text, such as 9 and 1025, give an empty string.
  EXPECT_EQ("", MixerErrorText(9));
  EXPECT_EQ("", MixerErrorText(1025));
  EXPECT_EQ("MIXERCONTROL_CONTROLTYPE_CUSTOM", ControlTypeName(0));
  EXPECT_EQ("MIXERCONTROL_CONTROLTYPE_MILLITIME", ControlTypeName(0x61030000));
  EXPECT_EQ("MIXERCONTROL_CONTROLTYPE_MUX", ControlTypeName(0x70010001));
  // A type with no name in the table gives "UNKNOWN".
  EXPECT_EQ("UNKNOWN", ControlTypeName(MIXERCONTROL_CONTROLTYPE_BASS_BOOST));
  // 0x00010002 is cut to 0x0002, which names the wave-in target.
  EXPECT_EQ("MIXERLINE_TARGETTYPE_WAVEIN", TargetTypeName(0x00010002)) << "taken as 16 bits";
  EXPECT_EQ("", TargetTypeName(6));
  // With no terminator, all 4 characters of the array are kept.
  const char full[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ("abcd", TrimNulls(full));
  // The text stops at the first null: "ab", with "cd" dropped.
  const char cut[8] = "ab\0cd";
  EXPECT_EQ("ab", TrimNulls(cut));
  EXPECT_EQ("5.10", mxMixer::VersionText(0x050A));
  // 0x00030100 keeps 0x0100: high byte 1, low byte 0, giving "1.0".
  EXPECT_EQ("1.0", mxMixer::VersionText(0x00030100)) << "only the low 16 bits count";
}

}  // namespace
