// The About box, its hyperlinks and the version reader: the version line from the program's
// own file, the self-closing timer, hover colours and fonts, and opening a link through the
// shell or, when the shell cannot, through the ".htm" viewer's command line.
#include <gtest/gtest.h>

#include <string>

#include "dialer/res/vendor.h"
#include "dialer/ui/about_dlg.h"
#include "dialer/ui/version_info.h"
#include "platform/process/module.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/window/msgbox.h"
#include "platform/window/pointer.h"

namespace {

// Calls rv::session::UseFolder once, during static initialization of this file, through the comma
// operator; the constant itself is only ever true, and SetUp names it so it stays referenced.
const bool kNoSession = (rv::session::UseFolder(""), true);

// Full path of the running program, since a null module handle means the executable itself; the
// buffer is zeroed and one byte short is passed, so the text stays terminated even when the path
// is cut at 259 characters.
std::string OwnPath() {
  char path[260] = {};
  GetModuleFileName(nullptr, path, sizeof path - 1);
  return path;
}

// The version reader on this test program's own file: one string-table prefix, a product version
// and a CompanyName. An unknown value name gives an empty result, and a path that does not exist
// reports neither the file nor a version block.
TEST(VersionInfoTest, ReadsTheProgramsOwnBlock) {
  CVersionInfo own(OwnPath().c_str());
  EXPECT_TRUE(own.Exists());
  EXPECT_TRUE(own.HasVersionInfo());
  ASSERT_EQ(own.PrefixCount(), 1);
  EXPECT_EQ(own.Prefix(0), "\\StringFileInfo\\040904b0\\");
  // The result is a pointer-like holder that is empty on failure, so it is checked before get() is
  // read.
  auto version = own.GetProductVersion();
  ASSERT_TRUE(version);
  EXPECT_STREQ(version.get(), "2.1.0");
  auto company = own.GetValue("CompanyName");
  ASSERT_TRUE(company);
  EXPECT_STREQ(company.get(), rv_vendor::kCompany);
  EXPECT_FALSE(own.GetValue("NoSuchValue"));

  CVersionInfo missing("Z:\\no\\such\\folder\\Program.exe");
  EXPECT_FALSE(missing.Exists());
  EXPECT_FALSE(missing.HasVersionInfo());
  EXPECT_FALSE(missing.GetProductVersion());
}

class AboutDlgTest : public ::testing::Test {
 protected:
  // Every test starts from the in-memory hive, no recorded beeps and a virtual clock at 0;
  // TearDown puts the real clock back so later tests are not frozen.
  void SetUp() override {
    (void)kNoSession;
    rv::registry::UseMemoryHive();
    rv::pointer::ClearBeeps();
    rv::clock::UseVirtualClock(0);
  }
  void TearDown() override { rv::clock::UseRealClock(); }
  // Dispatches every queued message, so a timer that has fallen due is handled here; Advance moves
  // the virtual clock first, so a timer fires in the Advance call that reaches its due time.
  static void Drain() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  }
  static void Advance(DWORD ms) {
    rv::clock::Advance(ms);
    Drain();
  }
  // Creates the key under HKEY_CLASSES_ROOT if needed and sets its unnamed default value; the size
  // includes the terminating zero as REG_SZ requires, and a failing ASSERT leaves only this
  // helper.
  static void SetClassesDefault(const char* key, const char* value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueEx(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(h);
  }
  // A point of the screen inside (or just below) a control.
  static POINT Inside(HWND ctl, int dy = 1) {
    RECT r{};
    GetWindowRect(ctl, &r);
    // A positive dy is measured down from the top edge; with dy = -1 the point lies 5 pixels below
    // the bottom edge, outside the control.
    return POINT{r.left + 1, dy > 0 ? r.top + dy : r.bottom + 5};
  }
};

TEST_F(AboutDlgTest, ShowsTheVersionAndLinksAndClosesAfter15Seconds) {
  CAboutDlg about;  // the version from this program's own file
  EXPECT_EQ(about.VersionText(), "Version 2.1.0  Revision 08/2005");
  ASSERT_TRUE(about.Create());
  HWND hwnd = about.GetSafeHwnd();
  char text[128] = {};
  GetDlgItemText(hwnd, CAboutDlg::IDC_VERSION, text, sizeof text);
  EXPECT_STREQ(text, "Version 2.1.0  Revision 08/2005");
  EXPECT_NE(SendMessage(hwnd, WM_GETICON, ICON_BIG, 0), 0);

  EXPECT_EQ(about.WebLink().GetURL(), rv_vendor::kWebAddress);
  EXPECT_EQ(about.MailLink().GetURL(), std::string("mailto:") + rv_vendor::kSupportMail);
  for (CXHyperLink* link : {&about.WebLink(), &about.MailLink()}) {
    EXPECT_EQ(link->GetUnderline(), 1);
    EXPECT_EQ(link->TextColour(), RGB(0, 0, 238));
    EXPECT_EQ(link->TooltipText(), link->GetURL());
    EXPECT_NE(link->LinkCursor(), nullptr);
    // A static control without SS_NOTIFY does not take mouse input, so a link without it could not
    // be clicked.
    EXPECT_TRUE(GetWindowLong(link->GetSafeHwnd(), GWL_STYLE) & SS_NOTIFY);
    auto font = rv::gdi::FontOf(link->CurrentFont());
    ASSERT_TRUE(font);
    EXPECT_TRUE(font->lfUnderline);
  }
  // The web link keeps its right edge, the e-mail link its left edge; both shrink to their text.
  RECT web{}, mail{};
  GetWindowRect(about.WebLink().GetSafeHwnd(), &web);
  GetWindowRect(about.MailLink().GetSafeHwnd(), &mail);
  POINT origin{0, 0};
  ClientToScreen(hwnd, &origin);
  // Dialog units: the e-mail link starts at x = 7 and the web link ends at 167 + 80 = 247;
  // MapDialogRect turns them into pixels, which are compared with the screen rectangles less the
  // client origin.
  RECT placed{7, 110, 167 + 80, 122};
  MapDialogRect(hwnd, &placed);
  EXPECT_EQ(mail.left - origin.x, placed.left);
  EXPECT_EQ(web.right - origin.x, placed.right);
  // The web link's template width is 80 dialog units; a smaller width proves it shrank to fit its
  // text.
  RECT webTemplate{0, 0, 80, 12};
  MapDialogRect(hwnd, &webTemplate);
  EXPECT_LT(web.right - web.left, webTemplate.right);

  // 14999 ms is still open and the next 1 ms closes it, so the self-closing time is exactly 15000
  // ms.
  Advance(14999);
  EXPECT_FALSE(rv::dialog::IsEnded(hwnd));
  Advance(1);
  EXPECT_TRUE(rv::dialog::IsEnded(hwnd));
}

TEST_F(AboutDlgTest, HoverColourFollowsThePointerAndLeavesWithin100Ms) {
  CAboutDlg about(nullptr, "2.1.0");
  ASSERT_TRUE(about.Create());
  CXHyperLink& link = about.MailLink();
  // With underline -1 the font is underlined only while the pointer is over the link, as the
  // checks below show.
  link.SetUnderline(-1);
  HWND ctl = link.GetSafeHwnd();
  EXPECT_FALSE(rv::gdi::FontOf(link.CurrentFont())->lfUnderline);

  const POINT in = Inside(ctl);
  SetCursorPos(in.x, in.y);
  SendMessage(ctl, WM_MOUSEMOVE, 0, MAKELPARAM(1, 1));
  EXPECT_TRUE(link.IsOver());
  EXPECT_EQ(link.TextColour(), RGB(255, 0, 0));
  EXPECT_TRUE(rv::gdi::FontOf(link.CurrentFont())->lfUnderline);
  Advance(100);
  EXPECT_TRUE(link.IsOver()) << "the pointer is still there";

  // The leave check runs every 100 ms from the mouse move: it saw the pointer inside at 100 ms,
  // and after moving out at 100 ms the next check, at 200 ms, clears the hover, so 99 ms later
  // nothing has changed yet.
  const POINT out = Inside(ctl, -1);
  SetCursorPos(out.x, out.y);
  Advance(99);
  EXPECT_TRUE(link.IsOver());
  Advance(1);
  EXPECT_FALSE(link.IsOver());
  EXPECT_EQ(link.TextColour(), RGB(0, 0, 238));
  EXPECT_FALSE(rv::gdi::FontOf(link.CurrentFont())->lfUnderline);

  // No background colour: erased in the dialog face, no brush; a colour brings its brush.
  EXPECT_EQ(link.BackgroundColour(), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(link.BackgroundBrush(), nullptr);
  // As these tests show, the four colours are link, visited, hover and background.
  link.SetColours(RGB(0, 0, 238), RGB(85, 26, 139), RGB(255, 0, 0), RGB(255, 255, 255));
  EXPECT_EQ(link.BackgroundColour(), RGB(255, 255, 255));
  EXPECT_NE(link.BackgroundBrush(), nullptr);
}

TEST_F(AboutDlgTest, AClickOpensTheLinkAndMarksItVisited) {
  // The recorded shell call returns 42; a result above 32 counts as success, so the link becomes
  // visited, takes the visited colour and no beep sounds.
  rv::process::ShellRecorder shell(42);
  CAboutDlg about(nullptr, "2.1.0");
  ASSERT_TRUE(about.Create());
  CXHyperLink& link = about.WebLink();
  SendMessage(link.GetSafeHwnd(), WM_LBUTTONDOWN, 0, 0);
  const auto calls = shell.Calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].verb, "open");
  EXPECT_EQ(calls[0].file, rv_vendor::kWebAddress);
  EXPECT_EQ(calls[0].showCommand, SW_SHOWNORMAL);
  EXPECT_TRUE(link.GetVisited());
  EXPECT_EQ(link.TextColour(), RGB(85, 26, 139));
  EXPECT_TRUE(rv::pointer::Beeps().empty());
}

