// The launcher starting real programs: what it asks of CreateProcess, the failure box, and
// waiting or not waiting for the program to end.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "dialer/settings/process_launcher.h"
#include "platform/process/paths.h"
#include "platform/process/process.h"
#include "platform/window/msgbox.h"

namespace {

namespace fs = std::filesystem;

// Each test gets its own scratch folder whose name joins the process id and the test's name, so
// two runs at once, or two tests in a row, never see each other's marker file.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() /
          ("launcher_test_" + std::to_string(GetCurrentProcessId()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything left by an earlier run that stopped before TearDown, so the
    // marker can only come from this test's own launch.
    fs::remove_all(dir);
    fs::create_directories(dir);
    rv::msgbox::ClearRecords();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A shell line that waits `seconds` and then leaves a marker file.
  std::string MarkerCommand(const char* seconds) const {
    // The marker appears only once the sleep is over, so checking for it right after Run tells
    // whether Run waited for the program to end.
    return rv::paths::ProgramToWindows("/bin/sh") + " -c \"sleep " + seconds + "; echo done > " +
           (dir / "marker").string() + "\"";
  }
  bool MarkerPresent() const { return fs::exists(dir / "marker"); }

  fs::path dir;
};

// A full path into an existing folder with no such file and a bare name found nowhere both fail
// with error 2, which is reported in one OK box.
TEST_F(LauncherTest, MissingProgramShowsErrorNumber) {
  const std::string folder = rv::paths::ToWindows(dir.string());
  const struct {
    std::string commandLine;
    std::string folder;
  } cases[] = {
      {folder + "\\Calibra.exe", folder},
      {"NoSuchProgramAnywhere.exe", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // The records are cleared on every pass so that each case counts only its own box.
    rv::msgbox::ClearRecords();
    CProcessLauncher(c.commandLine).Run(true);
    auto boxes = rv::msgbox::Records();
    ASSERT_EQ(1u, boxes.size());
    EXPECT_EQ("Error # 2", boxes[0].text);
    EXPECT_EQ("Halvic@Ringvale", boxes[0].caption);
    EXPECT_EQ(MB_OK, boxes[0].flags);
    // The launch folder is taken from the command line: "<dir>\Calibra.exe" gives "<dir>", and a
    // name with no backslash gives an empty folder.
    EXPECT_EQ(c.folder, rv::process::LastLaunch().currentDirectory);
  }
}

TEST_F(LauncherTest, StartsInTheProgramFolderWithTheFixedFlags) {
  CProcessLauncher(MarkerCommand("0")).Run(true);
  rv::process::LaunchRecord launch = rv::process::LastLaunch();
  EXPECT_EQ(0u, launch.error);
  EXPECT_FALSE(launch.hasApplicationName);
  EXPECT_EQ(MarkerCommand("0"), launch.commandLine);
  // The creation flags are checked as one raw value, so any flag added or dropped fails the test.
  EXPECT_EQ(0x4000020u, launch.creationFlags);
  EXPECT_EQ(FALSE, launch.inheritHandles);
  EXPECT_FALSE(launch.environmentGiven);
  EXPECT_EQ(STARTF_USESHOWWINDOW, launch.startupFlags);
  EXPECT_EQ(10, launch.showWindow);  // SW_SHOWDEFAULT
  // Up to the last backslash: the folder of the program.
  std::string program = rv::paths::ProgramToWindows("/bin/sh");
  // The expected folder is the program's path cut at its last backslash, so "a\b\sh" would give
  // "a\b".
  EXPECT_EQ(program.substr(0, program.rfind('\\')), launch.currentDirectory);
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(LauncherTest, WaitingReturnsOnlyAfterTheProgramEnded) {
  // With a 0.3 s sleep before the marker is written, finding it right away shows that Run(true)
  // returned only after the process ended.
  CProcessLauncher(MarkerCommand("0.3")).Run(true);
  EXPECT_TRUE(MarkerPresent());
}

TEST_F(LauncherTest, NotWaitingReturnsWhileTheProgramRuns) {
  // The 2 s sleep keeps the marker away long enough to show that Run(false) returns at once.
  CProcessLauncher(MarkerCommand("2")).Run(false);
  EXPECT_FALSE(MarkerPresent());
  // Let it finish, so that nothing of the test outlives it.
  for (int i = 0; i < 1000 && !MarkerPresent(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The loop above polls for up to 1000 × 10 ms = 10 s, far beyond the 2 s sleep.
  EXPECT_TRUE(MarkerPresent());
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

}  // namespace
