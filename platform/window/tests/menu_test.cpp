// Menus, popups with a scripted chooser, and accelerators.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/session/session.h"
#include "platform/window/accel.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/resources.h"

namespace {

// The comma expression runs UseFolder once during static initialisation, before any test; SetUp
// names kNoSession so the variable is referenced.
const bool kNoSession = (rv::session::UseFolder(""), true);

// One message OwnerProc heard, kept in arrival order so tests can check which notification came
// first.
struct Heard {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// Points at the running fixture's heard_ between SetUp and TearDown; while it is null, OwnerProc
// records nothing.
std::vector<Heard>* g_heard = nullptr;
// Run on WM_INITMENUPOPUP, as a program updates its menu before it shows.
void (*g_onInitPopup)(HMENU) = nullptr;

// Records menu notifications and commands. WM_INITMENUPOPUP carries the popup handle in wParam,
// which is handed to g_onInitPopup so a test can change the menu before a choice is made.
// WM_SYSCOMMAND breaks out to DefWindowProc, so the default system commands still run; the other
// three messages return 0 as handled.
LRESULT OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITMENU:
    case WM_INITMENUPOPUP:
    case WM_COMMAND:
    case WM_SYSCOMMAND:
      if (g_heard) g_heard->push_back(Heard{msg, wParam, lParam});
      if (msg == WM_INITMENUPOPUP && g_onInitPopup) g_onInitPopup(reinterpret_cast<HMENU>(wParam));
      if (msg == WM_SYSCOMMAND) break;
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

class MenuTest : public ::testing::Test {
 protected:
  // Creates a fresh owner and reloads both menu templates for each test, so checks, renames and
  // removals one test makes to main_ or tray_ never reach the next. Clearing queued choices, popup
  // records and keyboard state does the same for the library's shared state.
  void SetUp() override {
    (void)kNoSession;
    WNDCLASSA wc{};
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = "RvMenuOwner";
    // The result is not checked, so SetUp goes on whatever RegisterClass returns when an earlier
    // test already registered the class.
    RegisterClass(&wc);
    owner_ = CreateWindowEx(0, "RvMenuOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                            nullptr);
    main_ = LoadMenu(nullptr, MAKEINTRESOURCE(129));
    tray_ = LoadMenu(nullptr, MAKEINTRESOURCE(135));
    g_heard = &heard_;
    rv::menu::ClearChoices();
    rv::menu::ClearRecords();
    rv::keyboard::ResetState();
  }
  // g_heard is cleared before DestroyWindow, so notifications sent while the owner is destroyed
  // are not pushed into a fixture being torn down. SetChooser(nullptr) removes a chooser a test
  // installed.
  void TearDown() override {
    g_heard = nullptr;
    g_onInitPopup = nullptr;
    rv::menu::SetChooser(nullptr);
    DestroyWindow(owner_);
    DestroyMenu(main_);
    DestroyMenu(tray_);
  }
  // Drains the thread's queue without waiting. With a table, a message that TranslateAccelerator
  // turned into a command is not dispatched again. TranslateMessage adds the WM_CHAR that
  // character entries of a table match, which the 'Q' row relies on.
  void Pump(HACCEL accel = nullptr) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (accel && TranslateAccelerator(owner_, accel, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  // Returns the command id, taken from the low word of wParam, of every recorded message of kind
  // which, in arrival order.
  std::vector<UINT> Commands(UINT which = WM_COMMAND) const {
    std::vector<UINT> out;
    for (const Heard& h : heard_)
      if (h.msg == which) out.push_back(LOWORD(h.wParam));
    return out;
  }
  // Reads an item's text into a 64-byte buffer; flags choose lookup by command id or by position.
  std::string Text(HMENU m, UINT item, UINT flags = MF_BYCOMMAND) {
    char buf[64];
    GetMenuString(m, item, buf, sizeof buf, flags);
    return buf;
  }
  HWND owner_ = nullptr;
  HMENU main_ = nullptr, tray_ = nullptr;
  std::vector<Heard> heard_;
};

TEST_F(MenuTest, StateFunctionsFollowTheWindowsRules) {
  ASSERT_TRUE(main_);
  HMENU tools = GetSubMenu(main_, 1);
  ASSERT_TRUE(tools);
  // Rows are evaluated in the order written, because a braced initialiser list runs left to right.
  // Each call therefore sees the changes of earlier rows: the uncheck runs before the
  // state-after-uncheck row, and disabling the third Tools item by position runs before the grayed
  // state of 32773 is read.
  struct Case {
    const char* what;
    LONG_PTR got;
    LONG_PTR want;
  } cases[] = {
      {"items of the bar", GetMenuItemCount(main_), 3},
      {"item of a popup by command, from the bar", GetMenuState(main_, 32788, MF_BYCOMMAND), MF_CHECKED},
      {"popup: item count in the high byte", GetMenuState(tools, 0, MF_BYPOSITION), (2 << 8) | MF_POPUP},
      {"separator", GetMenuState(GetSubMenu(main_, 0), 1, MF_BYPOSITION), MF_SEPARATOR},
      {"no such item", GetMenuState(main_, 4242, MF_BYCOMMAND), 0xFFFFFFFF},
      {"id of a popup", GetMenuItemID(tools, 0), 0xFFFFFFFF},
      {"id of a separator", GetMenuItemID(GetSubMenu(main_, 0), 1), 0},
      {"id past the end", GetMenuItemID(tools, 9), 0xFFFFFFFF},
      {"no submenu at a command", reinterpret_cast<LONG_PTR>(GetSubMenu(tools, 1)), 0},
      {"uncheck returns the old state", static_cast<LONG_PTR>(CheckMenuItem(main_, 32788, MF_UNCHECKED)), MF_CHECKED},
      {"state after uncheck", GetMenuState(main_, 32788, MF_BYCOMMAND), 0},
      {"check a missing item", static_cast<LONG_PTR>(CheckMenuItem(main_, 4242, MF_CHECKED)), 0xFFFFFFFF},
      {"enable returns the old state", EnableMenuItem(main_, 32775, MF_ENABLED), MF_GRAYED},
      {"disable by position", EnableMenuItem(tools, 2, MF_BYPOSITION | MF_GRAYED), 0},
      {"state after disable", GetMenuState(main_, 32773, MF_BYCOMMAND), MF_GRAYED},
      {"enable a missing item", EnableMenuItem(main_, 4242, MF_ENABLED), -1},
      {"invalid menu", GetMenuItemCount(reinterpret_cast<HMENU>(0x1234)), -1},
  };
  // Each failing row is named by its what text.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want) << c.what;

  EXPECT_EQ(Text(main_, 32792), "Manual Tuning\tF6");
  // A null buffer returns the full length without the terminator: the 13 characters of Manual
  // Tuning, the tab and F6 give 16.
  EXPECT_EQ(GetMenuString(main_, 32792, nullptr, 0, MF_BYCOMMAND), 16);
  char small[6];
  // A 6-byte buffer holds 5 characters and the terminator, and the call returns the 5 it copied.
  EXPECT_EQ(GetMenuString(main_, 32792, small, sizeof small, MF_BYCOMMAND), 5);
  EXPECT_STREQ(small, "Manua");
  EXPECT_EQ(Text(main_, 1, MF_BYPOSITION), "&Tools");

  // ModifyMenu replaces the text and the state.
  CheckMenuItem(main_, 32773, MF_CHECKED);
  EXPECT_TRUE(ModifyMenu(main_, 32773, MF_BYCOMMAND | MF_STRING, 32773, "Disable Remote Control\tF4"));
  EXPECT_EQ(Text(main_, 32773), "Disable Remote Control\tF4");
  // The new item carries only MF_STRING, so both the check set just above and the gray from the
  // case table are gone.
  EXPECT_EQ(GetMenuState(main_, 32773, MF_BYCOMMAND), 0u);
  EXPECT_FALSE(ModifyMenu(main_, 4242, MF_BYCOMMAND | MF_STRING, 4242, "x"));
}

TEST_F(MenuTest, DefaultItemsAndRemovingByPosition) {
  HMENU popup = GetSubMenu(tray_, 0);
  // With no default set, the call answers -1 cast to UINT.
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), static_cast<UINT>(-1));
  // TRUE makes 0 a position; the item there has command 32777, which the next line reads back by
  // command.
  EXPECT_TRUE(SetMenuDefaultItem(popup, 0, TRUE));
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), 32777u);
  EXPECT_TRUE(GetMenuState(popup, 32777, MF_BYCOMMAND) & MF_DEFAULT);
  EXPECT_TRUE(SetMenuDefaultItem(popup, 32790, FALSE));
  // Setting 32790 by command moves the default, and asking by position finds it at 1.
  EXPECT_EQ(GetMenuDefaultItem(popup, TRUE, 0), 1u);
  EXPECT_FALSE(GetMenuState(popup, 32777, MF_BYCOMMAND) & MF_DEFAULT);  // one default per menu
  EXPECT_FALSE(SetMenuDefaultItem(popup, 4242, FALSE));
  // Passing -1 clears the default.
  EXPECT_TRUE(SetMenuDefaultItem(popup, static_cast<UINT>(-1), FALSE));
  EXPECT_EQ(GetMenuDefaultItem(popup, FALSE, 0), static_cast<UINT>(-1));

