// The microphone volume lock on a simulated card and the virtual clock: what activation takes
// over and stores, the lock holding the level, the follow timer while unlocked, the panel's
// bar, the host's bad input and the level given back when the host ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "mic_lock/gainlock/Mic.h"
#include "mic_lock/gainlock/Units.h"
#include "mic_lock/gainlock/frmMain.h"
#include "mic_lock/gainlock/mdRegistry.h"
#include "mic_lock/gainlock/mdTimerAPI.h"
#include "mic_lock/mixer/mxTrap.h"
#include "platform/mixer/device.h"
#include "platform/mixer/simulated.h"
#include "platform/session/session.h"
#include "platform/window/controls.h"
#include "platform/window/msgbox.h"

using namespace mic_lock;
using rv::mixer::SimulatedMixer;

namespace {

// The temporary folder that SetUpTestSuite creates and TearDownTestSuite removes with everything
// in it.
std::string g_prefix;

class GainlockTest : public ::testing::Test {
 protected:
  // Runs once before all tests: it clears the session folder and exports a fresh mkdtemp folder as
  // RINGVALE_PREFIX.
  static void SetUpTestSuite() {
    rv::session::UseFolder("");
    char dir[] = "/tmp/rv-gainlock-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_prefix); }

  // Each test starts at virtual time 0 with one simulated card in its default shape. The
  // microphone is at raw 19660 (30 percent), and the application key is deleted so that no stored
  // level or lock carries over from an earlier test.
  void SetUp() override {
    rv::msgbox::ClearRecords();
    rv::clock::UseVirtualClock(0);
    card_ = std::make_shared<SimulatedMixer>(SimulatedMixer::DefaultShape());
    rv::mixer::UseDevices({card_});
    SetRaw(19660);
    RegDeleteKey(HKEY_LOCAL_MACHINE, kAppKey);
  }
  // The Mic is destroyed first. DoEvents then runs the messages its teardown queued, before the
  // real devices and the real clock come back.
  void TearDown() override {
    mic_.reset();
    DoEvents();
    rv::mixer::UseConfiguredDevices();
    rv::clock::UseRealClock();
  }

  // The recording microphone's volume control on the card.
  const rv::mixer::Control* MicControl(DWORD* channels) const {
    // Searches every destination and source for the fixed control id and reports that source's
    // channel count. It returns null if the shape has no such control.
    for (const auto& d : card_->Shape().destinations) {
      for (const auto& s : d.sources) {
        for (const auto& c : s.controls) {
          if (c.id == SimulatedMixer::kDefaultRecordingMicVolume) {
            *channels = s.channels;
            return &c;
          }
        }
      }
    }
    return nullptr;
  }
  // Another program moving the level.
  void SetRaw(LONG value) {
    DWORD channels = 0;
    const auto* c = MicControl(&channels);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(MMSYSERR_NOERROR, card_->Write(*c, channels, {value}));
  }
  // -12345 stands out in a failed comparison when the read returns no values.
  LONG Raw() {
    DWORD channels = 0;
    const auto* c = MicControl(&channels);
    std::vector<LONG> values;
    EXPECT_EQ(MMSYSERR_NOERROR, card_->Read(*c, channels, values));
    return values.empty() ? -12345 : values[0];
  }
  // Returns nullopt when RegGetDWORD fails, so "never stored" stays distinct from a stored 0.
  static std::optional<DWORD> Stored(const char* name) {
    DWORD value = 0;
    if (!RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, name, value)) return std::nullopt;
    return value;
  }
  // Lets `ms` of virtual time pass in 10 ms steps, running the panel's timers as they fall due.
  static void Pass(DWORD ms) {
    // Pass(250) takes 25 steps, and a timer that falls due inside a step runs at that step's
    // DoEvents.
    for (DWORD t = 0; t < ms; t += 10) {
      rv::clock::Advance(10);
      DoEvents();
    }
  }
  // Builds a new Mic on every call and expects both Init and Activate to report success.
  Mic& Activated() {
    mic_ = std::make_unique<Mic>();
    EXPECT_TRUE(mic_->Init("x"));
    EXPECT_TRUE(mic_->Activate());
    return *mic_;
  }
  // Dereferences the current panel without a check, so it needs an activated Mic.
  static frmMain& Panel() { return *frmMain::Current(); }

