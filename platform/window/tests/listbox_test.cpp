// The list box control: indexes and results of its messages, the selection as items come and
// go, and what a person's clicks and keys do.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/session/session.h"
#include "platform/window/accel.h"
#include "platform/window/controls.h"

namespace {

const bool kNoSession = (rv::session::UseFolder(""), true);

constexpr int kListId = 1000;
std::vector<WORD>* g_codes = nullptr;  // LBN_* codes the parent got, focus changes left out

LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_codes && msg == WM_COMMAND && LOWORD(wParam) == kListId && HIWORD(wParam) != LBN_SETFOCUS &&
      HIWORD(wParam) != LBN_KILLFOCUS) {
    g_codes->push_back(HIWORD(wParam));
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class ListBoxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = ParentProc;
    wc.lpszClassName = "RvListParent";
    RegisterClass(&wc);
    parent_ = CreateWindowEx(0, "RvListParent", "parent", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                             nullptr, nullptr);
    g_codes = &codes_;
  }
  void TearDown() override {
    g_codes = nullptr;
    DestroyWindow(parent_);
  }
  // A list `rows` items of the default font high.
  HWND Make(DWORD style, int rows = 10) {
    return CreateWindowEx(0, "ListBox", "", WS_CHILD | WS_VISIBLE | style, 0, 0, 200, rows * 13, parent_,
                          reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(kListId)), nullptr, nullptr);
  }
  static LRESULT Add(HWND list, const char* text) {
    return SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
  }
  static LRESULT Insert(HWND list, int at, const char* text) {
    return SendMessage(list, LB_INSERTSTRING, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(text));
  }
  static std::vector<std::string> Items(HWND list) {
    std::vector<std::string> items;
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      std::string text(static_cast<std::size_t>(SendMessage(list, LB_GETTEXTLEN, i, 0)), '\0');
      EXPECT_EQ(SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data())),
                static_cast<LRESULT>(text.size()));
      items.push_back(text);
    }
    return items;
  }
  static LRESULT Selected(HWND list) { return SendMessage(list, LB_GETCURSEL, 0, 0); }

  HWND parent_ = nullptr;
  std::vector<WORD> codes_;
};

TEST_F(ListBoxTest, StringsGoWhereTheMessagesSayAndBadIndexesAreErrors) {
  HWND list = Make(LBS_NOTIFY);
  EXPECT_EQ(Selected(list), LB_ERR);
  EXPECT_EQ(Add(list, "b"), 0);
  EXPECT_EQ(Add(list, "a"), 1);         // no LBS_SORT: at the end
  EXPECT_EQ(Insert(list, 0, "c"), 0);
  EXPECT_EQ(Insert(list, -1, "d"), 3);  // -1: at the end
  EXPECT_EQ(Insert(list, 5, "x"), LB_ERR);
  EXPECT_EQ(Items(list), (std::vector<std::string>{"c", "b", "a", "d"}));

  EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, 2, 4711), TRUE);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 2, 0), 4711);
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 0, 0), 0);
  EXPECT_EQ(SendMessage(list, LB_DELETESTRING, 1, 0), 3);  // the items left
  EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, 1, 0), 4711);  // the value travels with its item

  for (WPARAM bad : {WPARAM(3), WPARAM(-1), WPARAM(100)}) {
    char buf[8] = "?";
    EXPECT_EQ(SendMessage(list, LB_GETTEXT, bad, reinterpret_cast<LPARAM>(buf)), LB_ERR) << bad;
    EXPECT_EQ(SendMessage(list, LB_GETTEXTLEN, bad, 0), LB_ERR) << bad;
    EXPECT_EQ(SendMessage(list, LB_DELETESTRING, bad, 0), LB_ERR) << bad;
    EXPECT_EQ(SendMessage(list, LB_GETITEMDATA, bad, 0), LB_ERR) << bad;
    EXPECT_EQ(SendMessage(list, LB_SETITEMDATA, bad, 1), LB_ERR) << bad;
    EXPECT_EQ(SendMessage(list, LB_SETCURSEL, bad, 0), LB_ERR) << bad;
  }

  // Exact search ignores case, starts after the given item and wraps round.
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("A")), 1);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, 1, reinterpret_cast<LPARAM>("a")), 1);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, 0, reinterpret_cast<LPARAM>("c")), 0);
  EXPECT_EQ(SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>("")), LB_ERR);

  SendMessage(list, LB_RESETCONTENT, 0, 0);
  EXPECT_EQ(SendMessage(list, LB_GETCOUNT, 0, 0), 0);
  EXPECT_TRUE(codes_.empty());  // a program's own changes are not notified

  // A sorted list orders what is added without regard to case, equal texts in the order they
  // came; an insert at an index stays where it was put.
  HWND sorted = Make(LBS_SORT);
  for (const char* name : {"bob", "Carol", "alice", "Bob"}) Add(sorted, name);
  EXPECT_EQ(Insert(sorted, 0, "zed"), 0);
  EXPECT_EQ(Items(sorted), (std::vector<std::string>{"zed", "alice", "bob", "Bob", "Carol"}));
}