TEST_F(AboutDlgTest, ALinkNobodyCanOpenBeepsAndCountsAsNotVisited) {
  // The shell fails with SE_ERR_NOASSOC and the memory hive holds no ".htm" viewer, so the
  // fallback fails too: the visited mark set before is cleared and one exclamation beep sounds.
  rv::process::ShellRecorder shell(SE_ERR_NOASSOC);
  CAboutDlg about(nullptr, "2.1.0");
  ASSERT_TRUE(about.Create());
  CXHyperLink& link = about.MailLink();
  link.SetVisited(true);
  SendMessage(link.GetSafeHwnd(), WM_LBUTTONDOWN, 0, 0);  // no ".htm" viewer registered either
  EXPECT_FALSE(link.GetVisited());
  EXPECT_EQ(link.TextColour(), RGB(0, 0, 238));
  EXPECT_EQ(rv::pointer::Beeps(), std::vector<UINT>{MB_ICONEXCLAMATION});
}

// The ".htm" viewer's command line, with the placeholder cut off and the URL appended.
struct FallbackCase {
  const char* registered;
  const char* expected;
};

class HyperLinkFallbackTest : public AboutDlgTest, public ::testing::WithParamInterface<FallbackCase> {};

// After the shell fails, GotoURL follows ".htm" to "htmlfile", reads its open command and launches
// the built command line; that viewer path does not exist, so the result stays at 32 or below.
TEST_P(HyperLinkFallbackTest, RunsTheHtmlViewerWhenTheShellCannot) {
  rv::process::ShellRecorder shell(SE_ERR_NOASSOC);
  SetClassesDefault(".htm", "htmlfile");
  SetClassesDefault("htmlfile\\shell\\open\\command", GetParam().registered);
  const auto result = reinterpret_cast<INT_PTR>(CXHyperLink::GotoURL("http://www.corvane.example/", SW_SHOWNORMAL));
  EXPECT_EQ(shell.Calls().size(), 1u);
  EXPECT_EQ(rv::process::LastLaunch().commandLine, GetParam().expected);
  EXPECT_LE(result, 32) << "no such viewer on this machine";
}

