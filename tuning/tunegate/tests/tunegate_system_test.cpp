// Tunegate as the tuning sequence starts it: a process of its own in a fresh prefix and
// session, with the messenger stand-in registered there (both objects, only the API object,
// or none), its wizard worked from outside as a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_session.h"
#include "tests/support/program_run.h"
#include "platform/registry/registry.h"
#include "platform/window/automation.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/tunegate/tunegate_ids.h"

namespace {

using namespace std::chrono_literals;

constexpr char kNewWizard[] = "Audio and Video Tuning Wizard";
constexpr char kOldWizard[] = "Audio Tuning Wizard";
constexpr int kWizardOwnerText = 101;  // the stand-in wizard's "Owner window: N"

std::string g_prefix, g_session;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Regsvr32(const std::string& options) {
  const char* bin = std::getenv("RV_BIN_DIR");
  return std::string(bin ? bin : ".") + "/regsvr32 " + options + " " + RV_MESSENGER_SIM;
}

class Tunegate : public rv::testing::ProgramRun {
 public:
  Tunegate() : ProgramRun(RV_TUNEGATE, tunegate::kMainWindowClass) {}
};

// The wizard windows open in the session.
std::vector<rv::automation::WindowInfo> Wizards() {
  std::vector<rv::automation::WindowInfo> found;
  for (const auto& w : rv::automation::ListWindows()) {
    if (w.className == "#32770" && (w.title == kNewWizard || w.title == kOldWizard)) found.push_back(w);
  }
  return found;
}

bool WaitNoWizard(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!Wizards().empty()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

std::string HandleNumber(HWND h) { return std::to_string(static_cast<LONG>(reinterpret_cast<LONG_PTR>(h))); }

class TunegateSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto fresh = rv::testing::UseFreshPrefixAndSession("tunegate");
    g_prefix = fresh.prefix;
    g_session = fresh.session;
    ::unsetenv("RINGVALE_MSGBOX_WAIT");
    ::unsetenv("RINGVALE_MSGBOX_ANSWERS");
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(g_prefix);
    std::filesystem::remove_all(g_session);
  }
  void SetUp() override {
    ASSERT_EQ(0, Shell(Regsvr32("/s")));
    ASSERT_TRUE(tuning::IncrPassStep(0));
  }
  // A wizard left open by a test is the stand-in's own process: closed as a user would, or
  // ended by its process id when it does not go.
  void TearDown() override {
    for (const auto& w : Wizards()) {
      LRESULT result = 0;
      std::string error;
      rv::automation::Send(w.hwnd, WM_CLOSE, 0, 0, &result, &error, 2000);
    }
    if (!WaitNoWizard(5s)) {
      for (const auto& w : Wizards()) ::kill(static_cast<pid_t>(w.pid), SIGKILL);
    }
  }

  static HWND WaitWizard(const char* title) { return rv::automation::WaitWindow("#32770", title, 20000); }
  static std::string WizardOwner(HWND wizard) {
    rv::automation::ControlState state;
    std::string error;
    if (!rv::automation::ReadControl(wizard, kWizardOwnerText, &state, &error)) return "<" + error + ">";
    return state.text;
  }
};

// The messenger application object opens the wizard for Tunegate's window; Tunegate stays while
// the wizard is open and ends soon after the user finishes it, with the audio step recorded.
TEST_F(TunegateSystemTest, AppObjectOpensTheWizardAndTunegateEndsAfterIt) {
  ASSERT_TRUE(tuning::IncrPassStep(tuning::kPhoneKeysStep));
  Tunegate tunegate;
  ASSERT_TRUE(tunegate.Window());
  HWND wizard = WaitWizard(kNewWizard);
  ASSERT_TRUE(wizard);
  EXPECT_EQ("Owner window: " + HandleNumber(tunegate.Window()), WizardOwner(wizard));
  EXPECT_TRUE(tunegate.WaitText(tunegate::klblMsg, tunegate::kMsgCloseWhenFinished, 15000ms))
      << tunegate.Text(tunegate::klblMsg);
  EXPECT_EQ("Close", tunegate.Text(tunegate::kcmdExit));

  // Past the first look (2 s) the wizard is still there, and so is Tunegate.
  EXPECT_EQ(-1, tunegate.WaitExit(3000ms));
  EXPECT_EQ(4, tuning::GetTuningLong());

  std::string error;
  ASSERT_TRUE(rv::automation::Click(wizard, IDOK, &error)) << error;
  ASSERT_TRUE(WaitNoWizard(15000ms));
  const auto gone = std::chrono::steady_clock::now();
  EXPECT_EQ(0, tunegate.WaitExit(15000ms));
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - gone);
  RecordProperty("ms_from_wizard_gone_to_exit", static_cast<int>(ms.count()));
  EXPECT_EQ(5, tuning::GetTuningLong());
}

