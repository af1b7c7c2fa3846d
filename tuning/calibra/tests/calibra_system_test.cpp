// Calibra as the dialer starts it: its own process in a fresh prefix and session, started in
// an installation folder where stand-ins play the three tuning programs. Each stand-in notes
// when it starts and ends; the test ends each one by closing its window, as a user finishing
// that step would.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fresh_session.h"
#include "tests/support/program_run.h"
#include "platform/registry/registry.h"
#include "platform/process/process.h"
#include "platform/window/automation.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "tuning/calibra/calibra_ids.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/shared/mdRegistry.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// These are set once for the suite. g_log is the file the step programs append their notes to, and
// its path is passed down through STEP_STANDIN_LOG.
std::string g_prefix, g_session, g_log;

// One line of the stand-ins' log.
struct Note {
  std::string what, step;
  unsigned long tick = 0;
  std::string detail;
};

// Each line holds what, step and tick, then the rest of the line as detail with one leading space
// dropped. For example, "start Tunegate 900 show=1 mask=0" gives the detail "show=1 mask=0". A log
// that does not exist yet reads as no notes.
std::vector<Note> ReadLog() {
  std::vector<Note> notes;
  std::ifstream in(g_log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    Note n;
    fields >> n.what >> n.step >> n.tick;
    std::getline(fields, n.detail);
    if (!n.detail.empty() && n.detail[0] == ' ') n.detail.erase(0, 1);
    notes.push_back(n);
  }
  return notes;
}

// For example, two notes give "start Tunegate, end Tunegate"; ticks and details are left out.
std::string Steps(const std::vector<Note>& notes) {
  std::string s;
  for (const auto& n : notes) s += (s.empty() ? "" : ", ") + n.what + " " + n.step;
  return s;
}

std::string TuningText() {
  std::string text = "<missing>";
  tuning::RegGetString(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, tuning::kTuningResultValue, text);
  return text;
}

// Sets the version that the launched Calibra reads, through the registry values these tests rely
// on. The CSDVersion size counts the terminating zero.
void ConfigureVersion(DWORD platform, DWORD major, DWORD minor, const char* csd) {
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, rv::process::kVersionKey, 0, nullptr, 0,
                                          KEY_ALL_ACCESS, nullptr, &h, nullptr));
  for (auto [name, value] : {std::pair{"PlatformId", platform}, {"VersionMajor", major}, {"VersionMinor", minor}})
    RegSetValueEx(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  RegSetValueEx(h, "CSDVersion", 0, REG_SZ, reinterpret_cast<const BYTE*>(csd), static_cast<DWORD>(strlen(csd) + 1));
  RegCloseKey(h);
}

template <class Pred>
bool WaitFor(Pred pred, std::chrono::milliseconds limit) {
  // Polls every 20 ms. Returns true as soon as pred holds, and false once the limit has passed
  // with pred still false.
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!pred()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// The open message boxes of the session with this caption.
std::vector<rv::automation::BoxInfo> Boxes(const std::string& caption) {
  std::vector<rv::automation::BoxInfo> found;
  for (const auto& b : rv::automation::ListBoxes())
    if (b.caption == caption) found.push_back(b);
  return found;
}

// Answers box `id` with OK. A box is listed a moment before its process takes answers for it,
// so an early answer is tried again; one whose reply went astray shows by the box being gone.
bool AnswerOk(std::uint64_t id, std::string* error) {
  // Returns true both when the answer was taken and when the box is no longer listed. False keeps
  // the retry going for up to 5 s.
  return WaitFor(
      [&] {
        if (rv::automation::AnswerBox(id, IDOK, error)) return true;
        for (const auto& b : rv::automation::ListBoxes())
          if (b.id == id) return false;
        return true;
      },
      5000ms);
}

bool WindowAlive(HWND w) {
  for (const auto& info : rv::automation::ListWindows())
    if (info.hwnd == w) return true;
  return false;
}

class Calibra : public rv::testing::ProgramRun {
 public:
  Calibra() : ProgramRun(RV_CALIBRA, calibra::kMainWindowClass, {"RINGVALE_MSGBOX_WAIT=60000"}) {}
};

class CalibraSystemTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // A fresh prefix and session are made for each suite, and TearDownTestSuite removes both.
    const auto fresh = rv::testing::UseFreshPrefixAndSession("calibra");
    g_prefix = fresh.prefix;
    g_session = fresh.session;
    ::unsetenv("RINGVALE_MSGBOX_ANSWERS");
    g_log = g_prefix + "/steps.log";
    ::setenv("STEP_STANDIN_LOG", g_log.c_str(), 1);
  }
  static void TearDownTestSuite() {
    fs::remove_all(g_prefix);
    fs::remove_all(g_session);
  }

  // A fresh installation folder, made the current one (Calibra inherits it), holding stand-ins
  // for `programs`.
  void Install(const std::vector<std::string>& programs) {
    // The folder is named after the running test, so each test gets its own set of step programs.
    const fs::path dir = fs::path(g_prefix) / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::create_directories(dir);
    // A program left out of the list makes that step fail to start in Calibra.
    for (const auto& p : programs) fs::copy_file(RV_STEP_STANDIN, dir / p, fs::copy_options::overwrite_existing);
    // Calibra's commands are relative (".\\Tunegate.exe"), so they are looked for in this folder.
    ASSERT_EQ(0, ::chdir(dir.c_str()));
    // The log is removed so that ReadLog sees only this test's notes.
    fs::remove(g_log);
  }

  // Waits for the stand-in of `step` to show its window and closes it.
  static void FinishStep(const char* step) {
    HWND w = rv::automation::WaitWindow("StepStandIn", step, 10000);
    ASSERT_TRUE(w) << step << " did not start; log: " << Steps(ReadLog());
    // The window is destroyed while the close is handled, so whether the send is answered
    // does not matter: the window going away does.
    LRESULT result = 0;
    std::string error;
    rv::automation::Send(w, WM_CLOSE, 0, 0, &result, &error);
    ASSERT_TRUE(WaitFor([w] { return !WindowAlive(w); }, 10000ms)) << step << " did not close: " << error;
  }
};

