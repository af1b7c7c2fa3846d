// The standard controls: Static, Button, Edit and ScrollBar (ListBox: listbox.cpp).
#include <algorithm>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <strings.h>
#include <unordered_map>

#include "platform/window/control_state.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/listbox.h"

namespace {

// ---- per-control state --------------------------------------------------------------------------
using rv::window::detail::ControlState;
using rv::window::detail::DropControlState;

// Each control procedure checks this result for null first and then passes the message to
// DefWindowProc untouched, so a window without a state block still behaves as a plain window.
template <typename T>
T* StateOf(HWND hwnd) {
  return rv::window::detail::ControlStateOf<T>(hwnd);
}

void DropState(HWND hwnd) { DropControlState(hwnd); }

// Read afresh on each call, so a style changed through SetWindowLong (BM_SETSTYLE, EM_SETREADONLY)
// takes effect from the next message on.
DWORD StyleOf(HWND hwnd) { return static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)); }

// Sends WM_COMMAND to the parent synchronously, with the control ID in the low word, the
// notification code in the high word and the control itself as lParam. A control without a parent
// sends nothing.
void Notify(HWND hwnd, WORD code) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  SendMessage(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(hwnd)), code),
              reinterpret_cast<LPARAM>(hwnd));
}

// Messages every control answers the same way; true when handled.
bool Common(HWND hwnd, ControlState* st, UINT msg, WPARAM wParam, LRESULT* result) {
  // Every control procedure calls this before its own switch, so none of them sees these three
  // messages itself.
  switch (msg) {
    case WM_SETFONT:
      st->font = reinterpret_cast<HFONT>(wParam);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = reinterpret_cast<LRESULT>(st->font);
      return true;
    // Removes the control's entry from the shared state map (DropControlState below). The message
    // is answered here and never reaches DefWindowProc.
    case WM_NCDESTROY:
      DropState(hwnd);
      *result = 0;
      return true;
  }
  return false;
}

// ---- Static ---------------------------------------------------------------------------------------

struct StaticState : ControlState {
  // Stays null when the creation name named no picture. imageType says which of IMAGE_BITMAP,
  // IMAGE_ICON or IMAGE_CURSOR the handle is.
  HANDLE image = nullptr;
  UINT imageType = IMAGE_BITMAP;
};