  // RemoveMenu detaches a popup and leaves it alive; DeleteMenu destroys it.
  HMENU settings = GetSubMenu(popup, 2);
  ASSERT_TRUE(settings);
  // Removing position 2 takes the Settings popup out of the five items, leaving four.
  EXPECT_TRUE(RemoveMenu(popup, 2, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(settings));
  EXPECT_EQ(GetMenuItemCount(popup), 4);
  EXPECT_EQ(GetMenuItemID(popup, 2), 0u);  // the separator moved up
  // The detached popup can be attached again, here as the first item.
  EXPECT_TRUE(InsertMenu(popup, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(settings), "Settings"));
  EXPECT_EQ(GetSubMenu(popup, 0), settings);
  // Deleting the item destroys the attached popup, so IsMenu turns false.
  EXPECT_TRUE(DeleteMenu(popup, 0, MF_BYPOSITION));
  EXPECT_FALSE(IsMenu(settings));
  // Position 9 is past the four items, so nothing is removed.
  EXPECT_FALSE(RemoveMenu(popup, 9, MF_BYPOSITION));

  HMENU made = CreatePopupMenu();
  EXPECT_TRUE(AppendMenu(made, MF_STRING, 10, "Ten"));
  EXPECT_TRUE(AppendMenu(made, MF_SEPARATOR, 0, nullptr));
  EXPECT_TRUE(AppendMenu(made, MF_STRING | MF_GRAYED, 11, "Eleven"));
  EXPECT_EQ(GetMenuItemCount(made), 3);
  EXPECT_EQ(GetMenuState(made, 11, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_TRUE(DestroyMenu(made));
  // Once destroyed, the handle is no longer a menu, so the second call fails.
  EXPECT_FALSE(DestroyMenu(made));
}

TEST_F(MenuTest, TrackPopupMenuAsksTheChooserAfterInitialisingThePopup) {
  HMENU popup = GetSubMenu(tray_, 0);
  // The owner renames and disables items when the popup initialises, as a tray menu does.
  g_onInitPopup = [](HMENU m) {
    // The captureless lambda converts to the plain function pointer that g_onInitPopup holds. It
    // grays command 1 and renames 32790 each time a popup initialises.
    ModifyMenu(m, 32790, MF_BYCOMMAND | MF_STRING, 32790, "Disable Remote Control");
    EnableMenuItem(m, 1, MF_BYCOMMAND | MF_GRAYED);
  };
  // queued is the scripted choice, returned is what TrackPopupMenu answers, and chosen is what the
  // popup record keeps; 0 means the popup was cancelled. Without TPM_RETURNCMD, a choice answers
  // TRUE and arrives as WM_COMMAND instead.
  struct Case {
    std::vector<UINT> queued;
    UINT flags;
    LONG_PTR returned;
    UINT chosen;
  } cases[] = {
      {{32790}, TPM_RETURNCMD, 32790, 32790},
      {{32790}, 0, TRUE, 32790},
      {{1}, TPM_RETURNCMD, 0, 0},         // grayed by the initialisation: cancelled
      {{4242}, TPM_RETURNCMD, 0, 0},      // not in this menu
      {{}, TPM_RETURNCMD, 0, 0},          // nothing queued: the person clicked elsewhere
      {{32789}, TPM_RETURNCMD, 32789, 32789},  // inside the Settings popup
  };
  for (const Case& c : cases) {
    heard_.clear();
    rv::menu::ClearRecords();
    rv::menu::QueueChoices(c.queued);
    // The choice is taken only after WM_INITMENU and WM_INITMENUPOPUP. So an item grayed by the
    // callback is cancelled, as the row for 1 shows.
    EXPECT_EQ(TrackPopupMenu(popup, c.flags | TPM_CENTERALIGN, 10, 20, 0, owner_, nullptr), c.returned);
    // Dispatches the WM_COMMAND that is posted when TPM_RETURNCMD is absent.
    Pump();
    // At least two messages, because a choice inside a submenu adds its own WM_INITMENUPOPUP.
    ASSERT_GE(heard_.size(), 2u);
    EXPECT_EQ(heard_[0].msg, static_cast<UINT>(WM_INITMENU));
    EXPECT_EQ(heard_[1].msg, static_cast<UINT>(WM_INITMENUPOPUP));
    EXPECT_EQ(heard_[1].wParam, reinterpret_cast<WPARAM>(popup));
    // Only a row without TPM_RETURNCMD posts, and only when something was chosen: row two posts
    // 32790.
    const bool posted = !(c.flags & TPM_RETURNCMD) && c.chosen;
    EXPECT_EQ(Commands(), posted ? std::vector<UINT>{c.chosen} : std::vector<UINT>{});
    auto records = rv::menu::Records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].chosen, c.chosen);
    EXPECT_EQ(records[0].items[1].text, "Disable Remote Control");  // as shown, after initialisation
  }
  // The submenu on the way to a choice was initialised too, with its position.
  ASSERT_EQ(heard_.size(), 3u);
  EXPECT_EQ(heard_[2].wParam, reinterpret_cast<WPARAM>(GetSubMenu(popup, 2)));
  EXPECT_EQ(heard_[2].lParam, 2);
  // The callback's rename stays in the menu after the popup closes.
  EXPECT_EQ(Text(popup, 32790), "Disable Remote Control");

  // TPM_NONOTIFY: no initialisation messages.
  heard_.clear();
  rv::menu::QueueChoices({32777});
  // No WM_INITMENUPOPUP is sent, so the callback does not run and the queued 32777 is returned as
  // is.
  EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_NONOTIFY, 0, 0, 0, owner_, nullptr), 32777);
  EXPECT_TRUE(heard_.empty());
  // A handle that is not a menu makes the call fail.
  EXPECT_FALSE(TrackPopupMenu(reinterpret_cast<HMENU>(0x1234), 0, 0, 0, 0, owner_, nullptr));
}

