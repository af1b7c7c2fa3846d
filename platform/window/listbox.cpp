// The standard list box control (single selection).
#include "platform/window/listbox.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/window/accel.h"
#include "platform/window/automation_service.h"
#include "platform/window/control_state.h"
#include "platform/window/controls.h"
#include "platform/window/gdi.h"
#include "platform/window/window_internal.h"

namespace {

// `data` is the value LB_SETITEMDATA stores; Insert creates every item with 0.
struct Item {
  std::string text;
  LPARAM data = 0;
};

// The control's own thread changes it; automation reads it from the session's I/O thread
// (ListSnapshot), so the items and the selection change under `lock`, which is never held while
// the parent is notified.
struct ListState : rv::window::detail::ControlState {
  std::mutex lock;
  std::vector<Item> items;
  // -1 means no selection; otherwise an index into `items`, kept pointing at the same item by
  // Insert and LB_DELETESTRING.
  int selected = -1;
  // Index of the item shown in the first row; ClampTop keeps it between 0 and the count minus the
  // visible rows.
  int top = 0;
};

ListState* StateOf(HWND hwnd) { return rv::window::detail::ControlStateOf<ListState>(hwnd); }

void DropState(HWND hwnd) { rv::window::detail::DropControlState(hwnd); }

DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// Sent, not posted, so the parent's handler runs before this returns; callers must not hold `lock`
// here, which is why Choose releases it first.
void Notify(HWND hwnd, WORD code) {
  if (!(StyleOf(hwnd) & LBS_NOTIFY)) return;
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
              reinterpret_cast<LPARAM>(hwnd));
}

int Count(const ListState* st) { return static_cast<int>(st->items.size()); }
bool Valid(const ListState* st, WPARAM index) {
  const int i = static_cast<int>(index);
  return i >= 0 && i < Count(st);
}

// A negative lfHeight gives the character height plus two pixels, a positive one is used as is,
// and 0 (or no description at all) gives 13. Example: lfHeight -11 gives 13; lfHeight 16 gives 16.
int ItemHeight(const ListState* st) {
  const LOGFONTA f = rv::gdi::FontOf(st->font).value_or(LOGFONTA{});
  return std::max<int>(1, f.lfHeight < 0 ? -f.lfHeight + 2 : f.lfHeight > 0 ? f.lfHeight : 13);
}

// Whole items that fit the client area; at least one.
int VisibleItems(HWND hwnd, const ListState* st) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // Example: a client area 100 pixels high with 13-pixel items shows 7 whole items.
  return std::max(1, static_cast<int>(rc.bottom - rc.top) / ItemHeight(st));
}

void ClampTop(HWND hwnd, ListState* st) {
  // Keeps the last page full: 20 items with 7 visible allow top 0 to 13; with fewer items than
  // rows top is always 0.
  st->top = std::clamp(st->top, 0, std::max(0, Count(st) - VisibleItems(hwnd, st)));
}

// Moves `top` only as far as needed. Example: 7 rows, top 0, index 10 gives top 4, so the item
// sits in the last row; index 2 leaves top at 4 only if 2 is already visible, otherwise top
// becomes 2.
void ScrollIntoView(HWND hwnd, ListState* st, int index) {
  if (index < 0) return;
  const int page = VisibleItems(hwnd, st);
  if (index < st->top) st->top = index;
  if (index >= st->top + page) st->top = index - page + 1;
  ClampTop(hwnd, st);
}

// Where LB_ADDSTRING puts `text` in a sorted list: after the items that compare lower or equal.
int SortedPlace(const ListState* st, const std::string& text) {
  // upper_bound with a case-insensitive compare puts the new text after existing equal texts.
  // Example: "b" into "A", "B", "c" lands at index 2.
  auto it = std::upper_bound(st->items.begin(), st->items.end(), text, [](const std::string& t, const Item& item) {
    return strcasecmp(t.c_str(), item.text.c_str()) < 0;
  });
  return static_cast<int>(it - st->items.begin());
}

LRESULT Insert(HWND hwnd, ListState* st, int at, std::string text) {
  st->items.insert(st->items.begin() + at, Item{std::move(text), 0});
  // An insertion at or above the selected item shifts it down one, so the selection stays on the
  // same text.
  if (st->selected >= at) ++st->selected;
  ClampTop(hwnd, st);
  return at;
}