// Only the API object is registered: the first way fails, MediaWizard opens the older wizard
// without an owner, and it is watched like the other one.
TEST_F(TunegateSystemTest, OnlyTheApiObjectOpensTheOlderWizard) {
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CLASSES_ROOT, "Messenger.MessengerApp\\CLSID"));
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CLASSES_ROOT, "Messenger.MessengerApp"));
  Tunegate tunegate;
  ASSERT_TRUE(tunegate.Window());
  HWND wizard = WaitWizard(kOldWizard);
  ASSERT_TRUE(wizard);
  EXPECT_EQ("Owner window: 0", WizardOwner(wizard));
  EXPECT_EQ(1u, Wizards().size());
  EXPECT_EQ(-1, tunegate.WaitExit(2500ms));

  LRESULT result = 0;
  std::string error;
  ASSERT_TRUE(rv::automation::Send(wizard, WM_CLOSE, 0, 0, &result, &error)) << error;
  EXPECT_EQ(0, tunegate.WaitExit(15000ms));
  EXPECT_EQ(1, tuning::GetTuningLong());
}

// No messenger on the machine: the window still says to close it after the wizard, finds no
// wizard at its first look and ends by itself, the step counted as passed.
TEST_F(TunegateSystemTest, WithoutMessengerEndsByItselfAfterTheFirstLook) {
  ASSERT_EQ(0, Shell(Regsvr32("/u /s")));
  Tunegate tunegate;
  ASSERT_TRUE(tunegate.Window());
  EXPECT_TRUE(tunegate.WaitText(tunegate::klblMsg, tunegate::kMsgCloseWhenFinished, 15000ms));
  EXPECT_EQ(0, tunegate.WaitExit(20000ms));
  EXPECT_TRUE(Wizards().empty());
  EXPECT_TRUE(rv::automation::ListBoxes().empty());
  EXPECT_EQ(1, tuning::GetTuningLong());
}

// "Close" while the wizard is still open ends Tunegate at once and records the step; the
// wizard, the messenger's, stays until its user is done with it.
TEST_F(TunegateSystemTest, CloseWhileTheWizardIsOpenEndsTunegateAtOnce) {
  Tunegate tunegate;
  ASSERT_TRUE(tunegate.Window());
  ASSERT_TRUE(WaitWizard(kNewWizard));
  std::string error;
  ASSERT_TRUE(rv::automation::Click(tunegate.Window(), tunegate::kcmdExit, &error)) << error;
  EXPECT_EQ(0, tunegate.WaitExit(15000ms));
  EXPECT_EQ(1, tuning::GetTuningLong());
  EXPECT_EQ(1u, Wizards().size());
}

// A second start while Tunegate runs brings the first forward and ends, opening nothing.
TEST_F(TunegateSystemTest, SecondStartBringsTheFirstForward) {
  Tunegate first;
  ASSERT_TRUE(first.Window());
  HWND wizard = WaitWizard(kNewWizard);
  ASSERT_TRUE(wizard);
  {
    rv::testing::ProgramRun second(RV_TUNEGATE, tunegate::kMainWindowClass);
    EXPECT_EQ(0, second.WaitExit(20000ms));
  }
  const auto end = std::chrono::steady_clock::now() + 5s;
  while (GetForegroundWindow() != first.Window() && std::chrono::steady_clock::now() < end) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(first.Window(), GetForegroundWindow());
  EXPECT_EQ(1u, Wizards().size());
  EXPECT_EQ(-1, first.WaitExit(0ms));
  std::string error;
  ASSERT_TRUE(rv::automation::Click(wizard, IDCANCEL, &error)) << error;
  EXPECT_EQ(0, first.WaitExit(15000ms));
}

}  // namespace