TEST_F(MenuTest, AnInstalledChooserSeesThePopupAndItsPreset) {
  // Returns the first item's id whatever was queued. The queued 1 therefore reaches it only as
  // preset, and the result is 32777.
  struct Picker : rv::menu::Chooser {
    UINT Choose(const rv::menu::Popup& popup, UINT preset) override {
      seenPreset = preset;
      at = popup.at;
      texts.clear();
      for (const auto& i : popup.items) texts.push_back(i.text);
      return popup.items[0].id;  // always the first item
    }
    UINT seenPreset = 0;
    POINT at{};
    std::vector<std::string> texts;
  };
  auto picker = std::make_shared<Picker>();
  // The fixture's TearDown uninstalls it.
  rv::menu::SetChooser(picker);
  rv::menu::QueueChoices({1});
  EXPECT_EQ(TrackPopupMenu(GetSubMenu(tray_, 0), TPM_RETURNCMD, 5, 6, 0, owner_, nullptr), 32777);
  EXPECT_EQ(picker->seenPreset, 1u);
  EXPECT_EQ(picker->at.x, 5);
  // The separator appears as an empty text. tray_ was reloaded in SetUp, so the rename from the
  // earlier test is absent.
  EXPECT_EQ(picker->texts, (std::vector<std::string>{"Open", "Remote Control", "Settings", "", "Exit"}));
}

