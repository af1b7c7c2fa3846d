// The launch splash on the virtual clock: the progress marks, the fade's alpha sequence and
// the end 5.0 s after it appeared, with and without layered windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dialer/ui/launch_splash.h"
#include "platform/process/module.h"
#include "platform/session/session.h"
#include "platform/window/gdi.h"
#include "platform/window/layered.h"

namespace {

// This runs at namespace scope, so no session folder is in use before any test starts. SetUp's
// (void) keeps the variable referenced.
const bool kNoSession = (rv::session::UseFolder(""), true);

// Stands in for the system's SetLayeredWindowAttributes, so the test sees every call.
struct AlphaCall {
  DWORD tick;
  BYTE alpha;
  DWORD flags;
};
std::vector<AlphaCall> g_alphaCalls;
// The call is forwarded to the real function after it is recorded, so the window's alpha really
// changes and can be read back at the end.
BOOL RecordingSetLayered(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  g_alphaCalls.push_back({GetTickCount(), alpha, flags});
  return SetLayeredWindowAttributes(hwnd, key, alpha, flags);
}

class LaunchSplashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    g_alphaCalls.clear();
    // The clock restarts at 0 for each test, so every tick in the expectations counts from the
    // splash's creation.
    rv::clock::UseVirtualClock(0);
  }
  void TearDown() override {
    rv::window::SetLayeredWindowsAvailable(true);  // publishes the runtime's own function again
    rv::clock::UseRealClock();
  }
  static void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  // Moves the clock to `tick` in 100 ms steps, handling the messages of each step.
  static void RunTo(DWORD tick) {
    // Steps are at most 100 ms, so each timer fires at its own tick. Running from 0 to 250
    // advances by 100, 100 and then 50.
    while (GetTickCount() < tick) {
      rv::clock::Advance(std::min<DWORD>(100, tick - GetTickCount()));
      Drain();
    }
  }
  static std::string Progress(HWND dialog) {
    char text[64] = {};
    GetDlgItemText(dialog, CLaunchSplash::IDC_PROGRESS, text, sizeof text);
    return text;
  }
};

TEST_F(LaunchSplashTest, MarksAdvanceEvery200MsAndWrapAfterTen) {
  CLaunchSplash splash;
  ASSERT_TRUE(splash.Create());
  HWND hwnd = splash.GetSafeHwnd();
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_TRUE(GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
  auto title = rv::gdi::FontOf(reinterpret_cast<HFONT>(SendDlgItemMessage(hwnd, CLaunchSplash::IDC_LAUNCHING, WM_GETFONT, 0, 0)));
  ASSERT_TRUE(title);
  EXPECT_STREQ(title->lfFaceName, "Arial");
  EXPECT_EQ(title->lfHeight, 16);
  EXPECT_EQ(title->lfWeight, FW_BOLD);
  EXPECT_EQ(Progress(hwnd), "");

  RunTo(199);
  EXPECT_EQ(Progress(hwnd), "");
  RunTo(200);
  EXPECT_EQ(Progress(hwnd), ">> ");
  auto marks = rv::gdi::FontOf(reinterpret_cast<HFONT>(SendDlgItemMessage(hwnd, CLaunchSplash::IDC_PROGRESS, WM_GETFONT, 0, 0)));
  ASSERT_TRUE(marks);
  EXPECT_STREQ(marks->lfFaceName, "Arial");
  EXPECT_EQ(marks->lfHeight, 20);
  EXPECT_EQ(marks->lfWeight, FW_BOLD);
  RunTo(2000);
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += ">> ";
  EXPECT_EQ(Progress(hwnd), ten);
  // A mark is added every 200 ms. Ten marks are there at 2000, the line is cleared at 2200, and
  // the count restarts with one mark at 2400.
  RunTo(2200);
  EXPECT_EQ(Progress(hwnd), "");
  RunTo(2400);
  EXPECT_EQ(Progress(hwnd), ">> ");
}

// The fade on a system with layered windows and on one without them (where the function
// cannot be found by name).
class LaunchSplashFadeTest : public LaunchSplashTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LaunchSplashFadeTest, FadesInTwentyStepsAndEndsAtFiveSeconds) {
  const bool layered = GetParam();
  rv::window::SetLayeredWindowsAvailable(layered);
  // Turning layered windows off makes the function impossible to find by name in user32. The
  // splash must then fade without it.
  ASSERT_EQ(GetProcAddress(GetModuleHandle("user32"), "SetLayeredWindowAttributes") != nullptr, layered);
  if (layered)  // the same function, watched
    rv::module::RegisterSystemFunction("SetLayeredWindowAttributes",
                                       reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(&RecordingSetLayered)));

  CLaunchSplash splash;
  ASSERT_TRUE(splash.Create());
  HWND hwnd = splash.GetSafeHwnd();
  RunTo(3000);
  EXPECT_TRUE(g_alphaCalls.empty()) << "the window holds opaque for 3 s";
  // The layered style is set only when the function exists.
  EXPECT_EQ((GetWindowLong(hwnd, GWL_EXSTYLE) & WS_EX_LAYERED) != 0, layered);

  RunTo(4900);
  EXPECT_TRUE(IsWindowVisible(hwnd));
  EXPECT_FALSE(rv::dialog::IsEnded(hwnd));
  RunTo(5000);
  EXPECT_FALSE(IsWindowVisible(hwnd));
  EXPECT_TRUE(rv::dialog::IsEnded(hwnd));
  // Opacity ends at 0 in both cases, even though only the layered case makes alpha calls.
  EXPECT_EQ(splash.Opacity(), 0);
  // Both timers are gone: nothing more happens.
  const std::string marks = splash.ProgressText();
  const std::size_t calls = g_alphaCalls.size();
  RunTo(6000);
  EXPECT_EQ(splash.ProgressText(), marks);
  EXPECT_EQ(g_alphaCalls.size(), calls);

  if (!layered) {
    EXPECT_TRUE(g_alphaCalls.empty());
    return;
  }
  // Step n (1 to 20) uses alpha 255*(20-n)/20, truncated. For example, n=1 gives 242.25, so 242;
  // n=10 gives 127.5, so 127; n=20 gives 0.
  const std::vector<int> expected = {242, 229, 216, 203, 191, 178, 165, 152, 140, 127,
                                     114, 101, 89,  76,  63,  50,  38,  25,  12,  0};
  ASSERT_EQ(g_alphaCalls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(g_alphaCalls[i].alpha, expected[i]) << "step " << i;
    // The fade starts 100 ms after the opaque 3 s. Its twentieth step lands at 5000, the same tick
    // the splash ends.
    EXPECT_EQ(g_alphaCalls[i].tick, 3100 + 100 * i) << "step " << i;
    EXPECT_EQ(g_alphaCalls[i].flags, LWA_ALPHA);
  }
  BYTE alpha = 255;
  ASSERT_TRUE(GetLayeredWindowAttributes(hwnd, nullptr, &alpha, nullptr));
  EXPECT_EQ(alpha, 0);
}

INSTANTIATE_TEST_SUITE_P(Systems, LaunchSplashFadeTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Layered" : "NoLayeredWindows"); });

}  // namespace