TEST_F(ListBoxTest, TheSelectionStaysWithItsItem) {
  HWND list = Make(LBS_NOTIFY);
  for (const char* t : {"a", "b", "c", "d"}) Add(list, t);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, 2, 0), 2);
  Insert(list, 0, "new");  // above the selection: it moves down with "c"
  EXPECT_EQ(Selected(list), 3);
  SendMessage(list, LB_DELETESTRING, 4, 0);  // below it: no change
  EXPECT_EQ(Selected(list), 3);
  SendMessage(list, LB_DELETESTRING, 0, 0);
  EXPECT_EQ(Selected(list), 2);
  SendMessage(list, LB_DELETESTRING, 2, 0);  // the selected item itself
  EXPECT_EQ(Selected(list), LB_ERR);

  SendMessage(list, LB_SETCURSEL, 1, 0);
  EXPECT_EQ(SendMessage(list, LB_SETCURSEL, WPARAM(-1), 0), LB_ERR);  // clears, and says LB_ERR
  EXPECT_EQ(Selected(list), LB_ERR);
  EXPECT_TRUE(codes_.empty());
}

TEST_F(ListBoxTest, APersonSelectsByClickAndKeyAndTheParentHearsOfChanges) {
  HWND list = Make(LBS_NOTIFY, 4);  // four rows show
  for (int i = 0; i < 10; ++i) Add(list, ("row " + std::to_string(i)).c_str());
  EXPECT_EQ(SendMessage(list, LB_GETITEMHEIGHT, 0, 0), 13);

  EXPECT_TRUE(rv::controls::ClickItem(list, 2));
  EXPECT_EQ(Selected(list), 2);
  EXPECT_TRUE(rv::controls::ClickItem(list, 2));  // no change, no news
  EXPECT_TRUE(rv::controls::ClickItem(list, 8));  // out of sight: scrolled to first
  EXPECT_EQ(Selected(list), 8);
  EXPECT_LE(SendMessage(list, LB_GETTOPINDEX, 0, 0), 8);
  EXPECT_GT(SendMessage(list, LB_GETTOPINDEX, 0, 0), 4);
  EXPECT_TRUE(rv::controls::ClickItem(list, 8, true));
  EXPECT_EQ(codes_, (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_DBLCLK}));

  codes_.clear();
  const struct {
    WPARAM key;
    LRESULT want;
  } keys[] = {{VK_DOWN, 9}, {VK_DOWN, 9}, {VK_HOME, 0}, {VK_UP, 0}, {VK_END, 9}, {VK_UP, 8}};
  for (const auto& k : keys) {
    SendMessage(list, WM_KEYDOWN, k.key, 0);
    EXPECT_EQ(Selected(list), k.want) << k.key;
  }
  EXPECT_EQ(SendMessage(list, LB_GETTOPINDEX, 0, 0), 6);  // the last four rows show
  EXPECT_EQ(codes_, (std::vector<WORD>{LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE, LBN_SELCHANGE}));

  // Below the last item, a disabled list, and items that are not there: nothing happens.
  codes_.clear();
  HWND shortList = Make(LBS_NOTIFY, 6);
  Add(shortList, "only");
  SendMessage(shortList, WM_LBUTTONDOWN, 1, MAKELPARAM(4, 13 * 3));
  EXPECT_EQ(Selected(shortList), LB_ERR);
  EnableWindow(list, FALSE);
  EXPECT_TRUE(rv::controls::ClickItem(list, 1));
  EXPECT_EQ(Selected(list), 8);
  EXPECT_FALSE(rv::controls::ClickItem(shortList, 1));
  EXPECT_FALSE(rv::controls::ClickItem(parent_, 0));
  EXPECT_TRUE(codes_.empty());

  // Without LBS_NOTIFY the selection still follows the person, silently.
  HWND quiet = Make(0);
  Add(quiet, "a");
  Add(quiet, "b");
  EXPECT_TRUE(rv::controls::ClickItem(quiet, 1, true));
  EXPECT_EQ(Selected(quiet), 1);
  EXPECT_TRUE(codes_.empty());
}

TEST_F(ListBoxTest, OtherThreadsAndProcessesReadTheItemsAndClickThroughTheRegisteredMessage) {
  HWND list = Make(LBS_NOTIFY);
  for (const char* t : {"1\talice", "", "2:x\ny"}) Add(list, t);
  SendMessage(list, LB_SETCURSEL, 2, 0);

  // What automation reads, and the form it travels in between processes.
  std::vector<std::string> items;
  int selected = -9;
  ASSERT_TRUE(rv::controls::detail::ListSnapshot(list, &items, &selected));
  EXPECT_EQ(items, (std::vector<std::string>{"1\talice", "", "2:x\ny"}));
  EXPECT_EQ(selected, 2);
  EXPECT_FALSE(rv::controls::detail::ListSnapshot(parent_, &items, &selected));
  std::vector<std::string> back;
  ASSERT_TRUE(rv::controls::detail::ParseSnapshot("2\n7:1\talice0:5:2:x\ny", &back, &selected));
  EXPECT_EQ(back, (std::vector<std::string>{"1\talice", "", "2:x\ny"}));
  for (const char* bad : {"", "0\n5:abc", "0\nabc"})
    EXPECT_FALSE(rv::controls::detail::ParseSnapshot(bad, &back, &selected)) << bad;

  // Strings travel by pointer: such messages cannot be posted (nor sent to another process).
  EXPECT_FALSE(PostMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x")));
  EXPECT_EQ(GetLastError(), ERROR_MESSAGE_SYNC_ONLY);
  EXPECT_FALSE(PostMessage(list, LB_GETTEXT, 0, 0));

  // A posted click is played on the list's thread when its queue is read.
  ASSERT_TRUE(PostMessage(list, rv::controls::detail::ClickItemMessage(), 0, 1));
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
  EXPECT_EQ(Selected(list), 0);
  EXPECT_EQ(codes_, (std::vector<WORD>{LBN_SELCHANGE, LBN_DBLCLK}));
}

}  // namespace
