// Driving two programs of the session from outside with winctl, as a person would: listing
// their windows and tray icons, reading and working their controls, and answering a message box.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "platform/session/tests/peers.h"
#include "platform/window/automation.h"

namespace {

using rv::test::Peer;

const std::string kPeer = RV_AUTOMATION_PEER;
const std::string kWinctl = RV_WINCTL;
const std::string kSession = rv::test::FreshSession();

struct Result {
  int status = -1;
  std::string out;
};

// Runs winctl with `args` (shell words); stdout is captured, stderr left to the test's log.
Result Winctl(const std::string& args) {
  Result r;
  std::FILE* p = popen((kWinctl + " " + args).c_str(), "r");
  if (!p) return r;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Waits (at most 5 s) for `line` to appear in the log of a peer.
bool LogHas(const std::string& path, const std::string& line) {
  for (int i = 0; i < 250; ++i) {
    if (ReadFile(path).find(line + "\n") != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

std::string H(HWND h) { return rv::automation::FormatHandle(h); }

class AutomationProcessTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_TRUE(rv::session::Connected()) << kSession;
    // Boxes of the peers wait this long for an answer before taking their default button.
    setenv("RINGVALE_MSGBOX_WAIT", "20000", 1);
  }
  std::string Log(const std::string& name) { return kSession + "/" + name + ".log"; }
};

TEST_F(AutomationProcessTest, ListsReadsAndWorksTheWindowsOfTwoPrograms) {
  Peer a(kPeer, {"RvAutoA", "Auto A", Log("a")});
  Peer b(kPeer, {"RvAutoB", "Auto B", Log("b")});
  ASSERT_TRUE(a.ready() && b.ready());

  Result list = Winctl("list");
  ASSERT_EQ(list.status, 0);
  EXPECT_NE(list.out.find(H(a.hwnd()) + "\t" + std::to_string(a.pid()) + "\tvisible\tRvAutoA\tAuto A\n"),
            std::string::npos) << list.out;
  EXPECT_NE(list.out.find(H(b.hwnd()) + "\t" + std::to_string(b.pid()) + "\tvisible\tRvAutoB\tAuto B\n"),
            std::string::npos) << list.out;
  EXPECT_EQ(Winctl("wait rvautob 'Auto B' --timeout 2000").out, H(b.hwnd()) + "\n");

  Result edit = Winctl("text " + H(a.hwnd()) + " 300");
  ASSERT_EQ(edit.status, 0);
  EXPECT_EQ(edit.out, "text: hello from Auto A\nclass: Edit\nenabled: 1\nvisible: 1\n");
  EXPECT_EQ(Winctl("text " + H(b.hwnd()) + " 100").out,
            "text: Press me\nclass: Button\nenabled: 1\nvisible: 1\ncheck: 0\n");
  EXPECT_EQ(Winctl("text " + H(a.hwnd())).out, "text: Auto A\nclass: RvAutoA\nenabled: 1\nvisible: 1\n");

  // The button's click reaches its parent as WM_COMMAND (BN_CLICKED); only program A sees it.
  EXPECT_EQ(Winctl("click " + H(a.hwnd()) + " 100").status, 0);
  EXPECT_TRUE(LogHas(Log("a"), "COMMAND 100 0"));
  EXPECT_EQ(Winctl("command " + H(a.hwnd()) + " 32777").status, 0);
  EXPECT_TRUE(LogHas(Log("a"), "COMMAND 32777 0"));
  EXPECT_EQ(Winctl("menu " + H(a.hwnd()) + " 40001").status, 0);
  EXPECT_TRUE(LogHas(Log("a"), "COMMAND 40001 0"));
  EXPECT_EQ(ReadFile(Log("b")).find("COMMAND"), std::string::npos);

  // The scroll bar moves as if its thumb were released there; a position past the range stops
  // at its end.
  EXPECT_EQ(Winctl("scroll " + H(a.hwnd()) + " 200 40").status, 0);
  EXPECT_TRUE(LogHas(Log("a"), "HSCROLL 4 40"));
  EXPECT_NE(Winctl("text " + H(a.hwnd()) + " 200").out.find("scroll: 40\n"), std::string::npos);
  EXPECT_EQ(Winctl("scroll " + H(a.hwnd()) + " 200 500").status, 0);
  EXPECT_NE(Winctl("text " + H(a.hwnd()) + " 200").out.find("scroll: 100\n"), std::string::npos);

  Result tray = Winctl("tray list");
  EXPECT_NE(tray.out.find(H(a.hwnd()) + "\t1\t" + std::to_string(a.pid()) + "\tRvAutoA\tAuto A tip\n"), std::string::npos)
      << tray.out;
  EXPECT_NE(tray.out.find("\tRvAutoB\tAuto B tip\n"), std::string::npos) << tray.out;
  EXPECT_EQ(Winctl("tray dblclick rvautoa").status, 0);
  EXPECT_TRUE(LogHas(Log("a"), "TRAY 515"));  // WM_LBUTTONDBLCLK
  EXPECT_EQ(Winctl("tray rclick RvAutoB").status, 0);
  EXPECT_TRUE(LogHas(Log("b"), "TRAY 517")) << ReadFile(Log("b"));  // WM_RBUTTONUP

  Result copy = Winctl("copydata " + H(b.hwnd()) + " 'CALL 42 STATUS RINGING' --tag 7");
  EXPECT_EQ(copy.status, 0);
  EXPECT_EQ(copy.out, "1\n");
  EXPECT_TRUE(LogHas(Log("b"), "COPYDATA 7 CALL 42 STATUS RINGING"));
}

TEST_F(AutomationProcessTest, AnswersTheMessageBoxOfOneProgram) {
  Peer a(kPeer, {"RvBoxA", "Box A", Log("boxa")});
  Peer b(kPeer, {"RvBoxB", "Box B", Log("boxb"), "box"});
  ASSERT_TRUE(a.ready() && b.ready());

  std::vector<rv::automation::BoxInfo> boxes;
  for (int i = 0; i < 250 && boxes.empty(); ++i) {
    boxes = rv::automation::ListBoxes();
    if (boxes.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].pid, static_cast<DWORD>(b.pid()));
  EXPECT_EQ(boxes[0].owner, b.hwnd());
  const std::string id = std::to_string(boxes[0].id);
  EXPECT_EQ(Winctl("boxes").out, id + "\t" + std::to_string(b.pid()) + "\tYes/No\tBox B\tKeep the changes?\n");

  // While its box is open the program still answers for its windows, as under a modal box.
  EXPECT_EQ(Winctl("text " + H(b.hwnd()) + " 300").status, 0);
  // A button the box does not have is refused and the box stays open.
  EXPECT_EQ(Winctl("answer " + id + " OK").status, 1);
  EXPECT_EQ(rv::automation::ListBoxes().size(), 1u);

  EXPECT_EQ(Winctl("answer any IDYES").status, 0);
  EXPECT_TRUE(LogHas(Log("boxb"), "BOX 6"));
  EXPECT_EQ(Winctl("boxes").out, "");
  EXPECT_EQ(Winctl("answer " + id + " Yes").status, 1);
  EXPECT_EQ(ReadFile(Log("boxa")).find("BOX"), std::string::npos);
}

TEST_F(AutomationProcessTest, AnUnansweredBoxTakesItsDefaultButtonInTime) {
  setenv("RINGVALE_MSGBOX_WAIT", "300", 1);
  Peer c(kPeer, {"RvBoxC", "Box C", Log("boxc"), "box"});
  setenv("RINGVALE_MSGBOX_WAIT", "20000", 1);
  ASSERT_TRUE(c.ready());
  EXPECT_TRUE(LogHas(Log("boxc"), "BOX 7"));  // MB_DEFBUTTON2 of Yes/No
  EXPECT_TRUE(rv::automation::ListBoxes().empty());
}

TEST_F(AutomationProcessTest, ChoosesFromTheTrayMenuOfOneProgram) {
  setenv("RINGVALE_MENU_WAIT", "20000", 1);
  Peer a(kPeer, {"RvMenuA", "Menu A", Log("menua")});
  unsetenv("RINGVALE_MENU_WAIT");
  ASSERT_TRUE(a.ready());
  ASSERT_EQ(Winctl("tray rclick RvMenuA").status, 0);
  std::vector<rv::automation::PopupInfo> popups;
  for (int i = 0; i < 250 && popups.empty(); ++i) {
    popups = rv::automation::ListPopups();
    if (popups.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].owner, a.hwnd());
  EXPECT_EQ(Winctl("popups").out, std::to_string(popups[0].id) + "\t" + std::to_string(a.pid()) + "\t" + H(a.hwnd()) +
                                      "\n\t32777\tenabled\tOpen\n\t32778\tenabled\tExit\n\t32779\tdisabled\tDisabled\n");
  // A grayed item or one the menu does not have is refused; the menu stays open.
  EXPECT_EQ(Winctl("choose any 32779").status, 1);
  EXPECT_EQ(Winctl("choose any 40000").status, 1);
  EXPECT_EQ(Winctl("choose " + std::to_string(popups[0].id) + " 32777").status, 0);
  EXPECT_TRUE(LogHas(Log("menua"), "COMMAND 32777 0"));
  EXPECT_TRUE(rv::automation::ListPopups().empty());
  EXPECT_EQ(ReadFile(Log("menua")).find("COMMAND 3277" "9"), std::string::npos);
}

TEST_F(AutomationProcessTest, FailuresExitWithOneAndAnErrorLine) {
  Peer a(kPeer, {"RvFailA", "Fail A", Log("faila")});
  ASSERT_TRUE(a.ready());
  const auto start = std::chrono::steady_clock::now();
  struct Case {
    std::string args;
  } cases[] = {
      {""},
      {"frobnicate"},
      {"text 0x7fff0002"},              // no such window
      {"text " + H(a.hwnd()) + " 999"},  // no such control
      {"click nothing 100"},
      {"scroll " + H(a.hwnd()) + " 100 5"},  // a button is no scroll bar
      {"menu " + H(a.hwnd()) + " 32777"},     // not an item of the window's menu bar
      {"tray dblclick RvNoSuchClass"},
      {"answer any Yes"},                     // no open box
      {"answer any Maybe"},
      {"choose any 32777"},                   // no waiting popup
      {"wait RvNoSuchClass --timeout 200"},
      {"send " + H(a.hwnd()) + " 12 0 0"},    // WM_SETTEXT carries a pointer: refused
  };
  for (const auto& c : cases) EXPECT_EQ(Winctl(c.args + " 2>/dev/null").status, 1) << c.args;
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
}

}  // namespace
