// Menus: menu bars, popups and the system (window) menu, with the flags, results and messages
// of the Windows API.
//
// A menu is a list of items (text, command id, state flags, or a popup with its own items).
// Functions that take an item "by command" (MF_BYCOMMAND, the default) search the popups of
// the menu too; "by position" (MF_BYPOSITION) counts from 0 in the menu itself.
//
// Who chooses from a popup is pluggable, like the answers of message boxes: TrackPopupMenu
// asks the process's rv::menu::Chooser. Without one, a queued choice (QueueChoices, or
// RINGVALE_MENU_CHOICES="32777,0" in the environment; 0 cancels a menu) is taken, and a menu
// with nothing queued is cancelled, as if the person had clicked elsewhere. A person's choice
// from a window's menu bar or system menu is simulated by ChooseCommand / ChooseSystemCommand,
// which send the same initialisation messages a real menu sends.
//
// Menu handles are process-wide and thread-safe; no lock is held while a window procedure or
// the chooser runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/core/win_types.h"
#include "platform/window/resource_format.h"  // MF_* flags

constexpr UINT MF_BYCOMMAND = 0x0000;
constexpr UINT MF_BYPOSITION = 0x0400;
constexpr UINT MF_USECHECKBITMAPS = 0x0200;
constexpr UINT MF_SYSMENU = 0x2000;
constexpr UINT MF_MOUSESELECT = 0x8000;
constexpr UINT MF_END = 0x0080;  // resource templates only
constexpr UINT MFS_GRAYED = 0x0003;
constexpr UINT MFS_DISABLED = MFS_GRAYED;
constexpr UINT MFS_CHECKED = MF_CHECKED;
constexpr UINT MFS_HILITE = MF_HILITE;
constexpr UINT MFS_DEFAULT = MF_DEFAULT;

// TrackPopupMenu flags.
constexpr UINT TPM_LEFTBUTTON = 0x0000;
constexpr UINT TPM_RIGHTBUTTON = 0x0002;
constexpr UINT TPM_LEFTALIGN = 0x0000;
constexpr UINT TPM_CENTERALIGN = 0x0004;
constexpr UINT TPM_RIGHTALIGN = 0x0008;
constexpr UINT TPM_TOPALIGN = 0x0000;
constexpr UINT TPM_VCENTERALIGN = 0x0010;
constexpr UINT TPM_BOTTOMALIGN = 0x0020;
constexpr UINT TPM_HORIZONTAL = 0x0000;
constexpr UINT TPM_VERTICAL = 0x0040;
constexpr UINT TPM_NONOTIFY = 0x0080;
constexpr UINT TPM_RETURNCMD = 0x0100;
constexpr UINT TPM_RECURSE = 0x0001;
constexpr UINT TPM_NOANIMATION = 0x4000;

// System-menu commands besides those in window.h.
constexpr UINT SC_NEXTWINDOW = 0xF040;
constexpr UINT SC_PREVWINDOW = 0xF050;
constexpr UINT SC_VSCROLL = 0xF070;
constexpr UINT SC_HSCROLL = 0xF080;
constexpr UINT SC_MOUSEMENU = 0xF090;
constexpr UINT SC_KEYMENU = 0xF100;
constexpr UINT SC_TASKLIST = 0xF130;
constexpr UINT SC_SCREENSAVE = 0xF140;
constexpr UINT SC_HOTKEY = 0xF150;
constexpr UINT SC_DEFAULT = 0xF160;
constexpr UINT SC_MONITORPOWER = 0xF170;
constexpr UINT SC_CONTEXTHELP = 0xF180;

constexpr LONG ERROR_INVALID_MENU_HANDLE = 1401;
constexpr LONG ERROR_MENU_ITEM_NOT_FOUND = 1456;
constexpr LONG ERROR_POPUP_ALREADY_ACTIVE = 1446;

struct TPMPARAMS {
  UINT cbSize;
  RECT rcExclude;
};

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys the menu and every popup it holds.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// A menu bar from a MENU resource of the module (null: the program).
HMENU LoadMenu(HINSTANCE instance, LPCSTR name);
inline HMENU LoadMenuA(HINSTANCE i, LPCSTR n) { return LoadMenu(i, n); }

// `item` is a command id, or the HMENU of a popup when `flags` has MF_POPUP. MF_SEPARATOR items
// take no text. InsertMenu places the item before `position` (-1 or past the end: appended).
BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text);
BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCSTR text);
// Replaces the item, its text, id and state (a popup it held is destroyed unless it stays).
BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCSTR text);
// RemoveMenu detaches a popup without destroying it; DeleteMenu destroys it.
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags);
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags);
inline BOOL AppendMenuA(HMENU m, UINT f, UINT_PTR i, LPCSTR t) { return AppendMenu(m, f, i, t); }
inline BOOL InsertMenuA(HMENU m, UINT p, UINT f, UINT_PTR i, LPCSTR t) { return InsertMenu(m, p, f, i, t); }
inline BOOL ModifyMenuA(HMENU m, UINT p, UINT f, UINT_PTR i, LPCSTR t) { return ModifyMenu(m, p, f, i, t); }

