// The standard list box control, window class "ListBox": a single-selection list of strings,
// each with a 32-bit item value, with the styles, messages, results and notifications of the
// Windows API. Multiple and extended selection, owner drawing, columns and directory listings
// are not offered.
//
//   Strings    LB_ADDSTRING appends (or, with LBS_SORT, inserts in case-insensitive order);
//              LB_INSERTSTRING inserts at an index (-1: at the end) and never sorts. Both return
//              the new item's index. LB_DELETESTRING returns the items left; LB_RESETCONTENT
//              empties the list. A bad index gives LB_ERR.
//   Selection  LB_SETCURSEL selects an item and scrolls it into view (-1 clears the selection
//              and returns LB_ERR, as Windows does); LB_GETCURSEL gives it or LB_ERR. Deleting
//              the selected item clears the selection; deleting one above it moves it up with
//              its item. Programs' own changes send no notification.
//   A person   a click on an item selects it, a double click reports LBN_DBLCLK; the Up, Down,
//              Home and End keys move the selection. With LBS_NOTIFY the parent gets
//              WM_COMMAND(id, LBN_SELCHANGE) when such an action changed the selection.
//              rv::controls::ClickItem plays a click on an item; automation reads the items
//              and plays clicks from other processes too (rv::automation::ReadControl,
//              ClickItem).
//   Geometry   items are LB_GETITEMHEIGHT pixels high (the font's height and two pixels; 13
//              for the default dialog font), from LB_GETTOPINDEX at the top of the client area.
//
// Tab characters in an item's text are kept (LBS_USETABSTOPS lines them up on a screen);
// nothing is measured here, so LB_SETTABSTOPS only accepts the stops.
#pragma once

#include <string>
#include <vector>

#include "platform/core/win_types.h"
#include "platform/window/window.h"

constexpr DWORD LBS_NOTIFY = 0x0001;
constexpr DWORD LBS_SORT = 0x0002;
constexpr DWORD LBS_NOREDRAW = 0x0004;
constexpr DWORD LBS_HASSTRINGS = 0x0040;
constexpr DWORD LBS_USETABSTOPS = 0x0080;
constexpr DWORD LBS_NOINTEGRALHEIGHT = 0x0100;
constexpr DWORD LBS_WANTKEYBOARDINPUT = 0x0400;
constexpr DWORD LBS_DISABLENOSCROLL = 0x1000;
constexpr DWORD LBS_NOSEL = 0x4000;
constexpr DWORD LBS_STANDARD = LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER;

constexpr UINT LB_ADDSTRING = 0x0180;
constexpr UINT LB_INSERTSTRING = 0x0181;
constexpr UINT LB_DELETESTRING = 0x0182;
constexpr UINT LB_RESETCONTENT = 0x0184;
constexpr UINT LB_SETCURSEL = 0x0186;
constexpr UINT LB_GETCURSEL = 0x0188;
constexpr UINT LB_GETTEXT = 0x0189;
constexpr UINT LB_GETTEXTLEN = 0x018A;
constexpr UINT LB_GETCOUNT = 0x018B;
constexpr UINT LB_GETTOPINDEX = 0x018E;
constexpr UINT LB_SETTABSTOPS = 0x0192;
constexpr UINT LB_SETTOPINDEX = 0x0197;
constexpr UINT LB_GETITEMDATA = 0x0199;
constexpr UINT LB_SETITEMDATA = 0x019A;
constexpr UINT LB_GETITEMHEIGHT = 0x01A1;
constexpr UINT LB_FINDSTRINGEXACT = 0x01A2;

constexpr LRESULT LB_OKAY = 0;
constexpr LRESULT LB_ERR = -1;
constexpr LRESULT LB_ERRSPACE = -2;

constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
constexpr WORD LBN_SELCHANGE = 1;
constexpr WORD LBN_DBLCLK = 2;
constexpr WORD LBN_SELCANCEL = 3;
constexpr WORD LBN_SETFOCUS = 4;
constexpr WORD LBN_KILLFOCUS = 5;

constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;

namespace rv::controls {

// A person clicking item `index` of list box `list` (double-clicking when `twice`): the list
// is scrolled to show the item first, then gets the mouse messages at the item's place. Sent,
// like Click: the parent's handlers have run when it returns. False when `list` is not a list
// box or has no such item.
bool ClickItem(HWND list, int index, bool twice = false);

namespace detail {
// The window procedure of the "ListBox" class, registered with the other standard controls.
LRESULT ListBoxProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// A registered message (so it also reaches list boxes of other processes, and may be posted)
// that plays ClickItem on the list's own thread: wParam = the index, lParam nonzero = twice.
UINT ClickItemMessage();
// The items and selection (-1: none) of list box `list` of this process, read from any thread;
// false when `list` is not one.
bool ListSnapshot(HWND list, std::vector<std::string>* items, int* selected);
// Reads a snapshot as the list's process sends it to automation: "<selected>\n", then each
// item as "<length>:<bytes>".
bool ParseSnapshot(const std::string& data, std::vector<std::string>* items, int* selected);
}  // namespace detail

}  // namespace rv::controls
