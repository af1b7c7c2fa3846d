// The standard controls: scroll bar rules and actions, buttons and check boxes, edits,
// pictures, and font objects.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/session/session.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/resources.h"

namespace {

// Calls rv::session::UseFolder once during static initialization, before any test runs. The comma
// expression makes the constant true so that it can hold the call, and SetUp names it so the
// compiler does not warn that it is unused.
const bool kNoSession = (rv::session::UseFolder(""), true);

// One notification seen by the parent. The fields are filled differently per message. For
// WM_HSCROLL and WM_VSCROLL, code is the scroll code and hi is the position word. For WM_COMMAND,
// code is the notification code, hi is the control id and pos is the button's check state.
struct Note {
  UINT msg;
  WORD code;
  WORD hi;
  int trackPos;  // GetScrollInfo(SIF_TRACKPOS | SIF_POS) read while the message is handled
  int pos;
};
// Points at the running fixture's notes_ only between SetUp and TearDown. While it is null,
// ParentProc hands every message to DefWindowProc.
std::vector<Note>* g_notes = nullptr;

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_notes && (msg == WM_HSCROLL || msg == WM_VSCROLL)) {
    // Reads both the position and the track position, so a test can see the thumb moving during a
    // drag while the position stays put.
    SCROLLINFO si{sizeof si, SIF_POS | SIF_TRACKPOS, 0, 0, 0, 0, 0};
    // For a scroll message from a control, lParam is the bar's own handle, and SB_CTL reads that
    // control's values rather than the parent's.
    GetScrollInfo(reinterpret_cast<HWND>(lParam), SB_CTL, &si);
    g_notes->push_back(Note{msg, LOWORD(wParam), HIWORD(wParam), si.nTrackPos, si.nPos});
    return 0;
  }
  if (g_notes && msg == WM_COMMAND) {
    // For buttons: the check state at the time of the notification, in `pos`.
    HWND ctl = reinterpret_cast<HWND>(lParam);
    // The check state is read while the parent is still handling the notification. This is what
    // lets the tests tell a box toggled before BN_CLICKED from one left for the program to set.
    g_notes->push_back(Note{msg, HIWORD(wParam), LOWORD(wParam), 0, static_cast<int>(SendMessage(ctl, BM_GETCHECK, 0, 0))});
    return 0;
  }
  // Any other message, and every message while no fixture is recording, gets default handling.
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "RvControlParent";
    RegisterClass(&wc);
    // The parent has no WS_VISIBLE, and the tests only need it as the owner of the controls and
    // the receiver of their notifications.
    parent_ = CreateWindowEx(0, "RvControlParent", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    // Set after the parent is created, so messages sent during its creation are not recorded.
    g_notes = &notes_;
  }
  void TearDown() override {
    // Cleared before DestroyWindow, so notifications sent while the parent and its children are
    // torn down do not land in the vector.
    g_notes = nullptr;
    DestroyWindow(parent_);
  }
  // Every control is a visible 200-pixel-wide child at (0, 0). The control id travels in the HMENU
  // argument, as child windows take it there.
  HWND Make(const char* cls, const char* text, DWORD style, int id, int height = 20) {
    return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 200, height, parent_,
                          reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
  }
  HWND parent_ = nullptr;
  std::vector<Note> notes_;
};

// ---- scroll bars --------------------------------------------------------------------------------

