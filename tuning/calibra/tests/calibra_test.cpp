// Calibra's rules in one process: the Windows versions it accepts, its waits on the virtual
// clock, the window's missing close command, and the sequence with stand-in steps.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/window/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "tuning/calibra/calibra_ids.h"
#include "tuning/calibra/frmMain.h"
#include "tuning/calibra/mdDelExitSysMenu.h"
#include "tuning/calibra/mdWait.h"
#include "tuning/calibra/mdWindowsVersion.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/shared/mdRegistry.h"

using namespace calibra;

namespace {

// The three version numbers and the service-pack text that ConfigureVersion stores in the registry
// before each version check runs.
struct Version {
  DWORD platform, major, minor;
  const char* csd;
};

// Writes the numbers as REG_DWORD values and csd as REG_SZ including its terminating zero (strlen
// + 1 bytes), so an empty csd stores a single zero byte. A failed ASSERT_EQ returns only from this
// helper, so the values go unwritten but the calling test carries on.
void ConfigureVersion(const Version& v) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, rv::process::kVersionKey, 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &h, nullptr));
  // The braced rows take their type from the first std::pair, so each name is a const char* and
  // each value a DWORD, written from its address with sizeof value bytes.
  for (auto [name, value] : {std::pair{"PlatformId", v.platform}, {"VersionMajor", v.major}, {"VersionMinor", v.minor}})
    RegSetValueEx(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegSetValueEx(h, "CSDVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(v.csd),
                static_cast<DWORD>(std::strlen(v.csd) + 1));
  RegCloseKey(h);
}

// The control's own visibility (the window itself is not shown yet).
bool Shown(HWND w, int id) { return (GetWindowLong(GetDlgItem(w, id), GWL_STYLE) & WS_VISIBLE) != 0; }

// RegGetString is called without a default and leaves the text alone when it cannot read, so
// "<missing>" comes back for an unreadable value.
std::string TuningText() {
  std::string text = "<missing>";
  tuning::RegGetString(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, tuning::kTuningResultValue, text);
  return text;
}

class CalibraTest : public ::testing::Test {
 protected:
  // Each test starts on an in-memory hive with no recorded boxes, so any count of Records() sees
  // only that test's boxes.
  void SetUp() override {
    rv::registry::UseMemoryHive();
    rv::msgbox::ClearRecords();
  }
  // Undoes what a test may have switched on: a version reader, the auto-advancing clock and the
  // virtual clock.
  void TearDown() override {
    SetVersionReader(nullptr);
    rv::clock::SetAutoAdvance(false);
    rv::clock::UseRealClock();
  }
};

// Each row pairs stored version numbers and service-pack text with the expected answers of the
// three checks. The text joins name and service pack with a dot, and a version without a name
// falls back to its dotted numbers, e.g. 2, 5, 2 with "Service Pack 1" gives "2.5.2.Service Pack
// 1".
TEST_F(CalibraTest, OnlyWindows2000AndXpAreAccepted) {
  struct Case {
    Version v;
    bool xp, w2k;
    const char* text;
  } const cases[] = {
      {{2, 5, 1, "Service Pack 2"}, true, false, "Windows XP.Service Pack 2"},
      {{2, 5, 0, "Service Pack 4"}, false, true, "Windows 2000.Service Pack 4"},
      {{1, 4, 10, ""}, false, false, "Windows 98."},
      {{1, 4, 10, " A"}, false, false, "Windows 98. A"},
      {{1, 4, 0, " C"}, false, false, "Windows 95. C"},
      {{1, 4, 90, ""}, false, false, "Windows ME."},
      {{2, 3, 51, ""}, false, false, "Windows NT 3.51."},
      {{2, 4, 0, "Service Pack 6"}, false, false, "Windows NT 4.Service Pack 6"},
      {{2, 5, 2, "Service Pack 1"}, false, false, "2.5.2.Service Pack 1"},  // not known by name
      {{2, 6, 1, ""}, false, false, "2.6.1."},
  };
  // Every row rewrites all four values on the same key, so no row sees the text of the one before.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    ConfigureVersion(c.v);
    EXPECT_EQ(c.xp, IsWindowsXP());
    EXPECT_EQ(c.w2k, IsWindows2K());
    EXPECT_EQ(c.text, WhatIsWindowsVersion());
  }
  // A readable version, supported or not, must not produce a message box from these checks.
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(CalibraTest, UnreadableVersionIsReportedByEachCheck) {
  // A reader that always fails must make each check answer false or empty and show exactly one box
  // of its own, titled as listed below.
  SetVersionReader([](LPOSVERSIONINFOA) -> BOOL { return FALSE; });
  EXPECT_FALSE(IsWindowsXP());
  EXPECT_FALSE(IsWindows2K());
  EXPECT_EQ("", WhatIsWindowsVersion());
  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(3u, boxes.size());
  const char* titles[] = {"IsWindowsXP", "IsWindowsIsWindows2K", "WhatIsWindowsVersion"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ("Error GetVersionEx", boxes[i].text);
    EXPECT_EQ(titles[i], boxes[i].caption);
    EXPECT_EQ(MB_OK, boxes[i].flags);
  }
}

