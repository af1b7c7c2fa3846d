// Windows inside one process: classes, creation and destruction order, text, longs, showing,
// placement and search, with the numbers Windows uses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/session/session.h"
#include "platform/window/window.h"

namespace {

// These tests never join a session: every window stays in this process.
const bool kNoSession = (rv::session::UseFolder(""), true);

// This is set only by the creation-order test and cleared in TearDown. While it is null,
// LoggingProc records nothing, so the other tests that use the RvLog class log nothing.
std::vector<std::string>* g_log = nullptr;

// Only the four create and destroy messages are recorded, each as "MESSAGE:title". At WM_NCCREATE
// the title reads empty, which the expected list in the order test relies on, and by WM_CREATE the
// text is in place.
LRESULT LoggingProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (g_log && (msg == WM_NCCREATE || msg == WM_CREATE || msg == WM_DESTROY || msg == WM_NCDESTROY)) {
    char name[64];
    GetWindowText(hwnd, name, sizeof name);
    const char* what = msg == WM_NCCREATE ? "NCCREATE" : msg == WM_CREATE ? "CREATE" : msg == WM_DESTROY ? "DESTROY" : "NCDESTROY";
    g_log->push_back(std::string(what) + ":" + name);
  }
  return DefWindowProc(hwnd, msg, w, l);
}

// Answering -1 to WM_CREATE makes CreateWindowEx fail and end the window, so Make returns null for
// this class.
LRESULT FailCreateProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_CREATE) return -1;
  return DefWindowProc(hwnd, msg, w, l);
}

// Keeps the window hidden while its flag says so, as a tray program's dialog does.
bool g_allowShow = true;
// Clearing SWP_SHOWWINDOW in the caller's WINDOWPOS lets the move or resize still happen while the
// window stays hidden.
LRESULT StayHiddenProc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_WINDOWPOSCHANGING && !g_allowShow) reinterpret_cast<WINDOWPOS*>(l)->flags &= ~SWP_SHOWWINDOW;
  return DefWindowProc(hwnd, msg, w, l);
}