TEST_F(ControlTest, ScrollInfoIsClampedAsWindowsClampsIt) {
  HWND bar = Make("ScrollBar", "", SBS_HORZ, 1035);
  // Each field starts from a sentinel (-1 or 9), so a field that GetScrollInfo left unwritten
  // would fail the checks below.
  SCROLLINFO fresh{sizeof fresh, SIF_ALL, -1, -1, 9, -1, -1};
  ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &fresh));
  EXPECT_EQ(fresh.nMin, 0);  // a new scroll bar control has an empty range
  EXPECT_EQ(fresh.nMax, 0);
  EXPECT_EQ(fresh.nPage, 0u);

  // Each row starts from the bar left by the rows above, so their order matters. Row two: range
  // 2..104 with page 5 gives a last reachable position of 104 - 5 + 1 = 100, so 200 becomes 100.
  // Row four: the page is cut to the range's size, 104 - 2 + 1 = 103. Row six: position 50 does
  // not fit in 0..10 and becomes 10.
  struct Case {
    UINT mask;
    int min, max;
    UINT page;
    int pos;
    int wantMin, wantMax;
    UINT wantPage;
    int wantPos;
  } cases[] = {
      {SIF_ALL, 2, 104, 5, 14, 2, 104, 5, 14},           // the tuner's bar: 2..100 reachable
      {SIF_POS, 0, 0, 0, 200, 2, 104, 5, 100},           // past the end: max - page + 1
      {SIF_POS, 0, 0, 0, -5, 2, 104, 5, 2},              // before the start
      {SIF_PAGE, 0, 0, 500, 0, 2, 104, 103, 2},          // the page is at most the range
      {SIF_PAGE | SIF_POS, 0, 0, 0, 50, 2, 104, 0, 50},  // page 0: every position reachable
      {SIF_RANGE, 0, 10, 0, 0, 0, 10, 0, 10},            // a smaller range pulls the position in
      {SIF_RANGE, 10, 5, 0, 0, 10, 10, 0, 10},           // max below min: an empty range
  };
  for (const Case& c : cases) {
    SCROLLINFO si{sizeof si, c.mask, c.min, c.max, c.page, c.pos, 0};
    // SetScrollInfo returns the position after clamping, which is why it is compared with wantPos.
    const int returned = SetScrollInfo(bar, SB_CTL, &si, TRUE);
    SCROLLINFO got{sizeof got, SIF_ALL, 0, 0, 0, 0, 0};
    ASSERT_TRUE(GetScrollInfo(bar, SB_CTL, &got));
    EXPECT_EQ(got.nMin, c.wantMin) << c.mask << "," << c.pos;
    EXPECT_EQ(got.nMax, c.wantMax) << c.mask << "," << c.pos;
    EXPECT_EQ(got.nPage, c.wantPage) << c.mask << "," << c.pos;
    EXPECT_EQ(got.nPos, c.wantPos) << c.mask << "," << c.pos;
    EXPECT_EQ(returned, c.wantPos);
    EXPECT_EQ(got.nTrackPos, got.nPos);  // nothing is being dragged
  }

  // The last row left the page at 0 and the position at 10. With page 0, the end position is max
  // itself, so 130 stops at 100.
  SetScrollRange(bar, SB_CTL, 0, 100, TRUE);
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 30, TRUE), 10);  // the previous position
  EXPECT_EQ(SetScrollPos(bar, SB_CTL, 130, TRUE), 30);
  EXPECT_EQ(GetScrollPos(bar, SB_CTL), 100);
  int lo = -1, hi = -1;
  EXPECT_TRUE(GetScrollRange(bar, SB_CTL, &lo, &hi));
  EXPECT_EQ(lo, 0);
  EXPECT_EQ(hi, 100);
  // A cbSize that is not the structure's size makes GetScrollInfo fail.
  SCROLLINFO bad{3, SIF_ALL, 0, 0, 0, 0, 0};
  EXPECT_FALSE(GetScrollInfo(bar, SB_CTL, &bad));
}