// The service-pack text is read up to its first zero, and never past the field.
TEST_F(CalibraTest, ServicePackTextEndsAtItsZeroOrTheField) {
  OSVERSIONINFOA info{};
  info.dwPlatformId = 2;
  info.dwMajorVersion = 5;
  info.dwMinorVersion = 1;
  // The seven bytes are "SP", a zero and "junk", and the text must stop at that zero.
  std::memcpy(info.szCSDVersion, "SP\0junk", 7);
  EXPECT_EQ("Windows XP.SP", VersionText(info));
  // With no zero anywhere in the 128-byte field, the whole field is taken and nothing past it, so
  // the text ends in exactly 128 'x'.
  std::memset(info.szCSDVersion, 'x', sizeof info.szCSDVersion);
  EXPECT_EQ("Windows XP." + std::string(128, 'x'), VersionText(info));
}

// Waits count elapsed ticks: across the 2^32 wrap they last as long as anywhere else, and the
// window's messages keep flowing meanwhile.
TEST_F(CalibraTest, WaitMsLastsItsTimeEvenAcrossTheWrap) {
  rv::clock::UseVirtualClock(1000);
  rv::clock::SetAutoAdvance(true);
  // The first start is far from the wrap. The second ends 56 ticks short of it. The third crosses
  // it: 0xFFFFFFF5 + 200 wraps to 189.
  for (DWORD start : {DWORD{1000}, DWORD{0xFFFFFF00}, DWORD{0xFFFFFFF5}}) {
    SCOPED_TRACE(start);
    rv::clock::SetVirtualTick(start);
    const auto before = rv::clock::NowMs();
    WaitMs(200);
    const auto waited = rv::clock::NowMs() - before;
    EXPECT_GE(waited, 200u);
    // The upper bound allows a few ticks of overshoot, but a wait that is cut short or stretched
    // at the wrap fails one of the two bounds.
    EXPECT_LT(waited, 210u);
  }
  const auto before = rv::clock::NowMs();
  // A zero wait must not move the clock at all.
  WaitMs(0);
  EXPECT_EQ(before, rv::clock::NowMs());
}

TEST_F(CalibraTest, WaitMsDispatchesTheWindowsMessages) {
  rv::clock::UseVirtualClock(0);
  rv::clock::SetAutoAdvance(true);
  // A captureless lambda cannot capture a counter, so it is static, and it is reset because a
  // static keeps its value across repeated runs.
  static int seen = 0;
  seen = 0;
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_APP) ++seen;
    return DefWindowProc(h, m, w, l);
  };
  wc.lpszClassName = "CalibraWaitProbe";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "CalibraWaitProbe", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  PostMessage(w, WM_APP, 0, 0);
  PostMessage(w, WM_APP, 0, 0);
  // Both posted messages must reach the window procedure during the wait, with no message loop in
  // the test itself.
  WaitMs(20);
  EXPECT_EQ(2, seen);
  DestroyWindow(w);
}