// The previous check state (MF_CHECKED / MF_UNCHECKED), or (DWORD)-1 when there is no item.
DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags);
// The previous MF_GRAYED / MF_DISABLED bits, or -1 when there is no item.
BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags);
// The item's MF_* state; for a popup the low byte holds its flags and the high byte the number
// of its items. (UINT)-1 when there is no item.
UINT GetMenuState(HMENU menu, UINT item, UINT flags);
// Copies the text (cut to max - 1, zero-terminated); returns the characters copied, or the
// text length when `buffer` is null; 0 when there is no item.
int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags);
inline int GetMenuStringA(HMENU m, UINT i, LPSTR b, int n, UINT f) { return GetMenuString(m, i, b, n, f); }
int GetMenuItemCount(HMENU menu);               // -1 for an invalid menu
UINT GetMenuItemID(HMENU menu, int position);   // (UINT)-1 for a popup or no item; 0 for a separator
HMENU GetSubMenu(HMENU menu, int position);     // null when the item is not a popup
// `item` (-1 clears the default) by id or by position.
BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition);
UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags);  // (UINT)-1 when none

// The menu bar of a top-level window. SetMenu does not destroy the menu it replaces.
HMENU GetMenu(HWND hwnd);
BOOL SetMenu(HWND hwnd, HMENU menu);
BOOL DrawMenuBar(HWND hwnd);
// The window's own copy of the system menu (made on first use from its styles: Restore, Move,
// Size, Minimize, Maximize, separator, Close). `revert` TRUE drops the copy and returns null.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);

// Sends WM_INITMENU and WM_INITMENUPOPUP to `owner` (unless TPM_NONOTIFY), asks the chooser,
// and then with TPM_RETURNCMD returns the chosen id (0: cancelled); otherwise posts WM_COMMAND
// (WM_SYSCOMMAND for the system menu) for a choice and returns nonzero.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT* rect);
BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS* params);

namespace rv::menu {

// One item of a menu as a chooser or a test sees it.
struct ItemView {
  std::string text;
  UINT id = 0;                  // 0 for separators and popups
  UINT state = 0;               // MF_* flags: GRAYED, DISABLED, CHECKED, SEPARATOR, POPUP, DEFAULT
  std::vector<ItemView> items;  // a popup's items
};
std::vector<ItemView> Snapshot(HMENU menu);

// A popup being tracked.
struct Popup {
  HWND owner = nullptr;
  HMENU menu = nullptr;
  UINT flags = 0;
  POINT at{0, 0};
  std::vector<ItemView> items;
};

// A popup that has been closed, with the command chosen (0: cancelled).
struct Record {
  HWND owner = nullptr;
  std::vector<ItemView> items;
  UINT chosen = 0;
};

class Chooser {
 public:
  virtual ~Chooser() = default;
  // Returns the command id chosen from `popup` (0 to cancel). `preset` is the queued choice, 0
  // when none. Called on the thread that tracks the popup with no runtime lock held. A choice
  // that is not an enabled command of the popup cancels the menu.
  virtual UINT Choose(const Popup& popup, UINT preset) = 0;
};
// Installs `chooser` for the process and returns the previous one (null: the queued choices).
std::shared_ptr<Chooser> SetChooser(std::shared_ptr<Chooser> chooser);

void QueueChoices(const std::vector<UINT>& ids);
void ClearChoices();
// Appends RINGVALE_MENU_CHOICES; runs by itself before the first popup of the process.
void LoadChoicesFromEnvironment();

// The popups tracked so far, oldest first (the last 1000).
std::vector<Record> Records();
void ClearRecords();

// A person choosing command `id` from the menu bar of `hwnd`: WM_INITMENU, WM_INITMENUPOPUP for
// each popup on the way, then WM_COMMAND is posted when the item is an enabled command. False
// (nothing posted) when the window has no such item or it is disabled or grayed.
bool ChooseCommand(HWND hwnd, UINT id);
// The same with the system menu; posts WM_SYSCOMMAND.
bool ChooseSystemCommand(HWND hwnd, UINT id);

// The position path of command `id` in `menu` (for WM_INITMENUPOPUP indexes); empty when absent.
std::vector<int> PathOf(HMENU menu, UINT id);

// The window's own copy of the system menu if it has made one (GetSystemMenu), else null.
HMENU ExistingSystemMenu(HWND hwnd);
// Internal: the window layer drops a destroyed window's system menu.
void ForgetWindow(HWND hwnd);

}  // namespace rv::menu