// A person's choice of `index`: selects it and tells the parent when that changed anything.
void Choose(HWND hwnd, ListState* st, int index) {
  // With LBS_NOSEL clicks and keys select nothing and never notify.
  if (StyleOf(hwnd) & LBS_NOSEL) return;
  {
    std::lock_guard<std::mutex> lock(st->lock);
    if (st->items.empty()) return;
    // Clamping makes keys past either end stop at the first or last item; then the index equals
    // the selection and no LBN_SELCHANGE is sent.
    index = std::clamp(index, 0, Count(st) - 1);
    ScrollIntoView(hwnd, st, index);
    // The scroll above happens even when the selection does not change.
    if (index == st->selected) return;
    st->selected = index;
  }
  Notify(hwnd, LBN_SELCHANGE);
}

// The item under client point `lParam`, -1 for none.
int ItemAt(const ListState* st, LPARAM lParam) {
  // The high word is read as a signed 16-bit y, so points above the client area give -1.
  const int y = static_cast<short>(HIWORD(static_cast<DWORD_PTR>(lParam)));
  if (y < 0) return -1;
  // Example: top 4, item height 13, y 30 gives item 4 + 2 = 6; rows below the last item give -1.
  const int index = st->top + y / ItemHeight(st);
  return index < Count(st) ? index : -1;
}

// The list's own messages, with the state locked.
LRESULT ListMessage(HWND hwnd, ListState* st, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The lock is held for every list message; none of them notifies the parent, so nothing
  // re-enters while it is held.
  std::lock_guard<std::mutex> lock(st->lock);
  switch (msg) {
    case LB_ADDSTRING: {
      // A null string pointer adds an empty item.
      std::string text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      const int at = (StyleOf(hwnd) & LBS_SORT) ? SortedPlace(st, text) : Count(st);
      return Insert(hwnd, st, at, std::move(text));
    }
    case LB_INSERTSTRING: {
      int at = static_cast<int>(wParam);
      // -1 and Count both append; any other index outside 0..Count is rejected.
      if (at == -1) at = Count(st);
      if (at < 0 || at > Count(st)) return LB_ERR;
      return Insert(hwnd, st, at, lParam ? reinterpret_cast<LPCSTR>(lParam) : "");
    }
    case LB_DELETESTRING: {
      if (!Valid(st, wParam)) return LB_ERR;
      const int at = static_cast<int>(wParam);
      st->items.erase(st->items.begin() + at);
      if (st->selected == at)
        st->selected = -1;
      else if (st->selected > at)
        --st->selected;
      ClampTop(hwnd, st);
      // Returns the number of items left, not the deleted index.
      return Count(st);
    }
    case LB_RESETCONTENT:
      st->items.clear();
      st->selected = -1;
      st->top = 0;
      return 0;
    case LB_GETCOUNT:
      return Count(st);
    case LB_SETCURSEL:
      if (static_cast<int>(wParam) == -1) {
        st->selected = -1;
        return LB_ERR;
      }
      if (!Valid(st, wParam)) return LB_ERR;
      st->selected = static_cast<int>(wParam);
      ScrollIntoView(hwnd, st, st->selected);
      return st->selected;
    case LB_GETCURSEL:
      return st->selected >= 0 ? st->selected : LB_ERR;
    case LB_GETTEXTLEN:
      // Valid converts wParam to int first, so very large unsigned indexes come out negative and
      // are rejected.
      return Valid(st, wParam) ? static_cast<LRESULT>(st->items[wParam].text.size()) : LB_ERR;
    case LB_GETTEXT: {
      // The buffer has no size: the caller asks LB_GETTEXTLEN first, as on Windows.
      if (!Valid(st, wParam) || !lParam) return LB_ERR;
      const std::string& text = st->items[wParam].text;
      // Copies the terminator too, so the buffer needs LB_GETTEXTLEN + 1 bytes.
      std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
      return static_cast<LRESULT>(text.size());
    }
    case LB_GETITEMDATA:
      return Valid(st, wParam) ? static_cast<LRESULT>(st->items[wParam].data) : LB_ERR;
    case LB_SETITEMDATA:
      if (!Valid(st, wParam)) return LB_ERR;
      st->items[wParam].data = lParam;
      return TRUE;
    case LB_FINDSTRINGEXACT: {
      // Searches from the item after `wParam` (-1: from the first), wrapping round once.
      const int n = Count(st);
      if (n == 0 || !lParam) return LB_ERR;
      // An out-of-range start counts as -1, so the search begins at item 0. Example: 3 items,
      // wParam 1: items 2, 0, then 1 are compared.
      const int start = static_cast<int>(wParam) < 0 || static_cast<int>(wParam) >= n ? -1 : static_cast<int>(wParam);
      for (int k = 1; k <= n; ++k) {
        const int i = (start + k) % n;
        if (strcasecmp(st->items[static_cast<std::size_t>(i)].text.c_str(), reinterpret_cast<LPCSTR>(lParam)) == 0)
          return i;
      }
      return LB_ERR;
    }
    case LB_GETTOPINDEX:
      return st->top;
    case LB_SETTOPINDEX:
      // The requested top must be an existing item; ClampTop may then lower it, e.g. asking for
      // item 19 of 20 with 7 rows gives top 13.
      if (!Valid(st, wParam)) return LB_ERR;
      st->top = static_cast<int>(wParam);
      ClampTop(hwnd, st);
      return LB_OKAY;
    case LB_GETITEMHEIGHT:
      return ItemHeight(st);
    case LB_SETTABSTOPS:
      return TRUE;
  }
  // Messages inside the LB_ range that have no case above give LB_ERR.
  return LB_ERR;
}