// SetUp runs before every test but class registrations outlive the fixture, so
// ERROR_CLASS_ALREADY_EXISTS counts as success. ASSERT_ in a void helper returns only from the
// helper, not from the test.
void Register(const char* name, WNDPROC proc, int extra = 0) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.cbWndExtra = extra;
  if (!RegisterClass(&wc)) {
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  }
}

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    // This gives two LONG_PTR slots of extra bytes. Offset sizeof(LONG_PTR) is the last valid slot
    // and offset 2*sizeof(LONG_PTR) is out of range, and the longs test checks both.
    Register("RvLog", LoggingProc, 2 * static_cast<int>(sizeof(LONG_PTR)));
    Register("RvFail", FailCreateProc);
    Register("RvHidden", StayHiddenProc);
  }
  // Only top-level windows are tracked, because destroying a parent removes its children. IsWindow
  // skips windows a test already destroyed, and resetting the globals keeps logging or hiding from
  // leaking into the next test.
  void TearDown() override {
    for (HWND h : made_)
      if (IsWindow(h)) DestroyWindow(h);
    g_log = nullptr;
    g_allowShow = true;
  }
  // Every window starts at (10,20) with size 300x200, the numbers the geometry checks build on.
  // The id travels in the HMENU argument, which for a child is its control ID.
  HWND Make(const char* cls, const char* title, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int id = 0) {
    HWND h = CreateWindowEx(0, cls, title, style, 10, 20, 300, 200, parent,
                            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
    if (h && !parent) made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

TEST_F(WindowTest, CreationAndDestructionFollowTheWindowsOrder) {
  std::vector<std::string> log;
  g_log = &log;
  HWND parent = Make("RvLog", "parent");
  HWND child = Make("RvLog", "child", WS_CHILD | WS_VISIBLE, parent, 7);
  ASSERT_TRUE(parent && child);
  EXPECT_EQ(GetParent(child), parent);
  EXPECT_TRUE(IsChild(parent, child));
  // The id 7 passed through Make's HMENU argument is what GetDlgItem and GetDlgCtrlID find.
  EXPECT_EQ(GetDlgItem(parent, 7), child);
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  ASSERT_TRUE(DestroyWindow(parent));
  // WM_DESTROY before the children go, WM_NCDESTROY after them.
  std::vector<std::string> expected = {"NCCREATE:",        "CREATE:parent",   "NCCREATE:",
                                       "CREATE:child",     "DESTROY:parent",  "DESTROY:child",
                                       "NCDESTROY:child",  "NCDESTROY:parent"};
  // The parent finishes creating before the child starts. WM_DESTROY then goes parent first, and
  // WM_NCDESTROY goes child first.
  EXPECT_EQ(log, expected);
  EXPECT_FALSE(IsWindow(parent));
  EXPECT_FALSE(IsWindow(child));
  char buf[8] = "x";
  EXPECT_EQ(GetWindowText(parent, buf, sizeof buf), 0);
  // A destroyed handle fails with ERROR_INVALID_WINDOW_HANDLE rather than succeeding with an empty
  // text.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  // A second DestroyWindow on the same handle fails instead of running destruction again.
  EXPECT_FALSE(DestroyWindow(parent));
}

TEST_F(WindowTest, CreationFailuresGiveTheWindowsErrors) {
  struct Case {
    const char* cls;
    DWORD style;
    HWND parent;
    LONG error;
  } cases[] = {
      {"NoSuchClass", WS_OVERLAPPED, nullptr, ERROR_CANNOT_FIND_WND_CLASS},
      {"RvLog", WS_CHILD, nullptr, ERROR_TLW_WITH_WSCHILD},
      {"RvLog", WS_CHILD, reinterpret_cast<HWND>(0x7FFF0002), ERROR_INVALID_WINDOW_HANDLE},
  };
  for (auto& c : cases) {
    // Clearing the error first shows that each case sets its own code rather than leaving the
    // previous one.
    SetLastError(0);
    // A WS_CHILD window with no parent gives ERROR_TLW_WITH_WSCHILD, and a parent value that is no
    // window gives ERROR_INVALID_WINDOW_HANDLE.
    EXPECT_EQ(CreateWindowEx(0, c.cls, "x", c.style, 0, 0, 10, 10, c.parent, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.cls;
  }
  // WM_CREATE answering -1 ends the window before CreateWindowEx returns.
  EXPECT_EQ(Make("RvFail", "x"), nullptr);
  // No window of the failed class is left behind for FindWindow to see.
  EXPECT_EQ(FindWindow("RvFail", nullptr), nullptr);
  WNDCLASSA wc{};
  wc.lpfnWndProc = LoggingProc;
  wc.lpszClassName = "rvlog";  // names compare without case
  // The name counts as already registered even in lowercase.
  EXPECT_EQ(RegisterClass(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
}

TEST_F(WindowTest, TextLengthsAndTruncation) {
  HWND h = Make("RvLog", "Halvic@Ringvale");
  char buf[64];
  // The length is 15 characters, not counting the terminating zero.
  EXPECT_EQ(GetWindowTextLength(h), 15);
  EXPECT_EQ(GetWindowText(h, buf, 7), 6);  // room for 6 characters and the zero
  EXPECT_STREQ(buf, "Halvic");
  EXPECT_TRUE(SetWindowText(h, "Halvic@Ringvale 2.1.0"));
  // The whole 21-character title fits in the 64-byte buffer, so nothing is cut.
  EXPECT_EQ(GetWindowText(h, buf, sizeof buf), 21);
  EXPECT_STREQ(buf, "Halvic@Ringvale 2.1.0");
  EXPECT_EQ(GetClassName(h, buf, sizeof buf), 5);
  EXPECT_STREQ(buf, "RvLog");
  // Class names truncate like text does: a 3-byte buffer takes two characters and the zero, and
  // the call returns 2.
  EXPECT_EQ(GetClassName(h, buf, 3), 2);
  EXPECT_STREQ(buf, "Rv");
}

// This replacement procedure answers WM_USER+1 itself and forwards everything else to the
// procedure saved under the "old" property. That property must be set before the first forwarded
// message arrives.
LRESULT Subclass(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == WM_USER + 1) return 4242;
  return CallWindowProc(reinterpret_cast<WNDPROC>(GetProp(hwnd, "old")), hwnd, msg, w, l);
}

TEST_F(WindowTest, WindowLongsExtraBytesAndSubclassing) {
  HWND h = Make("RvLog", "longs");
  // Seeding the error with 77 shows that SetWindowLongPtr clears it on success. That is how a
  // caller tells an old value of 0 from a failure.
  SetLastError(77);
  EXPECT_EQ(SetWindowLongPtr(h, GWLP_USERDATA, 1234), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));  // 0 was the old value, not a failure
  EXPECT_EQ(GetWindowLongPtr(h, GWLP_USERDATA), 1234);
  // DWLP_USER minus one LONG_PTR is offset sizeof(LONG_PTR), the second extra slot, which the next
  // line reads back.
  EXPECT_EQ(SetWindowLongPtr(h, DWLP_USER - static_cast<int>(sizeof(LONG_PTR)), 99), 0);
  EXPECT_EQ(GetWindowLongPtr(h, static_cast<int>(sizeof(LONG_PTR))), 99);
  // This offset is one past the two slots registered in SetUp, so the read fails with
  // ERROR_INVALID_INDEX.
  EXPECT_EQ(GetWindowLongPtr(h, 2 * static_cast<int>(sizeof(LONG_PTR))), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  // Make's default style WS_OVERLAPPEDWINDOW includes WS_CAPTION, so both of its bits read back
  // set.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLong(h, GWL_STYLE)) & WS_CAPTION, WS_CAPTION);

  auto old = SetWindowLongPtr(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass));
  // SetWindowLongPtr returns the procedure it replaced, which is the class's LoggingProc.
  EXPECT_EQ(old, reinterpret_cast<LONG_PTR>(&LoggingProc));
  SetProp(h, "old", reinterpret_cast<HANDLE>(old));
  EXPECT_EQ(SendMessage(h, WM_USER + 1, 0, 0), 4242);
  // The title "longs" has 5 characters.
  EXPECT_EQ(SendMessage(h, WM_GETTEXTLENGTH, 0, 0), 5);  // passed on to the original procedure
}

TEST_F(WindowTest, ShowWindowReportsThePreviousVisibility) {
  HWND h = Make("RvLog", "show");
  struct Step {
    int cmd;
    BOOL returns;
    bool visible, iconic, zoomed;
  } steps[] = {
      {SW_HIDE, FALSE, false, false, false},         {SW_SHOW, FALSE, true, false, false},
      {SW_SHOW, TRUE, true, false, false},           {SW_MINIMIZE, TRUE, true, true, false},
      {SW_RESTORE, TRUE, true, false, false},        {SW_SHOWMAXIMIZED, TRUE, true, false, true},
      {SW_SHOWNORMAL, TRUE, true, false, false},     {SW_HIDE, TRUE, false, false, false},
      {SW_SHOWMINNOACTIVE, FALSE, true, true, false}, {SW_RESTORE, TRUE, true, false, false},
  };
  // ShowWindow returns whether the window was visible before the call. The first SW_HIDE returns
  // FALSE because the window was made without WS_VISIBLE, and SW_SHOWMINNOACTIVE after a hide
  // returns FALSE again.
  for (auto& s : steps) {
    EXPECT_EQ(ShowWindow(h, s.cmd) != FALSE, s.returns != FALSE) << s.cmd;
    EXPECT_EQ(IsWindowVisible(h) != FALSE, s.visible) << s.cmd;
    EXPECT_EQ(IsIconic(h) != FALSE, s.iconic) << s.cmd;
    EXPECT_EQ(IsZoomed(h) != FALSE, s.zoomed) << s.cmd;
  }
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 10);  // restoring brings the normal rectangle back
  // The bottom edge is 20 + 200 = 220, the rectangle Make created.
  EXPECT_EQ(r.bottom, 220);
}

TEST_F(WindowTest, PlacementCentresAHiddenWindowThatRefusesToShow) {
  // A fixed screen size makes the centring numbers below predictable.
  rv::window::SetScreenSize(1024, 768);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
  EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
  g_allowShow = false;
  HWND h = Make("RvHidden", "placed");
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  ASSERT_TRUE(GetWindowPlacement(h, &wp));
  // 44 bytes is length, flags and showCmd (4 bytes each), two POINTs (8 each) and one RECT (16).
  EXPECT_EQ(wp.length, 44u);
  EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
  const LONG w = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
  const LONG ht = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
  // With the 300x200 normal rectangle, dx = 512 - 150 = 362 and dy = ((384 - 100) / 4) * 2 = 142,
  // so the top lands at 20 + 142 = 162.
  const LONG dx = 1024 / 2 - w / 2, dy = ((768 / 2 - ht / 2) / 4) * 2;
  wp.rcNormalPosition.left += dx;
  wp.rcNormalPosition.right += dx;
  wp.rcNormalPosition.top += dy;
  wp.rcNormalPosition.bottom += dy;
  // The showCmd is SW_SHOWNORMAL, so this call asks to show the window, and StayHiddenProc strips
  // that request.
  ASSERT_TRUE(SetWindowPlacement(h, &wp));
  RECT r{};
  GetWindowRect(h, &r);
  EXPECT_EQ(r.left, 10 + dx);
  EXPECT_EQ(r.top, 20 + dy);
  EXPECT_FALSE(IsWindowVisible(h));  // WM_WINDOWPOSCHANGING took the show flag away
  g_allowShow = true;
  ShowWindow(h, SW_SHOW);
  EXPECT_TRUE(IsWindowVisible(h));
  // 40 is not the structure's size, so the call is rejected with ERROR_INVALID_PARAMETER.
  wp.length = 40;
  EXPECT_FALSE(SetWindowPlacement(h, &wp));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(WindowTest, GeometryOfChildrenIsRelativeToTheParentClientArea) {
  // WS_POPUP has no frame or caption, so the parent's client origin is its window origin (10,20)
  // and child offsets add directly to it.
  HWND parent = Make("RvLog", "geo", WS_POPUP);
  HWND child = Make("RvLog", "c", WS_CHILD, parent, 1);
  MoveWindow(child, 5, 6, 50, 40, TRUE);
  RECT r{};
  GetWindowRect(child, &r);
  // The left edge is 10 + 5 = 15, and the top is 20 + 6 = 26.
  EXPECT_EQ(r.left, 15);
  EXPECT_EQ(r.top, 26);
  GetClientRect(child, &r);
  EXPECT_EQ(r.right, 50);
  EXPECT_EQ(r.bottom, 40);
  POINT p{0, 0};
  ClientToScreen(child, &p);
  EXPECT_EQ(p.x, 15);
  // Converting back through the parent gives the offset the child was moved to.
  ScreenToClient(parent, &p);
  EXPECT_EQ(p.x, 5);
  // A caption and a frame make the client area smaller than the window.
  HWND framed = Make("RvLog", "framed", WS_OVERLAPPEDWINDOW);
  GetClientRect(framed, &r);
  EXPECT_LT(r.right, 300);
  EXPECT_LT(r.bottom, 200);
}

TEST_F(WindowTest, FindAndEnumerateSeeTopLevelWindowsOnly) {
  HWND a = Make("RvLog", "First Window");
  HWND b = Make("RvLog", "Second");
  HWND child = Make("RvLog", "Second", WS_CHILD, a, 3);
  EXPECT_EQ(FindWindow("rvlog", "first window"), a);  // no regard to case
  EXPECT_EQ(FindWindow(nullptr, "Second"), b);         // the child is no candidate
  EXPECT_EQ(FindWindow("RvLog", "First"), nullptr);    // exact titles only
  // Given a parent, FindWindowEx searches that parent's children, where the child titled "Second"
  // is found.
  EXPECT_EQ(FindWindowEx(a, nullptr, nullptr, "Second"), child);
  std::vector<HWND> seen;
  EnumWindows([](HWND h, LPARAM l) { reinterpret_cast<std::vector<HWND>*>(l)->push_back(h); return TRUE; },
              reinterpret_cast<LPARAM>(&seen));
  EXPECT_NE(std::find(seen.begin(), seen.end(), a), seen.end());
  EXPECT_NE(std::find(seen.begin(), seen.end(), b), seen.end());
  EXPECT_EQ(std::find(seen.begin(), seen.end(), child), seen.end());
  // A callback that answers FALSE ends the enumeration, and EnumWindows reports it.
  int calls = 0;
  EXPECT_FALSE(EnumWindows([](HWND, LPARAM l) { ++*reinterpret_cast<int*>(l); return FALSE; },
                           reinterpret_cast<LPARAM>(&calls)));
  // Only one call happened, so the enumeration stopped at the first window.
  EXPECT_EQ(calls, 1);
  DWORD pid = 0;
  // The window belongs to the thread that created it, in this process.
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, static_cast<DWORD>(getpid()));
  EXPECT_TRUE(SetForegroundWindow(b));
  EXPECT_EQ(GetForegroundWindow(), b);
  DestroyWindow(b);
  // Destroying the foreground window leaves none in the foreground rather than promoting another.
  EXPECT_EQ(GetForegroundWindow(), nullptr);
}

}  // namespace