LRESULT StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* st = StateOf<StaticState>(hwnd);
  LRESULT r = 0;
  if (!st) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (Common(hwnd, st, msg, wParam, &r)) return r;
  const DWORD type = StyleOf(hwnd) & SS_TYPEMASK;
  switch (msg) {
    case WM_NCCREATE: {
      // A picture static's name is the resource of its picture, not a caption.
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      if (cs && (type == SS_ICON || type == SS_BITMAP)) {
        LPCSTR name = cs->lpszName;
        // A name such as "#101" becomes the integer resource 101. Text after '#' that is not a
        // number gives atoi's 0.
        if (name && !IS_INTRESOURCE(name) && name[0] == '#')
          name = MAKEINTRESOURCE(static_cast<WORD>(std::atoi(name + 1)));
        // An empty string name loads nothing, and the image stays null.
        if (name && (IS_INTRESOURCE(name) || *name)) {
          HINSTANCE inst = cs->hInstance;
          if (type == SS_ICON) {
            st->image = LoadIcon(inst, name);
            st->imageType = IMAGE_ICON;
          } else {
            st->image = LoadBitmap(inst, name);
            st->imageType = IMAGE_BITMAP;
          }
        }
        // The picture name must not become window text. DefWindowProc gets a copy with a null
        // name, and the caller's CREATESTRUCT is left unchanged.
        CREATESTRUCTA copy = *cs;
        copy.lpszName = nullptr;
        return DefWindowProc(hwnd, msg, wParam, reinterpret_cast<LPARAM>(&copy));
      }
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case STM_SETIMAGE:
    case STM_SETICON: {
      // STM_SETICON always sets an icon, with the handle in wParam. STM_SETIMAGE takes the type in
      // wParam and the handle in lParam.
      const UINT kind = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
      // IMAGE_BITMAP, IMAGE_ICON and IMAGE_CURSOR are 0, 1 and 2. Any larger type is refused with
      // 0, and the stored image is left as it was.
      if (kind > IMAGE_CURSOR) return 0;
      // The previous handle is returned only when it is of the same kind, or when an icon replaces
      // a cursor. For example, after a bitmap, STM_SETICON returns 0 even though the bitmap is
      // replaced.
      HANDLE old = st->imageType == kind || (kind == IMAGE_ICON && st->imageType == IMAGE_CURSOR) ? st->image : nullptr;
      st->image = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      st->imageType = kind;
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETIMAGE:
      // STM_GETIMAGE needs an exact type match. STM_GETICON also accepts a stored cursor.
      return static_cast<UINT>(wParam) == st->imageType ? reinterpret_cast<LRESULT>(st->image) : 0;
    case STM_GETICON:
      return st->imageType == IMAGE_ICON || st->imageType == IMAGE_CURSOR ? reinterpret_cast<LRESULT>(st->image) : 0;
    case WM_LBUTTONDOWN:
      // Click, double-click and enable notifications are sent only with SS_NOTIFY. Double-clicks
      // arrive because the class is registered with CS_DBLCLKS.
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (StyleOf(hwnd) & SS_NOTIFY) Notify(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- Button ---------------------------------------------------------------------------------------

struct ButtonState : ControlState {
  // check holds 0, 1 or 2 (unchecked, checked, indeterminate). pushed is set by a mouse press and
  // consumed by the release. focused mirrors the focus messages for BM_GETSTATE.
  WPARAM check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  HANDLE image = nullptr;
};

// Only these six types keep a check state. Push buttons and group boxes answer 0 to BM_GETCHECK
// and ignore BM_SETCHECK.
bool IsCheckType(DWORD type) {
  return type == BS_CHECKBOX || type == BS_AUTOCHECKBOX || type == BS_3STATE || type == BS_AUTO3STATE ||
         type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

// An auto radio button checks itself and clears the other auto radio buttons of its group
// (the siblings from the nearest WS_GROUP at or before it up to the next WS_GROUP).
void CheckRadioGroup(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  if (!parent) return;
  std::vector<HWND> siblings;
  // Collects the parent's children in z-order, which is the order the group is scanned in.
  for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) siblings.push_back(c);
  auto self = std::find(siblings.begin(), siblings.end(), hwnd);
  if (self == siblings.end()) return;
  auto first = self;
  while (first != siblings.begin() && !(StyleOf(*first) & WS_GROUP)) --first;
  for (auto it = first; it != siblings.end(); ++it) {
    if (it != first && (StyleOf(*it) & WS_GROUP)) break;
    char cls[16] = {};
    GetClassName(*it, cls, sizeof cls);
    // Only buttons of the auto radio type are touched. Plain radio buttons and other classes in
    // the group keep their state.
    if (strcasecmp(cls, "Button") != 0 || (StyleOf(*it) & BS_TYPEMASK) != BS_AUTORADIOBUTTON) continue;
    // BM_SETCHECK goes through SendMessage, so each button's own procedure stores its new state.
    SendMessage(*it, BM_SETCHECK, *it == hwnd ? BST_CHECKED : BST_UNCHECKED, 0);
  }
}

// Toggles the auto types and then sends BN_CLICKED. Plain check boxes, radio buttons and push
// buttons only notify, leaving the state to the parent.
void ButtonClicked(HWND hwnd, ButtonState* st) {
  const DWORD type = StyleOf(hwnd) & BS_TYPEMASK;
  switch (type) {
    case BS_AUTOCHECKBOX:
      st->check = st->check == BST_UNCHECKED ? BST_CHECKED : BST_UNCHECKED;
      break;
    case BS_AUTO3STATE:
      // Cycles 0 → 1 → 2 → 0: unchecked, checked, indeterminate, unchecked.
      st->check = (st->check + 1) % 3;
      break;
    case BS_AUTORADIOBUTTON:
      CheckRadioGroup(hwnd);
      break;
    case BS_GROUPBOX:
      return;  // a frame, not a button
  }
  Notify(hwnd, BN_CLICKED);
}

LRESULT ButtonProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* st = StateOf<ButtonState>(hwnd);
  LRESULT r = 0;
  if (!st) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (Common(hwnd, st, msg, wParam, &r)) return r;
  const DWORD style = StyleOf(hwnd);
  const DWORD type = style & BS_TYPEMASK;
  switch (msg) {
    case BM_GETCHECK:
      return IsCheckType(type) ? static_cast<LRESULT>(st->check) : 0;
    case BM_SETCHECK:
      if (IsCheckType(type)) {
        const bool threeState = type == BS_3STATE || type == BS_AUTO3STATE;
        // BST_INDETERMINATE on a two-state button is stored as checked. Other values are capped at
        // 2.
        st->check = wParam == BST_INDETERMINATE && !threeState ? BST_CHECKED : std::min<WPARAM>(wParam, 2);
      }
      return 0;
    case BM_GETSTATE:
      // Combines the check value with the BST_PUSHED and BST_FOCUS flags. Non-check buttons
      // contribute 0 for the check part.
      return static_cast<LRESULT>(IsCheckType(type) ? st->check : 0) | (st->pushed ? BST_PUSHED : 0) |
             (st->focused ? BST_FOCUS : 0);
    case BM_SETSTATE:
      st->pushed = wParam != 0;
      return 0;
    case BM_SETSTYLE:
      // Replaces only the low 16 button-style bits and keeps the high window-style bits such as
      // WS_VISIBLE. The redraw flag in lParam is not used.
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>((style & ~0xFFFFu) | (static_cast<DWORD>(wParam) & 0xFFFF)));
      return 0;
    case BM_SETIMAGE: {
      HANDLE old = st->image;
      st->image = reinterpret_cast<HANDLE>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case BM_GETIMAGE:
      return reinterpret_cast<LRESULT>(st->image);
    // A disabled button ignores BM_CLICK. Otherwise a press and release pair is sent, so the click
    // takes the same pushed → ButtonClicked path as the mouse.
    case BM_CLICK:
      if (!IsWindowEnabled(hwnd)) return 0;
      SendMessage(hwnd, WM_LBUTTONDOWN, 0x0001 /* MK_LBUTTON */, 0);
      SendMessage(hwnd, WM_LBUTTONUP, 0, 0);
      return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      // A group box never becomes pushed, so the following release does nothing.
      if (type != BS_GROUPBOX) st->pushed = true;
      return 0;
    case WM_LBUTTONUP:
      // A release counts as a click only after a press on this control (or BM_SETSTATE) set
      // pushed. Clearing pushed first means one press gives at most one click.
      if (st->pushed) {
        st->pushed = false;
        ButtonClicked(hwnd, st);
      }
      return 0;
    case WM_KEYUP:
      // Releasing the space bar clicks directly, without the pushed step. Disabled buttons and
      // group boxes are excluded.
      if (wParam == 0x20 /* VK_SPACE */ && type != BS_GROUPBOX && IsWindowEnabled(hwnd)) ButtonClicked(hwnd, st);
      return 0;
    case WM_SETFOCUS:
      st->focused = true;
      if (style & BS_NOTIFY) Notify(hwnd, BN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      st->focused = false;
      if (style & BS_NOTIFY) Notify(hwnd, BN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE:
      switch (type) {
        // The dialog manager tells default from ordinary push buttons by these DLGC flags. Group
        // boxes report themselves as static.
        case BS_DEFPUSHBUTTON: return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        case BS_PUSHBUTTON: return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        case BS_RADIOBUTTON:
        case BS_AUTORADIOBUTTON: return DLGC_BUTTON | DLGC_RADIOBUTTON;
        case BS_GROUPBOX: return DLGC_STATIC;
        default: return DLGC_BUTTON;
      }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- Edit -----------------------------------------------------------------------------------------

struct EditState : ControlState {
  // The text kept here is what the control answers from. SyncText copies it into the default
  // window text. anchor and caret are byte offsets into text and may be in either order.
  std::string text;
  std::size_t anchor = 0;  // selection: from anchor to caret
  std::size_t caret = 0;
  // The default limit is 0x7FFF bytes. EM_SETLIMITTEXT changes it, and ReplaceSelection enforces
  // it.
  std::size_t limit = 0x7FFF;
  int firstLine = 0;  // first visible line (multi-line)
  bool modified = false;
};

// Only "\r\n" breaks a line; a lone '\r' or '\n' does not. "ab\r\ncd" gives {0, 4}. The result
// always has at least the entry 0, even for empty text.
std::vector<std::size_t> LineStarts(const std::string& text) {
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i + 1 < text.size(); ++i)
    if (text[i] == '\r' && text[i + 1] == '\n') starts.push_back(i + 2);
  return starts;
}

// Counts up to the next "\r\n" or the end of the text. In "ab\r\ncd", the line starting at 4 has
// length 2.
std::size_t LineLength(const std::string& text, std::size_t start) {
  std::size_t end = text.find("\r\n", start);
  return (end == std::string::npos ? text.size() : end) - start;
}

int LineOf(const std::vector<std::size_t>& starts, std::size_t ch) {
  auto it = std::upper_bound(starts.begin(), starts.end(), ch);
  return static_cast<int>(it - starts.begin()) - 1;
}

// Lines that fit the control: its client height over the line height of its font.
int VisibleLines(HWND hwnd, const EditState* st) {
  RECT rc{};
  GetClientRect(hwnd, &rc);
  LOGFONTA f = rv::gdi::FontOf(st->font).value_or(LOGFONTA{});
  // A negative lfHeight is the character height, and 2 is added for spacing. A positive height is
  // used as it is. Zero or no font gives 13. With -12 and a client height of 100, a line is 14 and
  // 7 lines fit.
  const int height = std::max<LONG>(1, f.lfHeight < 0 ? -f.lfHeight + 2 : f.lfHeight > 0 ? f.lfHeight : 13);
  return std::max(1, static_cast<int>(rc.bottom - rc.top) / height);
}

void SyncText(HWND hwnd, const EditState* st) {
  // Calls DefWindowProc directly rather than SendMessage. Going through EditProc's WM_SETTEXT
  // would reset the selection, scroll and modified flag.
  DefWindowProc(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(st->text.c_str()));
}

// Used after every edit that changed the text. It marks the text modified, syncs the window text,
// then sends EN_UPDATE before EN_CHANGE.
void EditChanged(HWND hwnd, EditState* st) {
  st->modified = true;
  SyncText(hwnd, st);
  Notify(hwnd, EN_UPDATE);
  Notify(hwnd, EN_CHANGE);
}

// Replaces the selection by `insert` within the limit; false when nothing could change.
bool ReplaceSelection(HWND hwnd, EditState* st, std::string insert) {
  const std::size_t from = std::min(st->anchor, st->caret), to = std::max(st->anchor, st->caret);
  // room is the limit minus what remains after the selection is removed, or 0 if that already
  // reaches the limit. With limit 10, text 8 and selection 2, room is 4: inserting "abcdef" keeps
  // "abcd" and sends EN_MAXTEXT.
  const std::size_t room = st->limit > st->text.size() - (to - from) ? st->limit - (st->text.size() - (to - from)) : 0;
  bool cut = false;
  if (insert.size() > room) {
    insert.resize(room);
    cut = true;
  }
  st->text.replace(from, to - from, insert);
  // The selection collapses to just after the inserted text.
  st->caret = st->anchor = from + insert.size();
  if (cut) Notify(hwnd, EN_MAXTEXT);
  // Returns false only when nothing was removed and nothing inserted, for example backspace at
  // offset 0. EN_MAXTEXT can still be sent in that case.
  return !(insert.empty() && from == to);
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* st = StateOf<EditState>(hwnd);
  LRESULT r = 0;
  if (!st) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (Common(hwnd, st, msg, wParam, &r)) return r;
  const DWORD style = StyleOf(hwnd);
  const bool multi = style & ES_MULTILINE;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      // The creation name becomes the initial text. Integer resource names are ignored.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) st->text = cs->lpszName;
      return DefWindowProc(hwnd, msg, wParam, lParam);
    }
    case WM_SETTEXT:
      // A null lParam clears the text. Setting text resets the selection and scroll, and clears
      // the modified flag.
      st->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
      st->anchor = st->caret = 0;
      st->firstLine = 0;
      st->modified = false;
      SyncText(hwnd, st);
      // Only single-line controls notify on WM_SETTEXT.
      if (!multi) {
        Notify(hwnd, EN_UPDATE);
        Notify(hwnd, EN_CHANGE);
      }
      return TRUE;
    case WM_GETTEXT: {
      if (wParam == 0 || !lParam) return 0;
      // wParam counts the terminating zero. With wParam 4 and text "hello", "hel" is copied and 3
      // is returned. The return value never counts the zero.
      const std::size_t n = std::min<std::size_t>(st->text.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), st->text.data(), n);
      reinterpret_cast<char*>(lParam)[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(st->text.size());
    case EM_SETSEL: {
      const auto len = static_cast<long long>(st->text.size());
      // Both values are read as signed ints. Start -1 only collapses the selection onto the caret.
      const long long start = static_cast<int>(wParam), end = static_cast<int>(lParam);
      if (start == -1) {
        st->anchor = st->caret;  // removes the selection, the caret stays
        return 0;
      }
      st->anchor = static_cast<std::size_t>(std::clamp(start, 0LL, len));
      // A negative end selects up to the end of the text. With length 5, (2, -1) gives anchor 2
      // and caret 5. anchor takes start and caret takes end, so a reversed range keeps its
      // direction.
      st->caret = static_cast<std::size_t>(end < 0 ? len : std::clamp(end, 0LL, len));
      return 0;
    }
    case EM_GETSEL: {
      const DWORD from = static_cast<DWORD>(std::min(st->anchor, st->caret));
      const DWORD to = static_cast<DWORD>(std::max(st->anchor, st->caret));
      if (wParam) *reinterpret_cast<DWORD*>(wParam) = from;
      if (lParam) *reinterpret_cast<DWORD*>(lParam) = to;
      // The packed form carries 16 bits per offset, so -1 is returned when either offset exceeds
      // 0xFFFF. The pointers still receive the full values.
      return (from > 0xFFFF || to > 0xFFFF) ? -1 : static_cast<LRESULT>(MAKELONG(static_cast<WORD>(from), static_cast<WORD>(to)));
    }
    case EM_REPLACESEL:
      // A null lParam inserts nothing, which just deletes the selection.
      if (ReplaceSelection(hwnd, st, lParam ? reinterpret_cast<LPCSTR>(lParam) : "")) EditChanged(hwnd, st);
      return 0;
    case EM_GETLINECOUNT:
      return multi ? static_cast<LRESULT>(LineStarts(st->text).size()) : 1;
    case EM_LINEINDEX: {
      auto starts = LineStarts(st->text);
      int line = static_cast<int>(wParam);
      // Line -1 means the caret's line. A line past the last one gives -1.
      if (line == -1) line = LineOf(starts, st->caret);
      if (line < 0 || static_cast<std::size_t>(line) >= starts.size()) return -1;
      return static_cast<LRESULT>(starts[static_cast<std::size_t>(line)]);
    }
    case EM_LINEFROMCHAR: {
      auto starts = LineStarts(st->text);
      const int ch = static_cast<int>(wParam);
      // A negative ch means the line of the selection start. A ch past the end is clamped to the
      // text length.
      const std::size_t at = ch < 0 ? std::min(st->anchor, st->caret) : std::min<std::size_t>(static_cast<std::size_t>(ch), st->text.size());
      return LineOf(starts, at);
    }
    case EM_LINELENGTH: {
      auto starts = LineStarts(st->text);
      const int ch = static_cast<int>(wParam);
      // A negative ch gives 0. Otherwise the length of the line containing the clamped offset is
      // returned, without its "\r\n".
      if (ch < 0) return 0;
      const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(ch), st->text.size());
      return static_cast<LRESULT>(LineLength(st->text, starts[static_cast<std::size_t>(LineOf(starts, at))]));
    }
    case EM_GETLINE: {
      auto starts = LineStarts(st->text);
      const std::size_t line = multi ? static_cast<std::size_t>(wParam) : 0;
      if (!lParam || line >= starts.size()) return 0;
      WORD room = 0;
      // The caller's first WORD holds the buffer size. The copied line overwrites it, no
      // terminating zero is written, and the count is returned.
      std::memcpy(&room, reinterpret_cast<void*>(lParam), sizeof room);  // the buffer's size, in its first word
      const std::size_t n = std::min<std::size_t>(LineLength(st->text, starts[line]), room);
      std::memcpy(reinterpret_cast<char*>(lParam), st->text.data() + starts[line], n);
      return static_cast<LRESULT>(n);
    }
    case EM_LINESCROLL: {
      if (!multi) return FALSE;
      const int lines = static_cast<int>(LineStarts(st->text).size());
      // Only lParam, the vertical count, is used. The first line is clamped to 0 .. line count -
      // 1.
      st->firstLine = std::clamp(st->firstLine + static_cast<int>(lParam), 0, lines - 1);
      return TRUE;
    }
    case EM_SCROLL: {
      if (!multi) return FALSE;
      const int lines = static_cast<int>(LineStarts(st->text).size());
      const int page = VisibleLines(hwnd, st);
      int delta = 0;
      switch (LOWORD(wParam)) {
        case SB_LINEDOWN: delta = 1; break;
        case SB_LINEUP: delta = -1; break;
        case SB_PAGEDOWN: delta = page; break;
        case SB_PAGEUP: delta = -page; break;
        default: return FALSE;
      }
      const int before = st->firstLine;
      st->firstLine = std::clamp(st->firstLine + delta, 0, lines - 1);
      return MAKELONG(static_cast<WORD>(st->firstLine - before), 1);
    }
    case EM_SCROLLCARET: {
      if (!multi) return TRUE;
      const int line = LineOf(LineStarts(st->text), st->caret);
      const int page = VisibleLines(hwnd, st);
      if (line < st->firstLine) st->firstLine = line;
      if (line >= st->firstLine + page) st->firstLine = line - page + 1;
      return TRUE;
    }
    case EM_GETFIRSTVISIBLELINE:
      return multi ? st->firstLine : 0;
    case EM_SETREADONLY:
      // WM_CHAR, WM_KEYDOWN, WM_CLEAR and WM_CUT check this style bit before editing.
      SetWindowLong(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      return TRUE;
    case EM_SETLIMITTEXT:
      // Zero restores a default: 0xFFFFFFFF for multi-line and 0x7FFFFFFE for single-line.
      st->limit = wParam ? static_cast<std::size_t>(wParam) : (multi ? 0xFFFFFFFFu : 0x7FFFFFFEu);
      return 0;
    case EM_GETLIMITTEXT:
      return static_cast<LRESULT>(st->limit);
    case EM_GETMODIFY:
      return st->modified ? TRUE : FALSE;
    case EM_SETMODIFY:
      st->modified = wParam != 0;
      return 0;
    case EM_CANUNDO:
      // No undo history is kept.
      return FALSE;
    case WM_CLEAR:
    case WM_CUT:
      // WM_CUT removes the selection just like WM_CLEAR; nothing is placed on a clipboard here.
      if (!(style & ES_READONLY) && ReplaceSelection(hwnd, st, "")) EditChanged(hwnd, st);
      return 0;
    case WM_CHAR: {
      if (style & ES_READONLY) return 0;
      const char c = static_cast<char>(wParam);
      if (c == '\b') {
        // Without a selection, backspace first selects the previous character, or both bytes when
        // they are "\r\n", so a line break is removed whole. An existing selection is deleted
        // instead.
        if (st->anchor == st->caret && st->caret > 0) {
          const bool pair = st->caret >= 2 && st->text.compare(st->caret - 2, 2, "\r\n") == 0;
          st->anchor = st->caret - (pair ? 2 : 1);
        }
        if (ReplaceSelection(hwnd, st, "")) EditChanged(hwnd, st);
        return 0;
      }
      if (c == '\r') {
        // Enter inserts "\r\n" only in multi-line controls with ES_WANTRETURN; elsewhere it is
        // dropped.
        if (multi && (style & ES_WANTRETURN) && ReplaceSelection(hwnd, st, "\r\n")) EditChanged(hwnd, st);
        return 0;
      }
      // Remaining control characters are dropped. ES_NUMBER lets only the digits '0' to '9'
      // through.
      if (static_cast<unsigned char>(c) < 0x20) return 0;
      if ((style & ES_NUMBER) && (c < '0' || c > '9')) return 0;
      char typed = c;
      if (style & ES_UPPERCASE) typed = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // With both case styles set, the lowercase conversion runs last and wins.
      if (style & ES_LOWERCASE) typed = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (ReplaceSelection(hwnd, st, std::string(1, typed))) EditChanged(hwnd, st);
      return 0;
    }
    case WM_KEYDOWN:
      if (wParam == 0x2E /* VK_DELETE */ && !(style & ES_READONLY)) {
        // Delete extends the caret forward by one byte, or by two over "\r\n". compare clamps its
        // count, so checking two bytes at the last character is in range.
        if (st->anchor == st->caret && st->caret < st->text.size()) {
          const bool pair = st->text.compare(st->caret, 2, "\r\n") == 0;
          st->caret += pair ? 2 : 1;
        }
        if (ReplaceSelection(hwnd, st, "")) EditChanged(hwnd, st);
      }
      return 0;
    case WM_SETFOCUS:
      Notify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      Notify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_GETDLGCODE: {
      LRESULT code = DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
      // All keys are requested only when the control takes Enter itself.
      if (multi && (style & ES_WANTRETURN)) code |= DLGC_WANTALLKEYS;
      return code;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// ---- scroll bars ----------------------------------------------------------------------------------

struct ScrollData {
  // min..max is the range and page is the thumb's size. pos is the settled position, and track is
  // the dragged position while tracking is set.
  int min = 0;
  int max = 0;
  UINT page = 0;
  int pos = 0;
  int track = 0;
  bool tracking = false;
};

// The highest position the thumb can reach.
int MaxPos(const ScrollData& d) {
  // The last page must fit, so the top is max - (page - 1), but never below min. With 0..99 and
  // page 10, it is 90. Page 0 gives max. The long long avoids overflow at int extremes.
  const long long top = static_cast<long long>(d.max) - std::max<long long>(static_cast<long long>(d.page) - 1, 0);
  return static_cast<int>(std::max<long long>(top, d.min));
}

int ClampPos(const ScrollData& d, int pos) { return std::clamp(pos, d.min, MaxPos(d)); }

// SetScrollInfo's rules: the page is at most the range's size, the position lies within
// min .. max - page + 1. A range whose max lies below its min is taken as empty (min .. min).
void Apply(ScrollData& d, const SCROLLINFO& si) {
  if (si.fMask & SIF_RANGE) {
    d.min = si.nMin;
    // A max below min is raised to min.
    d.max = std::max(si.nMax, si.nMin);
  }
  if (si.fMask & SIF_PAGE) d.page = si.nPage;
  const long long size = static_cast<long long>(d.max) - d.min + 1;
  // Caps the page at the range size. With range 0..9 (size 10), a page of 20 becomes 10.
  if (static_cast<long long>(d.page) > size) d.page = static_cast<UINT>(size);
  if (si.fMask & SIF_POS) d.pos = si.nPos;
  // The position is clamped again even without SIF_POS, because a new range or page may lower the
  // highest position.
  d.pos = ClampPos(d, d.pos);
}

bool Fill(const ScrollData& d, SCROLLINFO* si) {
  // Accepts the full structure or one without the trailing nTrackPos. nTrackPos is written only
  // for the full size, and it reports pos when no drag is under way. Returns true when any SIF
  // flag was asked for.
  if (!si || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - sizeof(int))) return false;
  if (si->fMask & SIF_RANGE) {
    si->nMin = d.min;
    si->nMax = d.max;
  }
  if (si->fMask & SIF_PAGE) si->nPage = d.page;
  if (si->fMask & SIF_POS) si->nPos = d.pos;
  if ((si->fMask & SIF_TRACKPOS) && si->cbSize == sizeof(SCROLLINFO)) si->nTrackPos = d.tracking ? d.track : d.pos;
  return (si->fMask & SIF_ALL) != 0;
}

struct ScrollBarState : ControlState {
  ScrollData data;
};

// Tells a scroll bar, on its own thread, that its thumb is dragged (wParam 1, lParam the
// place) or let go (wParam 0). Registered, so that it reaches bars of other processes too.
UINT TrackMessage() {
  // Registered once, on the first call, by the function-local static.
  static const UINT id = RegisterWindowMessage("RingvaleScrollBarTrack");
  return id;
}

LRESULT ScrollBarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* st = StateOf<ScrollBarState>(hwnd);
  LRESULT r = 0;
  if (!st) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (Common(hwnd, st, msg, wParam, &r)) return r;
  ScrollData& d = st->data;
  // The check against 0 keeps a failed registration from claiming message 0.
  if (msg == TrackMessage() && msg != 0) {
    d.tracking = wParam != 0;
    // The tracked position is clamped to the range, and pos itself is left unchanged.
    d.track = ClampPos(d, static_cast<int>(lParam));
    return TRUE;
  }
  switch (msg) {
    case SBM_SETSCROLLINFO: {
      auto* si = reinterpret_cast<const SCROLLINFO*>(lParam);
      // A bad structure changes nothing, and the current position is returned. The redraw flag in
      // wParam is not used.
      if (!si || (si->cbSize != sizeof(SCROLLINFO) && si->cbSize != sizeof(SCROLLINFO) - sizeof(int))) return d.pos;
      Apply(d, *si);
      return d.pos;
    }
    case SBM_GETSCROLLINFO:
      return Fill(d, reinterpret_cast<SCROLLINFO*>(lParam)) ? TRUE : FALSE;
    case SBM_SETPOS: {
      const int old = d.pos;
      d.pos = ClampPos(d, static_cast<int>(wParam));
      return old;
    }
    case SBM_GETPOS:
      return d.pos;
    case SBM_SETRANGE:
    case SBM_SETRANGEREDRAW: {
      const int old = d.pos;
      // Builds a SCROLLINFO with only SIF_RANGE, so Apply also re-clamps page and position.
      // Returns the position from before.
      SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, 0};
      Apply(d, si);
      return old;
    }
    case SBM_GETRANGE:
      if (wParam) *reinterpret_cast<int*>(wParam) = d.min;
      if (lParam) *reinterpret_cast<int*>(lParam) = d.max;
      return 0;
    case SBM_ENABLE_ARROWS:
      // Reports success without storing anything.
      return TRUE;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

// Scroll data of windows' own bars (SB_HORZ / SB_VERT), 0 .. 100 until set.
struct WindowBars {
  std::mutex lock;
  // Keyed by window and bar (SB_HORZ or SB_VERT).
  std::map<std::pair<HWND, int>, ScrollData> bars;
};
WindowBars& WB() {
  alignas(WindowBars) static unsigned char storage[sizeof(WindowBars)];
  // Built with placement new in static storage and never destroyed, so calls during program exit
  // still find it.
  static WindowBars* w = new (storage) WindowBars();
  return *w;
}

template <typename F>
auto WithWindowBar(HWND hwnd, int bar, F f) {
  WindowBars& w = WB();
  std::lock_guard<std::mutex> lock(w.lock);
  auto [it, added] = w.bars.try_emplace({hwnd, bar});
  // A new entry starts with range 0..100. min, page and pos keep their zero defaults.
  if (added) it->second.max = 100;
  // f runs while the lock is held, so each read-modify-write of a bar is one step for other
  // threads.
  return f(it->second);
}

bool IsScrollBarControl(HWND hwnd) {
  char cls[16] = {};
  // A class name that cannot be read counts as not a scroll bar.
  return GetClassName(hwnd, cls, sizeof cls) > 0 && strcasecmp(cls, "ScrollBar") == 0;
}

}  // namespace

// ---- scroll-bar API -------------------------------------------------------------------------------

int SetScrollInfo(HWND hwnd, int bar, LPCSCROLLINFO info, BOOL redraw) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // A control bar is handled by its own SBM_SETSCROLLINFO. Other bars live in the shared map, and
  // the result is the position after clamping.
  if (bar == SB_CTL) return static_cast<int>(SendMessage(hwnd, SBM_SETSCROLLINFO, static_cast<WPARAM>(redraw), reinterpret_cast<LPARAM>(info)));
  if ((bar != SB_HORZ && bar != SB_VERT) || !info ||
      (info->cbSize != sizeof(SCROLLINFO) && info->cbSize != sizeof(SCROLLINFO) - sizeof(int))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return WithWindowBar(hwnd, bar, [&](ScrollData& d) {
    Apply(d, *info);
    return d.pos;
  });
}

BOOL GetScrollInfo(HWND hwnd, int bar, LPSCROLLINFO info) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (bar == SB_CTL) return static_cast<BOOL>(SendMessage(hwnd, SBM_GETSCROLLINFO, 0, reinterpret_cast<LPARAM>(info)));
  if (bar != SB_HORZ && bar != SB_VERT) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Fill refuses a null or wrongly sized structure, which sets ERROR_INVALID_PARAMETER.
  bool ok = WithWindowBar(hwnd, bar, [&](ScrollData& d) { return Fill(d, info); });
  if (!ok) SetLastError(ERROR_INVALID_PARAMETER);
  return ok ? TRUE : FALSE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  // The current position is read first, to be returned. If it cannot be read, 0 is returned and
  // nothing is set.
  if (!GetScrollInfo(hwnd, bar, &si)) return 0;
  const int old = si.nPos;
  si.nPos = pos;
  si.fMask = SIF_POS;
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, 0, 0};
  return GetScrollInfo(hwnd, bar, &si) ? si.nPos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int min, int max, BOOL redraw) {
  // A span wider than INT_MAX is refused. (-1, INT_MAX) spans INT_MAX + 1 and fails.
  if (static_cast<long long>(max) - min > INT_MAX) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, min, max, 0, 0, 0};
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // TRUE is returned whatever SetScrollInfo returns.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* min, int* max) {
  SCROLLINFO si{sizeof(SCROLLINFO), SIF_RANGE, 0, 0, 0, 0, 0};
  if (!GetScrollInfo(hwnd, bar, &si)) return FALSE;
  if (min) *min = si.nMin;
  if (max) *max = si.nMax;
  return TRUE;
}

namespace rv::controls {

bool Click(HWND button) {
  if (!IsWindow(button)) return false;
  // BM_CLICK runs ButtonProc's press and release path, including its disabled check.
  SendMessage(button, BM_CLICK, 0, 0);
  return true;
}

bool Scroll(HWND bar, WORD code, int pos) {
  // Only scroll-bar controls with a parent and a code up to SB_ENDSCROLL are accepted.
  if (!IsWindow(bar) || !IsScrollBarControl(bar) || code > SB_ENDSCROLL) return false;
  HWND parent = GetParent(bar);
  if (!parent) return false;
  const UINT msg = (StyleOf(bar) & SBS_VERT) ? WM_VSCROLL : WM_HSCROLL;
  if (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) {
    // The thumb only reaches positions of the range; the bar tracks it while it is dragged.
    SCROLLINFO si{sizeof(SCROLLINFO), SIF_ALL, 0, 0, 0, 0, 0};
    GetScrollInfo(bar, SB_CTL, &si);
    ScrollData d{si.nMin, si.nMax, si.nPage, si.nPos, 0, false};
    // Clamps the thumb to reachable positions using the bar's current info. The bar's tracking
    // state is updated before the parent hears of it, so a SIF_TRACKPOS query from the parent's
    // handler sees the new value.
    pos = ClampPos(d, pos);
    SendMessage(bar, TrackMessage(), code == SB_THUMBTRACK ? 1 : 0, pos);
  }
  // The position travels in the high word only for the two thumb codes, cut to 16 bits.
  const WORD hi = (code == SB_THUMBTRACK || code == SB_THUMBPOSITION) ? static_cast<WORD>(pos) : 0;
  SendMessage(parent, msg, MAKEWPARAM(code, hi), reinterpret_cast<LPARAM>(bar));
  // Every code except SB_THUMBTRACK and SB_ENDSCROLL is followed by SB_ENDSCROLL, as after a
  // finished gesture.
  if (code != SB_THUMBTRACK && code != SB_ENDSCROLL)
    SendMessage(parent, msg, MAKEWPARAM(SB_ENDSCROLL, 0), reinterpret_cast<LPARAM>(bar));
  return true;
}

// The parent receives SB_THUMBTRACK, SB_THUMBPOSITION and then SB_ENDSCROLL. The second call is
// made only if the first succeeds.
bool DragThumb(HWND bar, int pos) { return Scroll(bar, SB_THUMBTRACK, pos) && Scroll(bar, SB_THUMBPOSITION, pos); }

void RegisterClasses() {
  static std::once_flag once;
  // call_once registers the classes once per process, even when several threads call at the same
  // time.
  std::call_once(once, [] {
    struct Class {
      const char* name;
      WNDPROC proc;
      int extra;
    };
    const Class classes[] = {
        {"Static", StaticProc, 0},
        {"Button", ButtonProc, 0},
        {"Edit", EditProc, 0},
        {"ScrollBar", ScrollBarProc, 0},
        {"ListBox", detail::ListBoxProc, 0},
        {"#32770", DefDlgProc, DLGWINDOWEXTRA},
    };
    for (const Class& c : classes) {
      WNDCLASSEXA wc{};
      wc.cbSize = sizeof wc;
      // CS_DBLCLKS lets the Static and Button procedures receive WM_LBUTTONDBLCLK.
      wc.style = CS_GLOBALCLASS | CS_DBLCLKS;
      wc.lpfnWndProc = c.proc;
      wc.cbWndExtra = c.extra;
      wc.lpszClassName = c.name;
      RegisterClassEx(&wc);
    }
  });
}

}  // namespace rv::controls

namespace rv::window::detail {

ControlStates& TheControlStates() {
  // Never destroyed: controls of other threads may still go away while the program exits.
  alignas(ControlStates) static unsigned char storage[sizeof(ControlStates)];
  // Placement new into static storage, so no destructor is registered for exit.
  static ControlStates* s = new (storage) ControlStates();
  return *s;
}

void DropControlState(HWND hwnd) {
  // Declared before the lock_guard, so it is destroyed after the guard and the state's destructor
  // runs without the map's mutex held.
  std::unique_ptr<ControlState> gone;  // destroyed after the lock is released
  ControlStates& s = TheControlStates();
  std::lock_guard<std::mutex> lock(s.lock);
  auto it = s.map.find(hwnd);
  // A window without an entry, or one already dropped, leaves nothing to do.
  if (it == s.map.end()) return;
  gone = std::move(it->second);
  s.map.erase(it);
}

}  // namespace rv::window::detail