TEST_F(CalibraTest, SystemMenuLosesCloseAndItsSeparator) {
  HWND w = CreateWindowEx(0, "Static", "x", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX, 0, 0, 10, 10,
                          nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(w);
  const auto before = rv::menu::Snapshot(GetSystemMenu(w, FALSE));
  DelExitSysMenu(w);
  const auto after = rv::menu::Snapshot(GetSystemMenu(w, FALSE));
  // Exactly two items go, the close command and one separator, and the remaining items keep their
  // order, compared id by id.
  ASSERT_EQ(before.size() - 2, after.size());
  for (std::size_t i = 0; i < after.size(); ++i) EXPECT_EQ(before[i].id, after[i].id);
  for (const auto& item : after) {
    EXPECT_NE(SC_CLOSE, item.id);
    EXPECT_FALSE(item.state & MF_SEPARATOR);
  }
  DestroyWindow(w);
}

// What one run of the sequence saw at each step.
struct StepSeen {
  std::string command;
  std::vector<bool> bold;  // Label3, Label4, Label5 while it ran
  // Whether the OK button could be pressed while the step ran.
  bool startEnabled;
};

class SequenceTest : public CalibraTest {
 protected:
  // A sequence whose steps record what the window showed, failing at `failAt` (-1: never).
  frmMain::StepRunner Runner(int failAt = -1) {
    return [this, failAt](const std::string& command, RunError* error) {
      HWND w = form_->hwnd();
      seen_.push_back({command,
                       {form_->IsBold(kLabel3), form_->IsBold(kLabel4), form_->IsBold(kLabel5)},
                       IsWindowEnabled(GetDlgItem(w, kOKButton)) != FALSE});
      // A step's index is its position in seen_ after the push, so failAt 1 fails the second step
      // that runs.
      if (static_cast<int>(seen_.size()) - 1 == failAt) {
        *error = {kErrFileNotFound, kAppTitle, "File not found"};
        return false;
      }
      return true;
    };
  }
  frmMain* form_ = nullptr;
  std::vector<StepSeen> seen_;
};

TEST_F(SequenceTest, XpRunsAllThreeStepsInOrderWithTheCurrentOneBold) {
  ConfigureVersion({2, 5, 1, "Service Pack 2"});
  // Marks a step as passed first, so that reading "0" after Load shows the result was really
  // cleared.
  ASSERT_TRUE(tuning::IncrPassStep(5));
  frmMain form(Runner());
  form_ = &form;
  ASSERT_TRUE(form.Load());
  EXPECT_EQ("0", TuningText()) << "the tuning result is cleared at the start";
  HWND w = form.hwnd();
  ASSERT_TRUE(w);
  EXPECT_TRUE(Shown(w, kLabel5));
  for (int id : {kLabel3, kLabel4, kLabel5}) EXPECT_FALSE(form.IsBold(id));
  char text[64];
  GetWindowText(w, text, sizeof text);
  EXPECT_STREQ(kMainCaption, text);

  form.OKButton_Click();
  // The three commands run in this order, each with only its own label bold and the OK button
  // disabled throughout.
  ASSERT_EQ(3u, seen_.size());
  EXPECT_EQ(".\\Tunegate.exe", seen_[0].command);
  EXPECT_EQ(".\\Voxtrim.exe", seen_[1].command);
  EXPECT_EQ(".\\DTMFCalibra.exe", seen_[2].command);
  EXPECT_EQ((std::vector<bool>{true, false, false}), seen_[0].bold);
  EXPECT_EQ((std::vector<bool>{false, true, false}), seen_[1].bold);
  EXPECT_EQ((std::vector<bool>{false, false, true}), seen_[2].bold);
  for (const auto& s : seen_) EXPECT_FALSE(s.startEnabled);
  EXPECT_FALSE(IsWindow(w)) << "the window closes at the end";
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(SequenceTest, Windows2000HidesAndSkipsThePhoneKeysStep) {
  ConfigureVersion({2, 5, 0, ""});
  frmMain form(Runner());
  form_ = &form;
  ASSERT_TRUE(form.Load());
  // On Windows 2000 the phone keys step is off and its label hidden, so only two steps run, the
  // second being Voxtrim.
  EXPECT_FALSE(form.PhoneKeysEnabled());
  EXPECT_FALSE(Shown(form.hwnd(), kLabel5));
  form.OKButton_Click();
  ASSERT_EQ(2u, seen_.size());
  EXPECT_EQ(".\\Voxtrim.exe", seen_[1].command);
  EXPECT_FALSE(IsWindow(form.hwnd()));
}

TEST_F(SequenceTest, FailedStepIsReportedAndEndsTheSequence) {
  ConfigureVersion({2, 5, 1, "Service Pack 2"});
  frmMain form(Runner(1));
  form_ = &form;
  ASSERT_TRUE(form.Load());
  HWND w = form.hwnd();
  form.OKButton_Click();
  EXPECT_EQ(2u, seen_.size()) << "the phone keys step does not run";
  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(1u, boxes.size());
  // The box joins the failed command and the error text with one space, under the application
  // title.
  EXPECT_EQ(".\\Voxtrim.exe File not found", boxes[0].text);
  EXPECT_EQ("Calibra", boxes[0].caption);
  EXPECT_EQ(MB_OK, boxes[0].flags);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(SequenceTest, UnsupportedWindowsEndsBeforeAnyWindowOrReset) {
  ConfigureVersion({1, 4, 10, " A"});
  // Stores 4 beforehand, so finding "4" afterwards shows that Load returned before clearing the
  // result, and no window of the main class may exist.
  ASSERT_TRUE(tuning::IncrPassStep(4));
  frmMain form(Runner());
  EXPECT_FALSE(form.Load());
  EXPECT_EQ(nullptr, form.hwnd());
  EXPECT_EQ(nullptr, FindWindow(kMainWindowClass, nullptr));
  EXPECT_EQ("4", TuningText());
  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("Windows 98. A is Unsupported", boxes[0].text);
  EXPECT_EQ("Calibra", boxes[0].caption);
}

TEST_F(SequenceTest, OnlyTheProgramOrTheSessionEndCloseTheWindow) {
  ConfigureVersion({2, 5, 1, "Service Pack 2"});
  frmMain form(Runner());
  ASSERT_TRUE(form.Load());
  HWND w = form.hwnd();
  // Neither the close command nor WM_CLOSE may close the window. Only a session that really ends
  // does, which is when WM_ENDSESSION carries TRUE.
  for (const auto& m : rv::menu::Snapshot(GetSystemMenu(w, FALSE))) EXPECT_NE(SC_CLOSE, m.id);
  SendMessage(w, WM_SYSCOMMAND, SC_CLOSE, 0);  // Alt+F4, the close box
  EXPECT_TRUE(IsWindow(w));
  SendMessage(w, WM_CLOSE, 0, 0);  // the task manager's end-task request
  EXPECT_TRUE(IsWindow(w));
  // The window must answer nonzero, agreeing to let the session end.
  EXPECT_TRUE(SendMessage(w, WM_QUERYENDSESSION, 0, 0));
  SendMessage(w, WM_ENDSESSION, FALSE, 0);  // the session goes on after all
  EXPECT_TRUE(IsWindow(w));
  SendMessage(w, WM_ENDSESSION, TRUE, 0);
  EXPECT_FALSE(IsWindow(w));
}

}  // namespace