TEST_F(ControlTest, ScrollActionsReachTheParentAndTheBarNeverMovesItself) {
  HWND bar = Make("ScrollBar", "", SBS_HORZ, 1035);
  // The page of 5 limits positions to 2..100. Position and track position both start at 14.
  SCROLLINFO si{sizeof si, SIF_ALL, 2, 104, 5, 14, 14};
  SetScrollInfo(bar, SB_CTL, &si, TRUE);

  // Scroll follows its action with SB_ENDSCROLL, and DragThumb sends three codes. The three calls
  // therefore give 2 + 3 + 2 = 7 notes.
  EXPECT_TRUE(rv::controls::Scroll(bar, SB_LINERIGHT));
  EXPECT_TRUE(rv::controls::DragThumb(bar, 150));  // dragged past the end: stops at 100
  EXPECT_TRUE(rv::controls::Scroll(bar, SB_PAGELEFT));
  ASSERT_EQ(notes_.size(), 7u);
  const WORD codes[] = {SB_LINERIGHT, SB_ENDSCROLL, SB_THUMBTRACK, SB_THUMBPOSITION, SB_ENDSCROLL, SB_PAGELEFT,
                        SB_ENDSCROLL};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(notes_[i].msg, WM_HSCROLL);
    EXPECT_EQ(notes_[i].code, codes[i]) << i;
    // ParentProc never calls SetScrollPos, so a position other than 14 would mean the bar moved
    // itself.
    EXPECT_EQ(notes_[i].pos, 14) << i;  // only the parent moves the bar
  }
  // The dragged position 150 arrives clamped to 100, the last position reachable with range 2..104
  // and page 5.
  EXPECT_EQ(notes_[2].hi, 100);
  EXPECT_EQ(notes_[2].trackPos, 100);  // while dragging, the track position follows the thumb
  EXPECT_EQ(notes_[3].hi, 100);

  HWND vertical = Make("ScrollBar", "", SBS_VERT, 1036);
  EXPECT_TRUE(rv::controls::Scroll(vertical, SB_LINEDOWN));
  EXPECT_EQ(notes_.back().msg, WM_VSCROLL);
  // Only scroll bar controls accept a scroll action. A static makes Scroll return FALSE.
  EXPECT_FALSE(rv::controls::Scroll(Make("Static", "", 0, 5), SB_LINEDOWN));
}

// ---- buttons ------------------------------------------------------------------------------------

TEST_F(ControlTest, ClicksNotifyTheParentAfterAnAutoCheckBoxToggles) {
  struct Case {
    DWORD style;
    // BS_AUTO3STATE cycles unchecked, checked, indeterminate, back to unchecked, which gives 1, 2,
    // 0 after three clicks.
    std::vector<int> checksSeen;  // BM_GETCHECK at each BN_CLICKED of three clicks
  } cases[] = {
      {BS_PUSHBUTTON, {0, 0, 0}},
      {BS_DEFPUSHBUTTON, {0, 0, 0}},
      {BS_CHECKBOX, {0, 0, 0}},      // the program decides
      {BS_AUTOCHECKBOX, {1, 0, 1}},  // toggled before the parent hears of it
      {BS_AUTO3STATE, {1, 2, 0}},
      {BS_GROUPBOX, {}},             // a frame: no clicks
  };
  // Pre-incremented per case, so the buttons get ids 101 to 106 and each note's hi can be checked
  // against the current button.
  int id = 100;
  for (const Case& c : cases) {
    // Cleared per case, so each button's notes are judged alone. A group box must leave the vector
    // empty.
    notes_.clear();
    HWND b = Make("Button", "b", c.style, ++id);
    for (int i = 0; i < 3; ++i) rv::controls::Click(b);
    std::vector<int> seen;
    for (const Note& n : notes_) {
      EXPECT_EQ(n.code, BN_CLICKED);
      EXPECT_EQ(n.hi, id);
      seen.push_back(n.pos);
    }
    EXPECT_EQ(seen, c.checksSeen) << "style " << c.style;
  }

  notes_.clear();
  HWND off = Make("Button", "off", BS_PUSHBUTTON, 200);
  EnableWindow(off, FALSE);
  rv::controls::Click(off);
  EXPECT_TRUE(notes_.empty());  // a disabled button ignores clicks

  HWND check = Make("Button", "c", BS_CHECKBOX, 201);
  // Indeterminate on a two-state check box reads back as checked.
  SendMessage(check, BM_SETCHECK, BST_INDETERMINATE, 0);  // two-state: just checked
  EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(off, BM_GETCHECK, 0, 0), BST_UNCHECKED);
}

