// Tunegate's window in this process on the virtual clock, with no messenger installed (the
// hive is empty) and stand-in wizard windows made here: which windows count as the wizard, the
// watch's timing, the ways the window closes and the step each close records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/process/module.h"
#include "platform/session/session.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/shared/mdRegistry.h"
#include "tuning/tunegate/frmMain.h"
#include "tuning/tunegate/mdWizardWindow.h"

using namespace tunegate;

namespace {

const bool kNoSession = (rv::session::UseFolder(""), true);

INT_PTR QuietDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A top-level dialog ("#32770") titled `title`, as the messenger shows its wizard.
HWND MakeDialog(const char* title, HWND parent = nullptr, DWORD extraStyle = 0) {
  rv::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | extraStyle;
  t.cx = 100;
  t.cy = 50;
  t.caption = title;
  return CreateDialogIndirectParam(nullptr, t, parent, QuietDialog, 0);
}

LRESULT PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProc(h, m, w, l); }
HWND MakePlainWindow(const char* title) {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = "NotADialog";
    return RegisterClass(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  return CreateWindowEx(0, "NotADialog", title, WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

class TunegateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    rv::registry::UseMemoryHive();
    rv::clock::UseVirtualClock(0);
    CoInitialize(nullptr);
  }
  void TearDown() override {
    CoUninitialize();
    rv::clock::UseRealClock();
  }
  static void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message != WM_QUIT) DispatchMessage(&m);
    }
  }
  // Moves the clock to `tick` in 10 ms steps, handling the messages of each step.
  static void RunTo(DWORD tick) {
    while (GetTickCount() < tick) {
      rv::clock::Advance(std::min<DWORD>(10, tick - GetTickCount()));
      Drain();
    }
  }
  static std::string Text(HWND w, int id) {
    char text[256] = {};
    GetDlgItemText(w, id, text, sizeof text);
    return text;
  }
};