TEST_F(MenuTest, ChoosingFromTheMenuBarInitialisesEachLevel) {
  // ChooseCommand works from the window's menu bar, so main_ is attached first.
  SetMenu(owner_, main_);
  EXPECT_EQ(GetMenu(owner_), main_);
  // The path to 32792 runs through the Tools popup at bar position 1 and then its first submenu.
  // That gives WM_INITMENU for the bar, one WM_INITMENUPOPUP per level, and the WM_COMMAND the
  // pump delivers: four messages in all.
  EXPECT_TRUE(rv::menu::ChooseCommand(owner_, 32792));
  Pump();
  ASSERT_EQ(heard_.size(), 4u);
  EXPECT_EQ(heard_[0].msg, static_cast<UINT>(WM_INITMENU));
  EXPECT_EQ(heard_[0].wParam, reinterpret_cast<WPARAM>(main_));
  EXPECT_EQ(heard_[1].wParam, reinterpret_cast<WPARAM>(GetSubMenu(main_, 1)));
  EXPECT_EQ(heard_[1].lParam, 1);
  EXPECT_EQ(heard_[2].wParam, reinterpret_cast<WPARAM>(GetSubMenu(GetSubMenu(main_, 1), 0)));
  EXPECT_EQ(Commands(), std::vector<UINT>{32792});
  // main_ was reloaded in SetUp, so 32775 is grayed again even though an earlier test enabled it.
  EXPECT_FALSE(rv::menu::ChooseCommand(owner_, 32775));  // grayed in the template
  EXPECT_FALSE(rv::menu::ChooseCommand(owner_, 4242));
  // Detached so the window no longer holds main_ when TearDown destroys the window and the menu
  // separately.
  SetMenu(owner_, nullptr);
}

