// The phone keys tuner as the dialer starts it: a process of its own in a fresh prefix and
// session, with the key filter registered there, a telephone (phone-sim) pressing keys into
// the cable, and a person's clicks played through automation.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "companions/DTMFCalibra/calibra_ids.h"
#include "tests/support/fresh_session.h"
#include "tests/support/program_run.h"
#include "companions/Voxtrim/voxtrim_ids.h"
#include "platform/registry/registry.h"
#include "platform/window/automation.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/shared/mdRegistry.h"

namespace {

using namespace std::chrono_literals;

std::string g_prefix, g_session;

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A run of the tuner, as the dialer starts it.
class Tuner : public rv::testing::ProgramRun {
 public:
  explicit Tuner(const std::vector<std::string>& extraEnv = {})
      : ProgramRun(RV_DTMFCALIBRA, dtmfcalibra::kWindowClass, extraEnv) {}
};

class DtmfCalibraTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto fresh = rv::testing::UseFreshPrefixAndSession("dtmfcalibra");
    g_prefix = fresh.prefix;
    g_session = fresh.session;
    ::unsetenv("RINGVALE_AUDIO_IN");
    ::unsetenv("RINGVALE_AUDIO_OUT");
    ::unsetenv("RINGVALE_MSGBOX_WAIT");
    const char* bin = std::getenv("RV_BIN_DIR");
    ASSERT_EQ(0, Shell(std::string(bin ? bin : ".") + "/regsvr32 /s " + RV_TONESIFT));
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(g_prefix);
    std::filesystem::remove_all(g_session);
  }
  void SetUp() override {
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, 0, KEY_ALL_ACCESS, &h) == ERROR_SUCCESS) {
      RegDeleteValue(h, tuning::kTuningResultValue);
      RegCloseKey(h);
    }
  }
  static int Press(const std::string& keys) { return Shell(std::string(RV_PHONE_SIM) + " press " + keys); }
};

TEST_F(DtmfCalibraTest, AllTenDigitsHeardRecordTheStepAndEndTheTuner) {
  ASSERT_TRUE(tuning::IncrPassStep(tuning::kAudioWizardStep));
  Tuner tuner;
  ASSERT_TRUE(tuner.Window());
  EXPECT_TRUE(tuner.WaitText(dtmfcalibra::IDC_STATUS, "", 10000ms)) << "the filter listens";

  ASSERT_EQ(0, Press("3*1"));
  EXPECT_TRUE(tuner.WaitText(dtmfcalibra::IDC_KEYS, "3*1", 10000ms)) << tuner.Text(dtmfcalibra::IDC_KEYS);
  EXPECT_EQ("2 of 10 digits heard", tuner.Text(dtmfcalibra::IDC_PROGRESS));
  EXPECT_EQ("1", tuner.Text(dtmfcalibra::IDC_DIGIT0 + 1));
  EXPECT_EQ("-", tuner.Text(dtmfcalibra::IDC_DIGIT0 + 2));
  EXPECT_EQ(1, tuning::GetTuningLong()) << "nothing recorded before the last digit";

  // The tuner ends as soon as the 9 is heard, which may be before the telephone is through
  // with its last tone: how phone-sim ends does not matter here.
  Press("0123456789");
  EXPECT_EQ(0, tuner.WaitExit(15000ms));
  EXPECT_EQ(5, tuning::GetTuningLong());
}

TEST_F(DtmfCalibraTest, DoneRecordsTheStepCancelDoesNot) {
  {
    Tuner tuner;
    ASSERT_TRUE(tuner.Window());
    std::string error;
    ASSERT_TRUE(rv::automation::Click(tuner.Window(), IDCANCEL, &error)) << error;
    EXPECT_EQ(0, tuner.WaitExit(15000ms));
    std::string text;
    EXPECT_FALSE(tuning::RegGetString(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, tuning::kTuningResultValue, text))
        << "Cancel leaves the value missing";
  }
  {
    Tuner tuner;
    ASSERT_TRUE(tuner.Window());
    std::string error;
    ASSERT_TRUE(rv::automation::Click(tuner.Window(), IDOK, &error)) << error;
    EXPECT_EQ(0, tuner.WaitExit(15000ms));
    EXPECT_EQ(4, tuning::GetTuningLong());
  }
  {
    Tuner tuner;
    ASSERT_TRUE(tuner.Window());
    std::string error;
    LRESULT result = 0;
    ASSERT_TRUE(rv::automation::Send(tuner.Window(), WM_CLOSE, 0, 0, &result, &error)) << error;
    EXPECT_EQ(0, tuner.WaitExit(15000ms));
    EXPECT_EQ(4, tuning::GetTuningLong()) << "closing is cancelling";
  }
}

