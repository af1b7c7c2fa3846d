// The tray icon against the session's notification area: tips cut to 63 characters, one ADD
// and then only MODIFY, removal, and a fresh ADD after the shell refused a call.
#include <gtest/gtest.h>

#include <string>

#include "dialer/res/shell_ids.h"
#include "dialer/ui/tray_icon.h"
#include "platform/session/session.h"
#include "platform/window/gdi.h"
#include "platform/window/resources.h"

namespace {

const bool kNoSession = (rv::session::UseFolder(""), true);
constexpr UINT kCallback = WM_USER + 0x6F;

class TrayIconTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "RvTrayOwner";
    RegisterClass(&wc);
    hwnd_ = CreateWindowEx(0, "RvTrayOwner", "owner", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  }
  void TearDown() override { DestroyWindow(hwnd_); }

  // Our icon as the notification area has it; null when it is not there.
  static const rv::notify::Icon* Shown(const std::vector<rv::notify::Icon>& icons, HWND hwnd) {
    for (const auto& icon : icons)
      if (icon.hwnd == hwnd && icon.id == 135) return &icon;
    return nullptr;
  }
  HICON Icon(UINT id) {
    return static_cast<HICON>(LoadImage(rv::res::ExecutableModule(), MAKEINTRESOURCE(id), IMAGE_ICON, 0, 0, LR_SHARED));
  }
  HWND hwnd_ = nullptr;
};

TEST_F(TrayIconTest, SwitchingIconsModifiesTheOneIconAndCutsTheTip) {
  {
    CTrayIcon tray(135);
    EXPECT_EQ(tray.Data().cbSize, 88u);
    EXPECT_STREQ(tray.Data().szTip, "");  // there is no string 135
    tray.SetNotificationWnd(hwnd_, kCallback);

    const std::string tip70 = "Halvic@Ringvale 2.1.0 " + std::string(48, 'u');
    ASSERT_EQ(tip70.size(), 70u);
    ASSERT_TRUE(tray.SetIcon(rv_ids::IDI_REMOTE_ON, tip70.c_str()));
    auto icons = rv::notify::Icons();
    const auto* shown = Shown(icons, hwnd_);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->tip, tip70.substr(0, 63));
    EXPECT_EQ(shown->icon, Icon(rv_ids::IDI_REMOTE_ON));
    EXPECT_EQ(shown->callbackMessage, kCallback);
    EXPECT_EQ(tray.Data().uFlags, NIF_ICON | NIF_TIP | NIF_MESSAGE);

    // Off and on again: a second ADD would be refused by the shell (and drop the icon).
    for (UINT id : {rv_ids::IDI_REMOTE_OFF, rv_ids::IDI_REMOTE_ON, rv_ids::IDI_REMOTE_OFF}) {
      ASSERT_TRUE(tray.SetIcon(id, "Halvic@Ringvale 2.1.0 alice ")) << id;
      icons = rv::notify::Icons();
      shown = Shown(icons, hwnd_);
      ASSERT_NE(shown, nullptr);
      EXPECT_EQ(shown->icon, Icon(id));
      EXPECT_EQ(shown->tip, "Halvic@Ringvale 2.1.0 alice ");
    }
  }
  // Destroying the object removes the icon.
  EXPECT_EQ(Shown(rv::notify::Icons(), hwnd_), nullptr);
}

TEST_F(TrayIconTest, RemovingNothingSucceedsWithoutTheShell) {
  CTrayIcon tray(135);
  tray.SetNotificationWnd(hwnd_, kCallback);
  EXPECT_TRUE(tray.SetIcon(0u, "tip"));
  EXPECT_EQ(Shown(rv::notify::Icons(), hwnd_), nullptr);
  // A removal after a real one makes no second shell call either.
  ASSERT_TRUE(tray.SetIcon(rv_ids::IDI_REMOTE_ON));
  EXPECT_TRUE(tray.SetIcon(0u));
  EXPECT_TRUE(tray.SetIcon(0u));
  EXPECT_EQ(Shown(rv::notify::Icons(), hwnd_), nullptr);
}

TEST_F(TrayIconTest, AfterARefusedCallTheNextIconIsAddedAfresh) {
  CTrayIcon tray(135);
  tray.SetNotificationWnd(hwnd_, kCallback);
  ASSERT_TRUE(tray.SetIcon(rv_ids::IDI_REMOTE_ON));
  // Someone else removes the icon behind the object's back (the taskbar restarted, say).
  NOTIFYICONDATA d{};
  d.cbSize = 88;
  d.hWnd = hwnd_;
  d.uID = 135;
  ASSERT_TRUE(Shell_NotifyIcon(NIM_DELETE, &d));
  EXPECT_FALSE(tray.SetIcon(rv_ids::IDI_REMOTE_OFF));  // MODIFY of a missing icon fails
  EXPECT_EQ(tray.Data().hIcon, nullptr);
  EXPECT_TRUE(tray.SetIcon(rv_ids::IDI_REMOTE_OFF));   // ... so this one is an ADD
  const auto icons = rv::notify::Icons();
  ASSERT_NE(Shown(icons, hwnd_), nullptr);
}

TEST_F(TrayIconTest, NoMessageFlagWithoutAWindow) {
  CTrayIcon tray(135);
  tray.SetNotificationWnd(nullptr, kCallback);
  tray.SetIcon(rv_ids::IDI_REMOTE_ON);
  EXPECT_EQ(tray.Data().uFlags, static_cast<UINT>(NIF_ICON));  // no tip, no window
}

}  // namespace
