// Automation: operating the windows of every process of the session from outside, as a person
// would. winctl is a thin command line over this library; system tests call it directly.
//
// Everything here is bounded: reads are answered by the target's session thread, actions are
// posted (a click whose handler opens a modal box must not stall the caller), and the few
// sends wait at most `timeoutMs`. Functions return false and fill `error` with one line when
// they cannot do what was asked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::automation {

constexpr DWORD kDefaultTimeoutMs = 5000;

struct WindowInfo {
  HWND hwnd = nullptr;
  DWORD pid = 0;
  bool visible = false;
  std::string className;
  std::string title;
};
// The session's top-level windows (this process's own too), topmost and most recent first.
std::vector<WindowInfo> ListWindows();

// The text and state of a window (id < 0) or of its control `id`.
struct ControlState {
  HWND hwnd = nullptr;
  std::string className;
  std::string text;
  DWORD style = 0;
  bool enabled = false;
  bool visible = false;
  int check = -1;      // BM_GETCHECK for buttons, -1 for other classes
  int scrollPos = -1;  // SBM_GETPOS for scroll bars, -1 for other classes
  // List boxes: their items, top to bottom, and the selected one (-1: none, or not a list box).
  std::vector<std::string> items;
  int selection = -1;
};
bool ReadControl(HWND window, int id, ControlState* state, std::string* error);

// The control `id` of `window` (id < 0: the window itself); null with `error` set.
HWND Target(HWND window, int id, std::string* error);

// Posts BM_CLICK to the button `id` of `window`.
bool Click(HWND window, int id, std::string* error);
// Posts WM_COMMAND with `id` (a menu or tray-menu command, as the menu would post it).
bool Command(HWND window, UINT id, std::string* error);
// Chooses `id` from the window's menu bar as a person would: the initialisation messages, then
// WM_COMMAND, and only when the item exists and is enabled.
bool ChooseMenu(HWND window, UINT id, std::string* error);
// Clicks item `index` of the list box control `id` of `window` (twice: a double click), as
// rv::controls::ClickItem does on the list's own thread; posted, like Click.
bool ClickItem(HWND window, int id, int index, bool twice, std::string* error);
// Moves the scroll bar control `id` of `window` to `pos` (the parent gets WM_HSCROLL or
// WM_VSCROLL with SB_THUMBPOSITION, then SB_ENDSCROLL; `pos` is clamped to the bar's range).
bool Scroll(HWND window, int id, int pos, std::string* error, DWORD timeoutMs = kDefaultTimeoutMs);

struct TrayInfo {
  HWND hwnd = nullptr;
  UINT id = 0;
  DWORD pid = 0;
  UINT callbackMessage = 0;
  std::string ownerClass;
  std::string tip;
};
std::vector<TrayInfo> ListTray();
// Posts the icon's callback message with `mouseMessage` (WM_LBUTTONDBLCLK, WM_RBUTTONUP ...) in
// lParam to the first icon whose window has class `ownerClass` (compared without case).
bool ClickTray(const std::string& ownerClass, UINT mouseMessage, std::string* error);

struct BoxInfo {
  std::uint64_t id = 0;
  DWORD pid = 0;
  HWND owner = nullptr;
  std::string caption;
  std::string text;
  UINT flags = 0;
};
// Message boxes waiting for an answer, in every process (oldest first).
std::vector<BoxInfo> ListBoxes();
// Answers box `id` (0: the oldest open box) with `button` (IDOK, IDYES ...), which must be one
// of its buttons.
bool AnswerBox(std::uint64_t id, int button, std::string* error, DWORD timeoutMs = kDefaultTimeoutMs);

// Popup menus waiting for a choice (programs started with RINGVALE_MENU_WAIT=MS), in every
// process of the session. `id` is unique in the session.
struct PopupInfo {
  std::uint64_t id = 0;
  DWORD pid = 0;
  HWND owner = nullptr;
  struct Item {
    UINT command = 0;
    bool enabled = false;
    std::string text;
  };
  std::vector<Item> items;
};
std::vector<PopupInfo> ListPopups(DWORD timeoutMs = kDefaultTimeoutMs);
// Chooses `command`, an enabled item of popup `id` (0: the first waiting popup).
bool ChoosePopup(std::uint64_t id, UINT command, std::string* error, DWORD timeoutMs = kDefaultTimeoutMs);

// SendMessage with a time limit; integers only (messages whose parameters are pointers are
// refused across processes).
bool Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result, std::string* error,
          DWORD timeoutMs = kDefaultTimeoutMs);
// WM_COPYDATA carrying `text` and its terminating zero, with dwData `tag`; wParam is null.
bool CopyData(HWND window, const std::string& text, ULONG_PTR tag, LRESULT* result, std::string* error,
              DWORD timeoutMs = kDefaultTimeoutMs);
// Waits for a top-level window of class `className` (and title `title` unless null); null when
// none appeared within `timeoutMs` of real time.
HWND WaitWindow(const char* className, const char* title, DWORD timeoutMs);

// "0x20002" for a handle; ParseHandle reads that or a decimal number.
std::string FormatHandle(HWND hwnd);
bool ParseHandle(const std::string& text, HWND* hwnd);

}  // namespace rv::automation