  std::shared_ptr<SimulatedMixer> card_;
  std::unique_ptr<Mic> mic_;
};

TEST(GainlockUnits, ConvertBetweenRawAndPercent) {
  struct {
    LONG raw, percent;
  } const toPercent[] = {{65535, 100}, {32768, 50}, {654, 0}, {655, 1}, {19660, 30}, {0, 0}};
  for (const auto& c : toPercent) EXPECT_EQ(c.percent, RawToPercent(c.raw)) << c.raw;
  struct {
    double percent;
    LONG raw;
  } const toRaw[] = {{100, 65535}, {50, 32768}, {0.5, 328}, {30, 19660}, {80, 52428}, {0, 0}, {61, 39976}};
  for (const auto& c : toRaw) EXPECT_EQ(c.raw, PercentToRaw(c.percent)) << c.percent;
  // Ties go to the even neighbour: 0.5 gives 0, and both 1.5 and 2.5 give 2.
  EXPECT_EQ(0, RoundHalfEven(0.5));
  EXPECT_EQ(2, RoundHalfEven(1.5));
  EXPECT_EQ(2, RoundHalfEven(2.5));
}

TEST_F(GainlockTest, FirstActivationKeepsTheLevelStoresItAndLocks) {
  Mic& mic = Activated();
  EXPECT_EQ(19660, Raw());
  EXPECT_EQ(30u, Stored("MicVolume"));
  EXPECT_EQ(1u, Stored("Lock"));
  EXPECT_TRUE(mic.Locked());
  EXPECT_EQ(30, mic.Volume());
  EXPECT_EQ(30, Panel().HScrollMicrophone());
  EXPECT_EQ("30", Panel().lblVolume());
  EXPECT_EQ(30.0, Panel().LastVolume);
  EXPECT_TRUE(TimerRunning());
  // While locked, only the system timer runs. The panel's follow timer stays off.
  EXPECT_FALSE(Panel().MicVolumeTimerEnabled());
  EXPECT_FALSE(mic.Visible()) << "activation loads the panel hidden";
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(GainlockTest, ActivationAppliesTheStoredLevel) {
  ASSERT_TRUE(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "MicVolume", 80));
  Mic& mic = Activated();
  EXPECT_EQ(52428, Raw());
  EXPECT_EQ(80, mic.Volume());
  EXPECT_EQ(80, Panel().HScrollMicrophone());
  // Stored 80 is applied as raw 52428, while m_OldMicVal keeps the 30 percent from before
  // activation.
  EXPECT_EQ(30, Panel().m_OldMicVal);
}

TEST_F(GainlockTest, StoredLevelOfTheWrongTypeReadsAsTheCurrentLevel) {
  // A REG_SZ value is not read as a level, so activation keeps 19660 and overwrites the value with
  // 30.
  ASSERT_TRUE(RegCreateKeyValue(HKEY_LOCAL_MACHINE, kAppKey, REG_SZ, "MicVolume", "80", 0));
  Activated();
  EXPECT_EQ(19660, Raw());
  EXPECT_EQ(30u, Stored("MicVolume")) << "replaced by the level the lock holds";
}

TEST_F(GainlockTest, StoredLevelEqualToTheBarsStartStillHoldsIt) {
  // The bar starts at 50, so activating at 50 moves nothing: the lock must hold 50, not 0.
  ASSERT_TRUE(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "MicVolume", 50));
  Activated();
  // The lock must record 50 even though the bar did not move. The outside 1000 is then written
  // back as 32768 at the first tick.
  EXPECT_EQ(50.0, Panel().LastVolume);
  SetRaw(1000);
  Pass(250);
  EXPECT_EQ(32768, Raw());
}

TEST_F(GainlockTest, BarAtZeroKeepsHalfAPercent) {
  Activated();
  HWND bar = GetDlgItem(Panel().hwnd(), kHScrollMicrophone);
  // SB_LEFT puts the bar at 0. The label and the card show 0.5 percent (raw 328), while the stored
  // value is the bar's 0.
  ASSERT_TRUE(rv::controls::Scroll(bar, SB_LEFT));
  DoEvents();
  EXPECT_EQ(0, Panel().HScrollMicrophone());
  EXPECT_EQ("0.5", Panel().lblVolume());
  EXPECT_EQ(328, Raw());
  EXPECT_EQ(0u, Stored("MicVolume"));
  SetRaw(0);
  Pass(250);
  EXPECT_EQ(328, Raw()) << "the lock holds 0.5 percent, not silence";
}

TEST_F(GainlockTest, LockWritesAnOutsideChangeBackWithin250ms) {
  Activated();
  // The outside change lands at t = 100, and the tick at t = 250 must undo it.
  Pass(100);
  SetRaw(50000);
  Pass(150);  // t = 250: the system timer's tick
  EXPECT_EQ(19660, Raw());
  EXPECT_EQ(30, Panel().HScrollMicrophone()) << "the bar is not moved while locked";
  EXPECT_EQ(30u, Stored("MicVolume"));
}

TEST_F(GainlockTest, UnlockedTheBarFollowsWithin100msAndTheLockHoldsTheNewLevel) {
  Mic& mic = Activated();
  mic.SetLocked(false);
  EXPECT_FALSE(mic.Locked());
  EXPECT_EQ(0u, Stored("Lock"));
  EXPECT_FALSE(TimerRunning());
  // Unlocked, the follow timer reads raw 40000 as 61 percent within 100 ms and writes
  // PercentToRaw(61) = 39976 back.
  SetRaw(40000);
  Pass(100);
  EXPECT_EQ(61, Panel().HScrollMicrophone());
  EXPECT_EQ(39976, Raw()) << "written back quantised to whole percent";
  EXPECT_EQ(30u, Stored("MicVolume")) << "only the lock stores the level";
  Pass(1000);
  EXPECT_EQ(39976, Raw());

  mic.SetLocked(true);
  EXPECT_EQ(1u, Stored("Lock"));
  // After relocking, the lock holds the level the follow timer set, 39976, against an outside 100.
  SetRaw(100);
  Pass(250);
  EXPECT_EQ(39976, Raw());
}