// Answers automation in other processes (on the session's I/O thread): wParam is the handle of
// a list box of this process; the reply's data is its selection and items (ListSnapshot).
void OnListRequest(const rv::session::Frame& f, const rv::session::ReplyFn& reply) {
  std::vector<std::string> items;
  int selected = -1;
  rv::session::Frame r;
  r.kind = rv::session::FrameKind::Reply;
  // Status 1 is set only when `f.wParam` names a list box of this process.
  if (rv::controls::detail::ListSnapshot(rv::window::detail::ToHwnd(f.wParam), &items, &selected)) {
    r.status = 1;
    r.data = std::to_string(selected) + "\n";
    for (const std::string& item : items) {
      // Items are added whole until the next one would pass kMaxMessageData; 16 bytes leave room
      // for its length prefix and colon, so a long list arrives cut after its first items.
      // Example: selection 1 with "ab" and "cde" gives "1\n2:ab3:cde".
      if (r.data.size() + item.size() + 16 > rv::window::kMaxMessageData) break;
      r.data += std::to_string(item.size()) + ":" + item;
    }
  }
  reply(std::move(r));
}

}  // namespace

namespace rv::controls {

namespace detail {

UINT ClickItemMessage() {
  // Registered on first use and cached; the same name gives the same id in every process.
  static const UINT id = RegisterWindowMessage("RingvaleListBoxClick");
  return id;
}

bool ListSnapshot(HWND list, std::vector<std::string>* items, int* selected) {
  auto& s = rv::window::detail::TheControlStates();
  // Lock order is the state map first, then the list's own lock.
  std::lock_guard<std::mutex> mapLock(s.lock);  // keeps the state alive while it is read
  auto it = s.map.find(list);
  if (it == s.map.end()) return false;
  // The dynamic_cast rejects handles of other controls, whose state is a different ControlState
  // type.
  auto* st = dynamic_cast<ListState*>(it->second.get());
  if (!st) return false;
  std::lock_guard<std::mutex> lock(st->lock);
  items->clear();
  for (const Item& item : st->items) items->push_back(item.text);
  *selected = st->selected;
  return true;
}

// Length prefixes let items contain ':' or newlines. Example: "1\n2:ab3:cde" gives selection 1 and
// items "ab", "cde". A missing newline, a missing colon or a length running past the end gives
// false.
bool ParseSnapshot(const std::string& data, std::vector<std::string>* items, int* selected) {
  items->clear();
  const std::size_t eol = data.find('\n');
  if (eol == std::string::npos) return false;
  *selected = std::atoi(data.substr(0, eol).c_str());
  std::size_t at = eol + 1;
  while (at < data.size()) {
    const std::size_t colon = data.find(':', at);
    if (colon == std::string::npos) return false;
    const std::size_t n = static_cast<std::size_t>(std::strtoull(data.substr(at, colon - at).c_str(), nullptr, 10));
    // Written as a subtraction so a huge parsed length cannot overflow the bounds check.
    if (n > data.size() - colon - 1) return false;
    items->push_back(data.substr(colon + 1, n));
    at = colon + 1 + n;
  }
  return true;
}

LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // The state is dropped here and DefWindowProc is not called for WM_NCDESTROY.
  if (msg == WM_NCDESTROY) {
    DropState(hwnd);
    return 0;
  }
  // The automation service is registered once, by the first message any list box handles.
  static const bool serviceSet = [] {
    rv::window::detail::SetService(rv::automation::detail::kServiceListBox, OnListRequest);
    return true;
  }();
  (void)serviceSet;
  ListState* st = StateOf(hwnd);
  if (msg >= LB_ADDSTRING && msg <= LB_FINDSTRINGEXACT) return ListMessage(hwnd, st, msg, wParam, lParam);
  // msg != 0 keeps message 0 from being taken for the click message when registration returned 0.
  if (msg == ClickItemMessage() && msg != 0) return ClickItem(hwnd, static_cast<int>(wParam), lParam != 0) ? 1 : 0;
  switch (msg) {
    case WM_SETFONT:
      // Only the handle is stored; the caller keeps the font alive, and ItemHeight reads its
      // description on each use.
      st->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(st->font);
    case WM_LBUTTONDOWN: {
      if (!IsWindowEnabled(hwnd)) return 0;
      // Focus moves before the selection, so the parent sees LBN_SETFOCUS before LBN_SELCHANGE.
      SetFocus(hwnd);
      int index;
      {
        std::lock_guard<std::mutex> lock(st->lock);
        // The lock is released before Choose, which takes it again itself; std::mutex is not
        // recursive.
        index = ItemAt(st, lParam);
      }
      if (index >= 0) Choose(hwnd, st, index);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      if (!IsWindowEnabled(hwnd)) return 0;
      int index;
      {
        std::lock_guard<std::mutex> lock(st->lock);
        index = ItemAt(st, lParam);
      }
      if (index < 0) return 0;
      // The click selects first, so when the parent gets LBN_DBLCLK the selection is already the
      // clicked item.
      Choose(hwnd, st, index);
      Notify(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      int page, from, count;
      {
        std::lock_guard<std::mutex> lock(st->lock);
        // These values are read under the lock and used after it is released; Choose clamps again
        // against the list as it is then.
        page = VisibleItems(hwnd, st);
        from = st->selected;
        count = Count(st);
      }
      if (count == 0) return 0;
      switch (wParam) {
        // With no selection (-1), Up, Page Up and Page Down go to item 0 and Down goes to 0 as -1
        // + 1. Example: Page Down with 7 rows from item 2 goes to 8.
        case VK_UP: Choose(hwnd, st, from < 0 ? 0 : from - 1); break;
        case VK_DOWN: Choose(hwnd, st, from + 1); break;
        case VK_PRIOR: Choose(hwnd, st, from < 0 ? 0 : from - page + 1); break;
        case VK_NEXT: Choose(hwnd, st, from < 0 ? 0 : from + page - 1); break;
        case VK_HOME: Choose(hwnd, st, 0); break;
        case VK_END: Choose(hwnd, st, count - 1); break;
      }
      return 0;
    }
    case WM_SETFOCUS:
      Notify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      // Asking for arrows and characters keeps a dialog from using the arrow keys for its own
      // navigation.
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace detail

// Works only through messages sent to the list, so it needs nothing from the list's internal
// state.
bool ClickItem(HWND list, int index, bool twice) {
  char cls[16] = {};
  // The class name is compared case-insensitively; 16 bytes hold "ListBox" with room to spare.
  if (!IsWindow(list) || GetClassName(list, cls, sizeof cls) == 0 || strcasecmp(cls, "ListBox") != 0) return false;
  const LRESULT count = SendMessage(list, LB_GETCOUNT, 0, 0);
  if (index < 0 || index >= count) return false;
  RECT rc{};
  GetClientRect(list, &rc);
  // At least 1, so the row count below never divides by zero.
  const int height = static_cast<int>(std::max<LRESULT>(1, SendMessage(list, LB_GETITEMHEIGHT, 0, 0)));
  const int page = std::max(1, static_cast<int>(rc.bottom - rc.top) / height);
  const int top = static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  if (index < top || index >= top + page) SendMessage(list, LB_SETTOPINDEX, static_cast<WPARAM>(index), 0);
  // Top is read again because LB_SETTOPINDEX may have clamped it.
  const int row = index - static_cast<int>(SendMessage(list, LB_GETTOPINDEX, 0, 0));
  // The point is 4 pixels in, at the middle of the item's row. Example: height 13, row 2 gives y
  // 26 + 6 = 32.
  const LPARAM at = MAKELPARAM(4, static_cast<WORD>(row * height + height / 2));
  SendMessage(list, WM_LBUTTONDOWN, 0x0001 /* MK_LBUTTON */, at);
  SendMessage(list, WM_LBUTTONUP, 0, at);
  if (twice) {
    // Follows the single click, giving down, up, double-click, up, the order Windows sends for a
    // double click.
    SendMessage(list, WM_LBUTTONDBLCLK, 0x0001, at);
    SendMessage(list, WM_LBUTTONUP, 0, at);
  }
  return true;
}

}  // namespace rv::controls