TEST_F(MenuTest, AcceleratorsSendCommandsFromKeyStrokes) {
  HACCEL accel = LoadAccelerators(nullptr, MAKEINTRESOURCE(146));
  ASSERT_TRUE(accel);
  // A null buffer makes the call return the number of entries, 7.
  EXPECT_EQ(CopyAcceleratorTable(accel, nullptr, 0), 7);
  // Each row posts one key stroke with the given modifier flags and lists the commands expected
  // from it. An entry matches only when its modifiers equal those held, so Ctrl+Shift+X and a
  // plain Alt+A give nothing.
  struct Case {
    WORD vk;
    BYTE modifiers;
    std::vector<UINT> commands;
  } cases[] = {
      {'X', FCONTROL, {1}},
      {'X', 0, {}},
      {'X', FCONTROL | FSHIFT, {}},  // modifiers must match exactly
      {'C', FCONTROL, {32793}},
      {VK_F6, 0, {32792}},
      {VK_F4, FCONTROL, {}},
      {'A', FALT | FSHIFT, {32775}},
      {'A', FALT, {}},
      {'Q', 0, {40001}},  // a character entry: the WM_CHAR 'q' of the key stroke
  };
  for (const Case& c : cases) {
    heard_.clear();
    rv::keyboard::PostKeyStroke(owner_, c.vk, c.modifiers);
    Pump(accel);
    EXPECT_EQ(Commands(), c.commands) << c.vk << "/" << int(c.modifiers);
    for (const Heard& h : heard_)
      if (h.msg == WM_COMMAND) {
        // An accelerator marks its WM_COMMAND with 1 in the high word and puts no control handle
        // in lParam.
        EXPECT_EQ(HIWORD(h.wParam), 1) << "from an accelerator";
        EXPECT_EQ(h.lParam, 0);
      }
  }
  // A negative GetKeyState means the key is down, so this checks that PostKeyStroke also released
  // Ctrl.
  EXPECT_GE(GetKeyState(VK_CONTROL), 0);  // every key was released again

  // With the command in the window's menu: the menu is initialised first, and a grayed item
  // sends nothing.
  SetMenu(owner_, main_);
  heard_.clear();
  // The Alt+Shift+A entry maps to 32775, which is grayed in the reloaded template. The menu is
  // initialised, and then no command is sent.
  rv::keyboard::PostKeyStroke(owner_, 'A', FALT | FSHIFT);
  Pump(accel);
  EXPECT_EQ(Commands(), std::vector<UINT>{});
  ASSERT_FALSE(heard_.empty());
  EXPECT_EQ(heard_[0].msg, static_cast<UINT>(WM_INITMENU));
  heard_.clear();
  rv::keyboard::PostKeyStroke(owner_, VK_F6, 0);
  Pump(accel);
  EXPECT_EQ(Commands(), std::vector<UINT>{32792});
  SetMenu(owner_, nullptr);

  // A command of the window's system menu becomes WM_SYSCOMMAND.
  AppendMenu(GetSystemMenu(owner_, FALSE), MF_STRING, 16, "&About...");
  // The fields are fVirt, key and cmd: F3 as a virtual key sends 16.
  const ACCEL own[] = {{FVIRTKEY, VK_F3, 16}};
  HACCEL sysAccel = CreateAcceleratorTable(own, 1);
  ACCEL copy[2] = {};
  // The table holds one entry, so only one of the two slots is filled and the call returns 1.
  EXPECT_EQ(CopyAcceleratorTable(sysAccel, copy, 2), 1);
  EXPECT_EQ(copy[0].cmd, 16);
  heard_.clear();
  rv::keyboard::PostKeyStroke(owner_, VK_F3, 0);
  Pump(sysAccel);
  EXPECT_EQ(Commands(WM_SYSCOMMAND), std::vector<UINT>{16});
  EXPECT_EQ(Commands(), std::vector<UINT>{});
  DestroyAcceleratorTable(sysAccel);

  // The fields are hwnd, message, wParam, lParam, time and point. A key release matches no entry,
  // so it is not translated.
  MSG up{owner_, WM_KEYUP, 'X', 0, 0, {0, 0}};
  EXPECT_EQ(TranslateAccelerator(owner_, accel, &up), 0);
  EXPECT_TRUE(DestroyAcceleratorTable(accel));
  // The second destroy of the same table fails.
  EXPECT_FALSE(DestroyAcceleratorTable(accel));
}

}  // namespace