TEST_F(TunegateTest, WizardIsATopLevelDialogWithOneOfTwoExactTitles) {
  struct Case {
    const char* what;
    HWND (*make)();
    bool found;
  } cases[] = {
      {"newer title", [] { return MakeDialog("Audio and Video Tuning Wizard"); }, true},
      {"older title", [] { return MakeDialog("Audio Tuning Wizard"); }, true},
      {"longer title", [] { return MakeDialog("Audio Tuning Wizard - Step 1"); }, false},
      {"shorter title", [] { return MakeDialog("Audio and Video Tuning"); }, false},
      {"another dialog", [] { return MakeDialog("Audio Wizard"); }, false},
      {"not a dialog", [] { return MakePlainWindow("Audio Tuning Wizard"); }, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND w = c.make();
    ASSERT_TRUE(w);
    EXPECT_EQ(c.found ? w : nullptr, FindAudioWizardWindow());
    DestroyWindow(w);
  }

  // A dialog inside another window is not the wizard's window.
  HWND host = MakeDialog("Host");
  HWND inner = MakeDialog("Audio Tuning Wizard", host, WS_CHILD);
  ASSERT_TRUE(inner);
  EXPECT_EQ(nullptr, FindAudioWizardWindow());
  DestroyWindow(host);
  EXPECT_EQ(nullptr, FindAudioWizardWindow());
}

// No messenger at all: neither way opens anything, the window still says to close it when the
// wizard is done, and the first look 2 s after the start closes it and records the step.
TEST_F(TunegateTest, WithoutMessengerClosesAtTheFirstLookAndRecordsTheStep) {
  ASSERT_TRUE(tuning::IncrPassStep(tuning::kPhoneKeysStep));
  frmMain form;
  ASSERT_TRUE(form.Load());
  form.Show();
  HWND w = form.hwnd();
  EXPECT_FALSE(form.HoldsMessenger());
  EXPECT_EQ(kMsgCloseWhenFinished, Text(w, klblMsg));
  char caption[64] = {};
  GetWindowText(w, caption, sizeof caption);
  EXPECT_STREQ(kMainCaption, caption);

  // The window fits the label with its left offset on both sides; "Close" sits at half the
  // window's width.
  RECT label{}, window{}, button{};
  GetWindowRect(GetDlgItem(w, klblMsg), &label);
  GetWindowRect(w, &window);
  GetWindowRect(GetDlgItem(w, kcmdExit), &button);
  const int labelWidth = label.right - label.left;
  const int width = window.right - window.left;
  EXPECT_EQ(static_cast<int>(std::strlen(kMsgCloseWhenFinished)) * LOWORD(GetDialogBaseUnits()), labelWidth);
  POINT labelAt{label.left, label.top};
  ScreenToClient(w, &labelAt);
  EXPECT_EQ(labelWidth + 2 * labelAt.x + 2 * GetSystemMetrics(SM_CXDLGFRAME), width);
  POINT buttonAt{button.left, button.top};
  ScreenToClient(w, &buttonAt);
  EXPECT_EQ(width / 2 - (button.right - button.left) / 2, buttonAt.x);

  RunTo(kFirstWatchMs - 1);
  EXPECT_TRUE(IsWindow(w));
  EXPECT_EQ(4, tuning::GetTuningLong()) << "nothing is recorded while the window is open";
  RunTo(kFirstWatchMs);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_TRUE(form.Unloaded());
  EXPECT_EQ(5, tuning::GetTuningLong());
}

// The window stays while the wizard is open, under either title, and closes at the first look
// (every 250 ms) after the wizard has gone.
TEST_F(TunegateTest, StaysWhileTheWizardIsOpenAndClosesWithinAWatchAfterIt) {
  for (const char* title : kWizardTitles) {
    SCOPED_TRACE(title);
    rv::clock::UseVirtualClock(0);
    tuning::IncrPassStep(0);
    HWND wizard = MakeDialog(title);
    ASSERT_TRUE(wizard);
    frmMain form;
    ASSERT_TRUE(form.Load());
    RunTo(3100);
    EXPECT_TRUE(IsWindow(form.hwnd())) << "looked at 2000, 2250 ... 3000 and found the wizard each time";
    DestroyWindow(wizard);
    RunTo(3249);
    EXPECT_TRUE(IsWindow(form.hwnd()));
    EXPECT_EQ(0, tuning::GetTuningLong());
    RunTo(3250);
    EXPECT_TRUE(form.Unloaded());
    EXPECT_EQ(1, tuning::GetTuningLong());
  }
}

// "Close" and the close box end the window at once, wizard or not, and record the step; the
// watch does not run on after it.
TEST_F(TunegateTest, CloseButtonAndCloseBoxEndTheWindowAtOnce) {
  HWND wizard = MakeDialog(kWizardTitles[0]);
  for (bool viaButton : {true, false}) {
    SCOPED_TRACE(viaButton ? "Close" : "close box");
    tuning::IncrPassStep(0);
    frmMain form;
    ASSERT_TRUE(form.Load());
    RunTo(GetTickCount() + 500);
    HWND w = form.hwnd();
    if (viaButton) {
      SendMessage(GetDlgItem(w, kcmdExit), BM_CLICK, 0, 0);
    } else {
      SendMessage(w, WM_CLOSE, 0, 0);
    }
    EXPECT_FALSE(IsWindow(w));
    EXPECT_TRUE(form.Unloaded());
    EXPECT_EQ(1, tuning::GetTuningLong());
    RunTo(GetTickCount() + 3000);
    EXPECT_TRUE(IsWindow(wizard)) << "the wizard is the messenger's; closing Tunegate leaves it";
  }
  DestroyWindow(wizard);
}

// A machine whose keys this user may not change: the close still happens, quietly.
TEST_F(TunegateTest, UnwritableTuningResultDoesNotHoldTheWindow) {
  rv::msgbox::ClearRecords();
  rv::registry::SetMachineReadOnly(true);
  frmMain form;
  ASSERT_TRUE(form.Load());
  RunTo(kFirstWatchMs);
  rv::registry::SetMachineReadOnly(false);
  EXPECT_TRUE(form.Unloaded());
  EXPECT_TRUE(rv::msgbox::Records().empty());
  EXPECT_EQ(0, tuning::GetTuningLong());
}

// With a messenger installed (one that writes down what it is asked): the members called, in
// order and with their arguments, and the objects let go before the step is recorded.
class TunegateMessengerTest : public TunegateTest {
 protected:
  void SetUp() override {
    TunegateTest::SetUp();
    HMODULE module = LoadLibrary(RV_RECORDING_MESSENGER);
    ASSERT_TRUE(module);
    auto registerServer =
        reinterpret_cast<HRESULT (*)()>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllRegisterServer")));
    ASSERT_TRUE(registerServer);
    ASSERT_EQ(S_OK, registerServer());
    FreeLibrary(module);
    ASSERT_TRUE(tuning::IncrPassStep(0));
  }
  void TearDown() override {
    while (HWND wizard = FindAudioWizardWindow()) DestroyWindow(wizard);
    TunegateTest::TearDown();
  }
  static std::string Calls() {
    std::string calls;
    tuning::RegGetString(HKEY_LOCAL_MACHINE, "Software\\RecordingMessenger", "Calls", calls);
    return calls;
  }
  static std::string Number(HWND w) { return std::to_string(static_cast<LONG>(reinterpret_cast<LONG_PTR>(w))); }
};

TEST_F(TunegateMessengerTest, ApplicationObjectOpensTheWizardForTheWindow) {
  frmMain form;
  ASSERT_TRUE(form.Load());
  const std::string window = Number(form.hwnd());
  EXPECT_EQ("App.Name\nApp.LaunchAudioTuningWizard " + window + "\n", Calls());
  EXPECT_TRUE(form.HoldsMessenger());
  RunTo(2500);
  EXPECT_TRUE(IsWindow(form.hwnd())) << "the wizard is open";

  SendMessage(GetDlgItem(form.hwnd(), kcmdExit), BM_CLICK, 0, 0);
  EXPECT_TRUE(form.Unloaded());
  EXPECT_FALSE(form.HoldsMessenger());
  EXPECT_EQ("App.Name\nApp.LaunchAudioTuningWizard " + window + "\nApp released, tuning result 0\n", Calls())
      << "the object goes before the step is recorded";
  EXPECT_EQ(1, tuning::GetTuningLong());
}

TEST_F(TunegateMessengerTest, FailedApplicationObjectFallsBackToTheApiObject) {
  ASSERT_TRUE(tuning::RegSetString(HKEY_LOCAL_MACHINE, "Software\\RecordingMessenger", "FailLaunch", "1"));
  frmMain form;
  ASSERT_TRUE(form.Load());
  const std::string window = Number(form.hwnd());
  EXPECT_EQ("App.Name\nApp.LaunchAudioTuningWizard " + window + "\nApi.MyStatus\nApi.MediaWizard 0\n", Calls());
  HWND wizard = FindAudioWizardWindow();
  ASSERT_TRUE(wizard);
  char title[64] = {};
  GetWindowText(wizard, title, sizeof title);
  EXPECT_STREQ("Audio Tuning Wizard", title);
  EXPECT_EQ(kMsgCloseWhenFinished, Text(form.hwnd(), klblMsg));

  RunTo(2300);
  DestroyWindow(wizard);
  RunTo(2500);
  EXPECT_TRUE(form.Unloaded()) << "the look at 2500 finds no wizard";
  const std::string calls = Calls();
  EXPECT_NE(std::string::npos, calls.find("Api.MediaWizard 0\nApi released, tuning result 0\nApp released, tuning result 0\n"))
      << calls;
  EXPECT_EQ(1, tuning::GetTuningLong());
}

}  // namespace