TEST_F(CalibraSystemTest, OnXpEachStepStartsOnlyAfterThePreviousEnded) {
  Install({"Tunegate", "Voxtrim", "DTMFCalibra"});
  ConfigureVersion(2, 5, 1, "Service Pack 2");
  // The result is set to 5 first, so that reading "0" shows that Load has reset it.
  ASSERT_TRUE(tuning::IncrPassStep(5));

  Calibra calibra;
  ASSERT_TRUE(calibra.Window());
  // Polled, because the reset happens in Calibra's own process during Load.
  EXPECT_TRUE(WaitFor([] { return TuningText() == "0"; }, 5000ms)) << "tuning result " << TuningText();
  EXPECT_EQ("Welcome to Halvic Setting", calibra.Text(-1));
  EXPECT_EQ("Thank you for using Halvic", calibra.Text(calibra::kLabel1));
  EXPECT_EQ("Auto Tuning will start now", calibra.Text(calibra::kLabel2));
  EXPECT_EQ("1. Audio Wizard", calibra.Text(calibra::kLabel3));
  EXPECT_EQ("2. Microphone Tuner", calibra.Text(calibra::kLabel4));
  EXPECT_EQ("3. Phone Keys Tuner", calibra.Text(calibra::kLabel5));
  EXPECT_TRUE(calibra.Read(calibra::kLabel5).visible);
  EXPECT_EQ("Start", calibra.Text(calibra::kOKButton));
  EXPECT_TRUE(ReadLog().empty()) << "nothing runs before Start";

  std::string error;
  ASSERT_TRUE(rv::automation::Click(calibra.Window(), calibra::kOKButton, &error)) << error;
  ASSERT_TRUE(rv::automation::WaitWindow("StepStandIn", "Tunegate", 10000));
  EXPECT_FALSE(calibra.Read(calibra::kOKButton).enabled);
  // While the audio wizard is open the microphone tuner must not come, however long it takes.
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ("start Tunegate", Steps(ReadLog()));
  LRESULT result = 0;
  EXPECT_TRUE(rv::automation::Send(calibra.Window(), WM_NULL, 0, 0, &result, &error, 3000))
      << "the window thread still takes messages while a step runs: " << error;

  FinishStep("Tunegate");
  FinishStep("Voxtrim");
  FinishStep("DTMFCalibra");
  EXPECT_EQ(0, calibra.WaitExit(10000ms));

  const auto notes = ReadLog();
  ASSERT_EQ("start Tunegate, end Tunegate, start Voxtrim, end Voxtrim, start DTMFCalibra, end DTMFCalibra",
            Steps(notes));
  // show=1 is SW_SHOWNORMAL, the show mode that RunAndWait asks for.
  EXPECT_EQ("show=1 mask=0", notes[0].detail) << "started with normal focus, after the reset";
  // Pairs each end with the next start: i=1 compares notes 1 and 2 (end Tunegate, start Voxtrim),
  // and i=3 compares notes 3 and 4. With six notes the loop stops at i=5. The gap checked is the
  // settle wait after each step.
  for (std::size_t i = 1; i + 1 < notes.size(); i += 2) {
    EXPECT_GE(notes[i + 1].tick - notes[i].tick, 200u) << notes[i + 1].step << " came too soon after " << notes[i].step;
  }
}

