// The notification area's record rules, and layered-window attributes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/session/session.h"
#include "platform/window/layered.h"
#include "platform/window/notify_icon.h"

namespace {

// The comma expression makes UseFolder run once while this file's statics are initialised, before
// any test runs. The bool only carries that call, and the notification test touches it with a void
// cast so it counts as used.
const bool kNoSession = (rv::session::UseFolder(""), true);

// Builds a version-one record for the given owner and id. The zero-initialised struct, plus a copy
// of at most sizeof szTip - 1 bytes, keeps the tip terminated, so a longer tip is cut to 63
// characters. The icon field is the number 130 cast to a handle, and it is only compared back
// unchanged.
NOTIFYICONDATAA Record(HWND hwnd, UINT id, UINT flags, const char* tip = "") {
  NOTIFYICONDATAA d{};
  d.cbSize = NOTIFYICONDATAA_V1_SIZE;
  d.hWnd = hwnd;
  d.uID = id;
  d.uFlags = flags;
  d.uCallbackMessage = WM_USER + 111;
  d.hIcon = reinterpret_cast<HICON>(static_cast<ULONG_PTR>(130));
  std::strncpy(d.szTip, tip, sizeof d.szTip - 1);
  return d;
}

// Linear search by id; the returned pointer points into icons and is valid only while that vector
// lives.
const rv::notify::Icon* Find(const std::vector<rv::notify::Icon>& icons, UINT id) {
  for (auto& i : icons)
    if (i.id == id) return &i;
  return nullptr;
}

TEST(NotifyIconTest, AddModifyDeleteFollowTheShellRules) {
  (void)kNoSession;
  HWND owner = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x20002));
  auto d = Record(owner, 135, NIF_ICON | NIF_TIP | NIF_MESSAGE, "Halvic@Ringvale 2.1.0 user");
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &d));  // nothing to modify yet
  EXPECT_TRUE(Shell_NotifyIcon(NIM_ADD, &d));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_ADD, &d));     // never a second one
  // The list is read again after each change, so each check sees the records as they are at that
  // point.
  auto icons = rv::notify::Icons();
  ASSERT_NE(Find(icons, 135), nullptr);
  EXPECT_EQ(Find(icons, 135)->tip, "Halvic@Ringvale 2.1.0 user");
  EXPECT_EQ(Find(icons, 135)->callbackMessage, WM_USER + 111);

  // A modification without NIF_TIP keeps the tip; the icon changes.
  auto swap = Record(owner, 135, NIF_ICON);
  swap.hIcon = reinterpret_cast<HICON>(static_cast<ULONG_PTR>(131));
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &swap));
  icons = rv::notify::Icons();
  EXPECT_EQ(Find(icons, 135)->tip, "Halvic@Ringvale 2.1.0 user");
  EXPECT_EQ(Find(icons, 135)->icon, swap.hIcon);

  // Tips keep 63 characters, also from 64 bytes without a terminating zero.
  auto full = Record(owner, 135, NIF_TIP);
  std::memset(full.szTip, 'x', sizeof full.szTip);
  EXPECT_TRUE(Shell_NotifyIcon(NIM_MODIFY, &full));
  EXPECT_EQ(Find(rv::notify::Icons(), 135)->tip, std::string(63, 'x'));

  // A copy of the added record that differs only in cbSize, so the refusal below can come only
  // from the size.
  auto bad = d;
  bad.cbSize = 152;
  EXPECT_FALSE(Shell_NotifyIcon(NIM_MODIFY, &bad));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Delete succeeds once. The failing second delete and the missing entry in Icons together show
  // the record is gone.
  EXPECT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
  EXPECT_FALSE(Shell_NotifyIcon(NIM_DELETE, &d));
  EXPECT_EQ(Find(rv::notify::Icons(), 135), nullptr);
}

TEST(LayeredTest, AttributesNeedTheLayeredStyleAndCanBeSwitchedOff) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "RvLayered";
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, "RvLayered", "splash", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  // The new window has no WS_EX_LAYERED yet, so setting attributes is refused with
  // ERROR_INVALID_PARAMETER.
  EXPECT_FALSE(SetLayeredWindowAttributes(h, 0, 128, LWA_ALPHA));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Adds the layered bit to the existing extended style instead of replacing it.
  SetWindowLong(h, GWL_EXSTYLE, GetWindowLong(h, GWL_EXSTYLE) | static_cast<LONG>(WS_EX_LAYERED));
  EXPECT_TRUE(SetLayeredWindowAttributes(h, 0, 242, LWA_ALPHA));
  BYTE alpha = 0;
  DWORD flags = 0;
  // A null colour-key pointer is accepted; only alpha and flags are read back.
  EXPECT_TRUE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
  EXPECT_EQ(alpha, 242);
  EXPECT_EQ(flags, LWA_ALPHA);
  // Taking the style away forgets the attributes.
  SetWindowLong(h, GWL_EXSTYLE, 0);
  SetWindowLong(h, GWL_EXSTYLE, static_cast<LONG>(WS_EX_LAYERED));
  EXPECT_FALSE(GetLayeredWindowAttributes(h, nullptr, &alpha, &flags));
  // With layered windows switched off, the call fails even on a layered window. Switching them
  // back on keeps this setting from reaching tests that run later.
  rv::window::SetLayeredWindowsAvailable(false);
  EXPECT_FALSE(SetLayeredWindowAttributes(h, 0, 10, LWA_ALPHA));
  rv::window::SetLayeredWindowsAvailable(true);
  DestroyWindow(h);
}

}  // namespace