TEST_F(GainlockTest, TheLockBoxOnThePanelSwitchesTheLock) {
  Mic& mic = Activated();
  // Clicking kChkSave unlocks, stores Lock 0 and turns on the follow timer.
  ASSERT_TRUE(rv::controls::Click(GetDlgItem(Panel().hwnd(), kChkSave)));
  DoEvents();
  EXPECT_FALSE(mic.Locked());
  EXPECT_EQ(0u, Stored("Lock"));
  EXPECT_TRUE(Panel().MicVolumeTimerEnabled());
  // Activating again while the panel is loaded keeps the lock as the user left it.
  EXPECT_TRUE(mic.Activate());
  EXPECT_FALSE(mic.Locked());
  EXPECT_TRUE(Panel().MicVolumeTimerEnabled());
}

TEST_F(GainlockTest, HostEndingGivesBackTheOriginalLevelAndStopsTheLock) {
  ASSERT_TRUE(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "MicVolume", 80));
  Activated();
  ASSERT_EQ(52428, Raw());
  // Destroying the Mic unloads the panel, restores the level from before activation (19660 after
  // the 80 applied) and stops the timer, so a later outside change stays.
  mic_.reset();
  EXPECT_EQ(nullptr, frmMain::Current());
  EXPECT_EQ(19660, Raw());
  EXPECT_FALSE(TimerRunning());
  SetRaw(1234);
  Pass(500);
  EXPECT_EQ(1234, Raw());
}

TEST_F(GainlockTest, SessionEndGivesBackTheOriginalLevel) {
  ASSERT_TRUE(RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "MicVolume", 80));
  Activated();
  // With wParam TRUE, WM_ENDSESSION restores the level at once. The later destruction must not
  // restore it a second time.
  SendMessage(Panel().hwnd(), WM_ENDSESSION, TRUE, 0);
  EXPECT_EQ(19660, Raw());
  SetRaw(1234);
  Pass(500);
  EXPECT_EQ(1234, Raw()) << "the lock no longer runs";
  mic_.reset();
  EXPECT_EQ(1234, Raw()) << "given back once only";
}

TEST_F(GainlockTest, VolumeOutsideThePercentRangeFailsWithNothingChanged) {
  Mic& mic = Activated();
  // 65535 is the raw maximum and is rejected as a percent, just like -1 and 101.
  for (LONG bad : {-1, 101, 65535}) {
    EXPECT_THROW(mic.SetVolume(bad), mxError) << bad;
  }
  EXPECT_EQ(19660, Raw());
  EXPECT_EQ(30, Panel().HScrollMicrophone());
  mic.SetVolume(75);
  // A valid percent is written as PercentToRaw(75) and stored as 75.
  EXPECT_EQ(PercentToRaw(75), Raw());
  EXPECT_EQ(75u, Stored("MicVolume"));
}

TEST_F(GainlockTest, BeforeInitNothingIsTakenOver) {
  // Without Init, Activate fails and the other calls do nothing: no panel, no level change and no
  // stored Lock.
  mic_ = std::make_unique<Mic>();
  EXPECT_FALSE(mic_->Activate());
  mic_->ShowMic();
  mic_->SetLocked(false);
  mic_->SetVolume(80);
  EXPECT_FALSE(mic_->Locked());
  EXPECT_EQ(0, mic_->Volume());
  EXPECT_EQ(nullptr, frmMain::Current());
  EXPECT_EQ(19660, Raw());
  EXPECT_FALSE(Stored("Lock").has_value());
}

TEST_F(GainlockTest, ThePanelShowsHidesAndItsCloseBoxOnlyHides) {
  Mic& mic = Activated();
  mic.ShowMic();
  EXPECT_TRUE(mic.Visible());
  char caption[64] = {};
  GetWindowText(Panel().hwnd(), caption, sizeof caption);
  EXPECT_STREQ("Microphone Volume", caption);
  // WM_CLOSE only hides the panel, and frmMain::Current still returns it.
  SendMessage(Panel().hwnd(), WM_CLOSE, 0, 0);
  ASSERT_NE(nullptr, frmMain::Current());
  EXPECT_FALSE(mic.Visible());
  mic.ShowMic();
  mic.HideMic();
  EXPECT_FALSE(mic.Visible());
}

TEST_F(GainlockTest, NoMixerIsReportedAndNothingBreaks) {
  // With no devices, activation still reports success, but it shows MixerErrorText(1) under
  // "Class_Initialize Error". The volume reads 0, and both the timer period and the destruction
  // must run without failing.
  rv::mixer::UseDevices({});
  Mic& mic = Activated();
  const auto boxes = rv::msgbox::Records();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ("Class_Initialize Error", boxes[0].caption);
  EXPECT_EQ(MixerErrorText(1), boxes[0].text);
  EXPECT_EQ(0, mic.Volume());
  Pass(500);
  mic_.reset();
}

}  // namespace