// A machine whose keys this user may not change: Done says the tuning could not be recorded,
// and the tuner still ends normally.
TEST_F(DtmfCalibraTest, DoneOnReadOnlyMachineKeysSaysSo) {
  Tuner tuner({"RINGVALE_HKLM_READONLY=1", "RINGVALE_MSGBOX_WAIT=10000"});
  ASSERT_TRUE(tuner.Window());
  std::string error;
  ASSERT_TRUE(rv::automation::Click(tuner.Window(), IDOK, &error)) << error;
  std::vector<rv::automation::BoxInfo> boxes;
  for (int i = 0; i < 250 && boxes.empty(); ++i) {
    boxes = rv::automation::ListBoxes();
    if (boxes.empty()) std::this_thread::sleep_for(20ms);
  }
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ("The phone keys tuning could not be recorded.", boxes[0].text);
  EXPECT_EQ(dtmfcalibra::kCaption, boxes[0].caption);
  ASSERT_TRUE(rv::automation::AnswerBox(boxes[0].id, IDOK, &error)) << error;
  EXPECT_EQ(0, tuner.WaitExit(15000ms));
  std::string text;
  EXPECT_FALSE(tuning::RegGetString(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, tuning::kTuningResultValue, text));
}

// Started by a program that still holds the line (as the dialer does when it ends right after
// starting the tuner), the tuner waits for the line and then hears the telephone.
TEST_F(DtmfCalibraTest, WaitsForTheLineHeldByAnotherProgram) {
  rv::testing::ProgramRun holder(RV_VOXTRIM, voxtrim::kWindowClass);
  auto measuring = [](const rv::automation::ControlState& s) {
    return s.text.rfind("Input level: ", 0) == 0 && s.text != "Input level: -";
  };
  ASSERT_TRUE(holder.WaitControl(voxtrim::IDC_LEVEL, measuring, 5000ms))
      << "the microphone tuner has the line: " << holder.Text(voxtrim::IDC_LEVEL);
  Tuner tuner;
  ASSERT_TRUE(tuner.Window());
  EXPECT_TRUE(tuner.WaitText(dtmfcalibra::IDC_STATUS, "Waiting for the telephone line to be free...", 10000ms))
      << tuner.Text(dtmfcalibra::IDC_STATUS);
  std::string error;
  ASSERT_TRUE(rv::automation::Click(holder.Window(), IDOK, &error)) << error;
  ASSERT_EQ(0, holder.WaitExit(15000ms));

  EXPECT_TRUE(tuner.WaitText(dtmfcalibra::IDC_STATUS, "", 10000ms)) << tuner.Text(dtmfcalibra::IDC_STATUS);
  ASSERT_EQ(0, Press("5"));
  EXPECT_TRUE(tuner.WaitText(dtmfcalibra::IDC_KEYS, "5", 10000ms)) << tuner.Text(dtmfcalibra::IDC_KEYS);
  ASSERT_TRUE(rv::automation::Click(tuner.Window(), IDOK, &error)) << error;
  EXPECT_EQ(0, tuner.WaitExit(15000ms));
  EXPECT_EQ(4, tuning::GetTuningLong());
}

// An installation without the key filter: the window says why nothing can be heard, and the
// user can still leave.
TEST_F(DtmfCalibraTest, WithoutTheFilterTheWindowSaysSo) {
  const std::string empty = rv::testing::TempDir("dtmfcalibra", "bare");
  {
    Tuner tuner({"RINGVALE_PREFIX=" + empty});
    ASSERT_TRUE(tuner.Window());
    EXPECT_TRUE(tuner.WaitText(dtmfcalibra::IDC_STATUS,
                               "The key filter is not installed: the telephone cannot be heard.", 5000ms))
        << tuner.Text(dtmfcalibra::IDC_STATUS);
    std::string error;
    ASSERT_TRUE(rv::automation::Click(tuner.Window(), IDCANCEL, &error)) << error;
    EXPECT_EQ(0, tuner.WaitExit(15000ms));
  }
  std::filesystem::remove_all(empty);
}

}  // namespace