TEST_F(ControlTest, AutoRadioButtonsClearTheirGroup) {
  // WS_GROUP on a starts the group that b joins. WS_GROUP on c starts another group, so clicking a
  // and b never clears c.
  HWND a = Make("Button", "a", BS_AUTORADIOBUTTON | WS_GROUP, 301);
  HWND b = Make("Button", "b", BS_AUTORADIOBUTTON, 302);
  HWND c = Make("Button", "c", BS_AUTORADIOBUTTON | WS_GROUP, 303);  // another group
  rv::controls::Click(c);
  rv::controls::Click(a);
  rv::controls::Click(b);
  EXPECT_EQ(SendMessage(a, BM_GETCHECK, 0, 0), BST_UNCHECKED);
  EXPECT_EQ(SendMessage(b, BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessage(c, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// ---- edits --------------------------------------------------------------------------------------

std::string TextOf(HWND h) {
  // Text longer than 255 characters comes back cut to fit the buffer.
  char buf[256];
  GetWindowText(h, buf, sizeof buf);
  return buf;
}

std::pair<DWORD, DWORD> Sel(HWND h) {
  // Sentinels, so an out-parameter that EM_GETSEL did not write stays visible as 99.
  DWORD from = 99, to = 99;
  SendMessage(h, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  return {from, to};
}

int Changes(const std::vector<Note>& notes) {
  int n = 0;
  // A bool adds as 0 or 1. Only WM_COMMAND notes carry an edit notification code in code.
  for (const Note& note : notes) n += note.msg == WM_COMMAND && note.code == EN_CHANGE;
  return n;
}

TEST_F(ControlTest, SingleLineEditSelectionReplaceAndTyping) {
  HWND e = Make("Edit", "", ES_AUTOHSCROLL, 1015);
  SetWindowText(e, "hello");
  // SetWindowText on a single-line edit sends EN_CHANGE once. Compare the multi-line case below.
  EXPECT_EQ(Changes(notes_), 1);
  EXPECT_EQ(Sel(e), std::make_pair(0u, 0u));
  SendMessage(e, EM_SETSEL, 0, -1);  // all
  EXPECT_EQ(Sel(e), std::make_pair(0u, 5u));
  // With null pointers, EM_GETSEL packs the start into the low word and the end into the high word
  // of its result.
  EXPECT_EQ(SendMessage(e, EM_GETSEL, 0, 0), MAKELONG(0, 5));
  SendMessage(e, EM_SETSEL, 4, 1);  // anchor 4, caret 1: reported low to high
  EXPECT_EQ(Sel(e), std::make_pair(1u, 4u));
  // Replaces characters 1..4, "ell": "h" + "EY" + "o" gives "hEYo". The caret lands after the
  // inserted text, at 3.
  SendMessage(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("EY"));
  EXPECT_EQ(TextOf(e), "hEYo");
  EXPECT_EQ(Sel(e), std::make_pair(3u, 3u));
  SendMessage(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // deselect: the caret stays
  EXPECT_EQ(Sel(e), std::make_pair(3u, 3u));
  // The end 99 is cut to the text length 4.
  SendMessage(e, EM_SETSEL, 2, 99);  // clamped to the text
  EXPECT_EQ(Sel(e), std::make_pair(2u, 4u));

  SendMessage(e, EM_SETSEL, 4, 4);
  // Typed at position 4: '!' and '?' are inserted, then the backspace removes '?'. The lParam of 1
  // is the repeat count.
  for (char c : std::string("!?\b")) SendMessage(e, WM_CHAR, static_cast<WPARAM>(c), 1);
  EXPECT_EQ(TextOf(e), "hEYo!");
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 1);
  EXPECT_FALSE(SendMessage(e, EM_LINESCROLL, 0, 3));

  SendMessage(e, EM_SETLIMITTEXT, 6, 0);
  notes_.clear();
  SendMessage(e, EM_SETSEL, 5, 5);
  // The text already has 5 characters against the limit of 6, so only 'a' of "abc" fits.
  SendMessage(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("abc"));
  EXPECT_EQ(TextOf(e), "hEYo!a");  // cut at the limit, with EN_MAXTEXT
  bool maxText = false;
  // EN_MAXTEXT may come among other notes, so any note carrying it passes.
  for (const Note& n : notes_) maxText |= n.code == EN_MAXTEXT;
  EXPECT_TRUE(maxText);

  SendMessage(e, EM_SETREADONLY, TRUE, 0);
  SendMessage(e, WM_CHAR, 'z', 1);  // a person cannot type into a read-only edit ...
  EXPECT_EQ(TextOf(e), "hEYo!a");
  SendMessage(e, EM_SETSEL, 0, -1);
  SendMessage(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("set"));  // ... the program can
  EXPECT_EQ(TextOf(e), "set");
  EXPECT_TRUE(GetWindowLong(e, GWL_STYLE) & ES_READONLY);
}

TEST_F(ControlTest, MultiLineEditLinesAndScrolling) {
  HWND e = Make("Edit", "", ES_MULTILINE | ES_READONLY | WS_VSCROLL, 1000, 40);  // 3 lines of 13 px
  notes_.clear();
  SetWindowText(e, "a\r\nbb\r\nccc\r\ndddd\r\n");
  EXPECT_EQ(Changes(notes_), 0);  // WM_SETTEXT to a multi-line edit does not notify
  struct Case {
    UINT msg;
    WPARAM w;
    LRESULT want;
  } cases[] = {
      {EM_GETLINECOUNT, 0, 5},  // the empty line after the last break counts
      {EM_LINEINDEX, 2, 7},     {EM_LINEINDEX, 5, -1},    {EM_LINELENGTH, 7, 3},
      {EM_LINELENGTH, 8, 3},    {EM_LINEFROMCHAR, 4, 1},  {EM_LINEFROMCHAR, 99, 4},
  };
  for (const Case& c : cases) EXPECT_EQ(SendMessage(e, c.msg, c.w, 0), c.want) << c.msg << "," << c.w;
  char line[8] = {};
  *reinterpret_cast<WORD*>(line) = sizeof line;
  // EM_GETLINE takes the buffer size in the buffer's first WORD and returns the number of
  // characters copied. The string is built with that length rather than relying on a terminator.
  EXPECT_EQ(SendMessage(e, EM_GETLINE, 3, reinterpret_cast<LPARAM>(line)), 4);
  EXPECT_EQ(std::string(line, 4), "dddd");

  EXPECT_TRUE(SendMessage(e, EM_LINESCROLL, 0, 2));
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 2);
  SendMessage(e, EM_LINESCROLL, 0, 99);
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 4);
  SendMessage(e, EM_LINESCROLL, 0, -99);
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // An activity log appends at the end and scrolls the caret into view.
  const int end = GetWindowTextLength(e);
  // The text length is 18, so the caret goes after the final break, at the start of the empty
  // fifth line.
  SendMessage(e, EM_SETSEL, end, end);
  SendMessage(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("[x]\r\n[y]"));
  SendMessage(e, EM_SCROLLCARET, 0, 0);
  EXPECT_EQ(SendMessage(e, EM_GETLINECOUNT, 0, 0), 6);
  EXPECT_EQ(SendMessage(e, EM_GETFIRSTVISIBLELINE, 0, 0), 3);
  EXPECT_EQ(Changes(notes_), 1);
}

// ---- pictures and fonts -------------------------------------------------------------------------

TEST_F(ControlTest, PicturesAndFontsStayWithTheControlUntilReplaced) {
  HWND pic = Make("Static", "", SS_BITMAP, 1060);
  // Resource 157 is the 238 x 1 bitmap registered in dialog_res.cpp, and the size checks below
  // rely on it.
  HBITMAP line = LoadBitmap(rv::res::ExecutableModule(), MAKEINTRESOURCE(157));
  ASSERT_TRUE(line);
  BITMAP bm{};
  ASSERT_EQ(GetObject(line, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmWidth, 238);
  EXPECT_EQ(bm.bmHeight, 1);
  // STM_SETIMAGE returns the previous image of the same kind. The picture held none, so the result
  // is 0.
  EXPECT_EQ(SendMessage(pic, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(line)), 0);
  EXPECT_EQ(SendMessage(pic, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(line));
  EXPECT_EQ(SendMessage(pic, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  HICON icon = LoadIcon(nullptr, IDI_APPLICATION);
  EXPECT_EQ(SendMessage(pic, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), 0);  // not the same kind
  // The second call returns the icon that the first call set.
  EXPECT_EQ(SendMessage(pic, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon)), reinterpret_cast<LRESULT>(icon));
  EXPECT_TRUE(DeleteObject(line));
  // The handle is gone after the first delete, so a second delete fails.
  EXPECT_FALSE(DeleteObject(line));
  EXPECT_FALSE(DeleteObject(icon));  // icons go with DestroyIcon; shared ones stay
  EXPECT_TRUE(DestroyIcon(icon));
  // The shared application icon survives DestroyIcon, and loading it again returns the same
  // handle.
  EXPECT_EQ(LoadIcon(nullptr, IDI_APPLICATION), icon);

  LOGFONTA want{};
  want.lfHeight = 16;
  want.lfWeight = FW_BOLD;
  want.lfUnderline = 1;
  std::strcpy(want.lfFaceName, "Tahoma");
  HFONT bold = CreateFontIndirect(&want);
  HFONT plain = CreateFont(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Tahoma");
  LOGFONTA got{};
  // A null buffer asks only for the size GetObject would write.
  EXPECT_EQ(GetObject(bold, 0, nullptr), static_cast<int>(sizeof(LOGFONTA)));
  ASSERT_EQ(GetObject(bold, sizeof got, &got), static_cast<int>(sizeof got));
  EXPECT_EQ(got.lfHeight, 16);
  EXPECT_EQ(got.lfWeight, FW_BOLD);
  EXPECT_EQ(got.lfUnderline, 1);
  EXPECT_STREQ(got.lfFaceName, "Tahoma");

  HWND label = Make("Static", "14", SS_CENTER, 1037);
  EXPECT_EQ(SendMessage(label, WM_GETFONT, 0, 0), 0);
  SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(bold), TRUE);
  // Changing the text keeps the font that was set before.
  SetWindowText(label, "15");
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(label, WM_GETFONT, 0, 0)), bold);
  SendMessage(label, WM_SETFONT, reinterpret_cast<WPARAM>(plain), TRUE);
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(label, WM_GETFONT, 0, 0)), plain);
  // FontOf exposes the stored description of a font handle directly.
  EXPECT_EQ(rv::gdi::FontOf(plain)->lfHeight, 14);
  DeleteObject(bold);
  DeleteObject(plain);
  // A deleted font no longer answers GetObject.
  EXPECT_EQ(GetObject(plain, sizeof got, &got), 0);

  HGDIOBJ gui = GetStockObject(DEFAULT_GUI_FONT);
  // Deleting a stock object reports success, yet the object stays readable and GetStockObject
  // hands out the same handle again.
  EXPECT_TRUE(DeleteObject(gui));  // stock objects stay
  EXPECT_EQ(GetObject(gui, sizeof got, &got), static_cast<int>(sizeof got));
  EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), gui);
}

}  // namespace
