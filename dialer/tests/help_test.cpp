// Help with the real viewer: the first request starts hh.exe with the help file next to the
// program and places its window; a second one brings the same viewer forward (restored when
// minimised) instead of starting another; the exit step ends it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dialer/ui/help.h"
#include "platform/process/module.h"
#include "platform/process/paths.h"
#include "platform/session/tests/peers.h"
#include "platform/window/window.h"

namespace {

const std::string kSession = rv::test::FreshSession();

int CountViewers() {
  int n = 0;
  EnumWindows(
      [](HWND hwnd, LPARAM count) -> BOOL {
        char cls[64] = {};
        GetClassName(hwnd, cls, sizeof cls);
        if (std::string(cls) == rv_help::kViewerClass) ++*reinterpret_cast<int*>(count);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&n));
  return n;
}

class HelpTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(rv::session::Connected()) << kSession;
    const char* bin = std::getenv("RV_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    // hh.exe is found on the PATH, as on a machine where the viewer is a system program.
    std::string path = std::string(bin) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
    setenv("PATH", path.c_str(), 1);
    // The dialer's help file, next to this program under this program's name.
    char self[260] = {};
    GetModuleFileName(nullptr, self, sizeof self - 1);
    helpFile_ = rv::paths::ToLinux(rv_help::HelpFileFor(self)).value_or("");
    std::filesystem::copy_file(std::string(bin) + "/HalvicRingvale.chm", helpFile_,
                               std::filesystem::copy_options::overwrite_existing);
  }
  static void TearDownTestSuite() {
    CloseHelpAtExit();
    std::filesystem::remove(helpFile_);
  }
  static std::string helpFile_;
};
std::string HelpTest::helpFile_;

TEST(HelpFileTest, ReplacesTheExtensionFromTheLastDot) {
  EXPECT_EQ(rv_help::HelpFileFor("Z:\\opt\\Halvic.v2\\HalvicRingvale.exe"), "Z:\\opt\\Halvic.v2\\HalvicRingvale.chm");
  EXPECT_EQ(rv_help::HelpFileFor("Z:\\opt\\HalvicRingvale"), "Z:\\opt\\HalvicRingvale.chm");
}

TEST_F(HelpTest, OpenedTwiceBringsTheSameViewerForwardAndExitEndsIt) {
  ASSERT_EQ(FindWindow(rv_help::kViewerClass, rv_help::kViewerTitle), nullptr);
  ShowHelp();
  HWND viewer = FindWindow(rv_help::kViewerClass, rv_help::kViewerTitle);
  ASSERT_NE(viewer, nullptr) << "hh did not open the help file";
  const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  RECT r{};
  GetWindowRect(viewer, &r);
  EXPECT_EQ(r.left, cx / 3);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right - r.left, cx * 2 / 3);
  EXPECT_EQ(r.bottom - r.top, cy * 2 / 3);

  // Moved and minimised by the person; help again restores, raises and places it.
  MoveWindow(viewer, 5, 5, 100, 100, TRUE);
  CloseWindow(viewer);
  ShowHelp();
  EXPECT_EQ(FindWindow(rv_help::kViewerClass, rv_help::kViewerTitle), viewer);
  EXPECT_EQ(CountViewers(), 1);
  EXPECT_FALSE(IsIconic(viewer));
  EXPECT_EQ(GetForegroundWindow(), viewer);
  GetWindowRect(viewer, &r);
  EXPECT_EQ(r.left, cx / 3);

  CloseHelpAtExit();
  for (int i = 0; i < 50 && IsWindow(viewer); ++i) Sleep(100);
  EXPECT_FALSE(IsWindow(viewer));
  EXPECT_EQ(CountViewers(), 0);
}

}  // namespace