// An opening quote right before "%1" is dropped with it and everything after is cut, then a space
// and the URL follow; so "-nohome \"%1\"" ends in two spaces, "%1 -new" loses " -new", and a
// command without "%1" just gets " " + URL.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, HyperLinkFallbackTest,
    ::testing::Values(
        FallbackCase{"\"Z:\\no\\viewer\\browse.exe\" -nohome \"%1\"", "\"Z:\\no\\viewer\\browse.exe\" -nohome  http://www.corvane.example/"},
        FallbackCase{"Z:\\no\\viewer\\browse.exe %1 -new", "Z:\\no\\viewer\\browse.exe  http://www.corvane.example/"},
        FallbackCase{"Z:\\no\\viewer\\browse.exe", "Z:\\no\\viewer\\browse.exe http://www.corvane.example/"}));

// With a type but no open command nothing is launched, which the unchanged last launch proves, and
// the shell's SE_ERR_NOASSOC is what GotoURL returns.
TEST_F(AboutDlgTest, WithoutAnHtmlViewerTheShellsResultStands) {
  rv::process::ShellRecorder shell(SE_ERR_NOASSOC);
  SetClassesDefault(".htm", "htmlfile");  // but no command for that type
  rv::process::LaunchRecord before = rv::process::LastLaunch();
  EXPECT_EQ(reinterpret_cast<INT_PTR>(CXHyperLink::GotoURL("mailto:a@b.example", SW_SHOWNORMAL)), SE_ERR_NOASSOC);
  EXPECT_EQ(rv::process::LastLaunch().commandLine, before.commandLine);
}

}  // namespace