TEST_F(CalibraSystemTest, OnWindows2000ThePhoneKeysStepIsLeftOut) {
  Install({"Tunegate", "Voxtrim", "DTMFCalibra"});
  ConfigureVersion(2, 5, 0, "Service Pack 4");
  Calibra calibra;
  ASSERT_TRUE(calibra.Window());
  // On 2000, Load hides Label5 and only two steps run, although DTMFCalibra is installed.
  EXPECT_FALSE(calibra.Read(calibra::kLabel5).visible);
  std::string error;
  ASSERT_TRUE(rv::automation::Click(calibra.Window(), calibra::kOKButton, &error)) << error;
  FinishStep("Tunegate");
  FinishStep("Voxtrim");
  EXPECT_EQ(0, calibra.WaitExit(10000ms));
  EXPECT_EQ("start Tunegate, end Tunegate, start Voxtrim, end Voxtrim", Steps(ReadLog()));
}

TEST_F(CalibraSystemTest, UnsupportedWindowsIsRefusedWithoutAWindow) {
  Install({"Tunegate", "Voxtrim", "DTMFCalibra"});
  // Platform 1, version 4.10 is named "Windows 98", and " A" is appended after a dot, which gives
  // the box text checked below.
  ConfigureVersion(1, 4, 10, " A");
  // The result is set to 4 so that finding it unchanged shows Load stopped before resetting it.
  ASSERT_TRUE(tuning::IncrPassStep(4));
  Calibra calibra;
  ASSERT_TRUE(WaitFor([] { return !Boxes("Calibra").empty(); }, 10000ms));
  const auto box = Boxes("Calibra").front();
  EXPECT_EQ("Windows 98. A is Unsupported", box.text);
  EXPECT_EQ(MB_OK, box.flags);
  // Load returns before CreateWindowEx, so no window of the main class exists.
  EXPECT_EQ(nullptr, FindWindow(calibra::kMainWindowClass, nullptr));
  std::string error;
  ASSERT_TRUE(AnswerOk(box.id, &error)) << error;
  EXPECT_EQ(0, calibra.WaitExit(10000ms));
  EXPECT_EQ("4", TuningText()) << "the tuning result is left alone";
  EXPECT_TRUE(ReadLog().empty());
}

TEST_F(CalibraSystemTest, MissingProgramEndsTheSequenceWithABox) {
  // Voxtrim is left out, so the second step cannot start.
  Install({"Tunegate", "DTMFCalibra"});
  ConfigureVersion(2, 5, 1, "Service Pack 2");
  Calibra calibra;
  ASSERT_TRUE(calibra.Window());
  std::string error;
  ASSERT_TRUE(rv::automation::Click(calibra.Window(), calibra::kOKButton, &error)) << error;
  FinishStep("Tunegate");
  ASSERT_TRUE(WaitFor([] { return !Boxes("Calibra").empty(); }, 10000ms)) << Steps(ReadLog());
  const auto box = Boxes("Calibra").front();
  // The box text is the command, a space, and the description of the start failure.
  EXPECT_EQ(".\\Voxtrim.exe File not found", box.text);
  ASSERT_TRUE(AnswerOk(box.id, &error)) << error;
  EXPECT_EQ(0, calibra.WaitExit(10000ms));
  // The failure breaks out of the loop, so DTMFCalibra never starts even though it is installed.
  EXPECT_EQ("start Tunegate, end Tunegate", Steps(ReadLog())) << "the phone keys step does not run";
}

TEST_F(CalibraSystemTest, ClosingIsRefusedAndASecondStartBringsTheFirstForward) {
  Install({"Tunegate", "Voxtrim", "DTMFCalibra"});
  ConfigureVersion(2, 5, 1, "Service Pack 2");
  Calibra calibra;
  HWND w = calibra.Window();
  ASSERT_TRUE(w);
  LRESULT result = 0;
  std::string error;
  // Refused, because QueryUnload rejects kFormControlMenu.
  ASSERT_TRUE(rv::automation::Send(w, WM_SYSCOMMAND, SC_CLOSE, 0, &result, &error)) << error;  // Alt+F4
  // Also refused, because unloading_ is still false.
  ASSERT_TRUE(rv::automation::Send(w, WM_CLOSE, 0, 0, &result, &error)) << error;            // end task
  EXPECT_TRUE(WindowAlive(w));

  // Another window takes the foreground, so that Calibra coming back to the front can be observed.
  HWND other = CreateWindowEx(0, "Static", "elsewhere", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  SetForegroundWindow(other);
  {
    Calibra second;
    // The second start finds the first instance and exits with 0 without leaving a main window of
    // its own.
    EXPECT_EQ(0, second.WaitExit(10000ms));
  }
  EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == w; }, 5000ms));
  EXPECT_EQ(1u, [] {
    std::size_t n = 0;
    for (const auto& info : rv::automation::ListWindows()) n += info.className == calibra::kMainWindowClass;
    return n;
  }());
  DestroyWindow(other);

  // The end of the Windows session does close it.
  ASSERT_TRUE(rv::automation::Send(w, WM_ENDSESSION, TRUE, 0, &result, &error)) << error;
  EXPECT_EQ(0, calibra.WaitExit(10000ms));
  // Start was never clicked, so no step ran.
  EXPECT_TRUE(ReadLog().empty());
}

}  // namespace
