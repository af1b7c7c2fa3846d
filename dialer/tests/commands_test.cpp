// The main dialog's menu commands against stand-ins for the key filter and the microphone lock:
// the tuning programs (which are not installed beside the test, so the launcher complains),
// the microphone panel, the remote-control switch, and the Phone Keys Tuner run from the menu
// with the telephone's keys going to it.
#include <functional>
#include <map>

#include "dialer/settings/registry_key.h"
#include "dialer/tests/dialer_fixture.h"
#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "mic_lock/gainlock/GainlockIds.h"
#include "platform/com/object.h"
#include "platform/window/accel.h"
#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/notify_icon.h"

namespace dialer_test {
namespace {

// A hosted control that logs each call as "Name" (method), "Name?" (get) or "Name=v" (put).
class FakeControl : public rv::com::Object<IDispatch> {
 public:
  // The names map each DISPID the fake answers to the name it logs. Any other DISPID gets
  // DISP_E_MEMBERNOTFOUND and leaves no log entry.
  explicit FakeControl(std::map<DISPID, std::string> names) : names_(std::move(names)) {}
  // Each answered call in the order it arrives. The tests clear it just before the step they
  // check.
  std::vector<std::string> log;
  // The last value put for each DISPID. Gets read from here, so an id never put reads as 0 because
  // operator[] inserts a zero.
  std::map<DISPID, LONG> values;
  // Runs after each entry is logged, so a test can look at the dialog's state at the moment a
  // given call reaches the control.
  std::function<void(const std::string&)> onCall;

  // No type information is offered. Together with the two stubs below, callers can reach members
  // only through Invoke by DISPID.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
    auto name = names_.find(id);
    if (name == names_.end()) return DISP_E_MEMBERNOTFOUND;
    std::string entry = name->second;
    if (flags & DISPATCH_PROPERTYPUT) {
      const VARIANT& v = params->rgvarg[0];
      // A VT_BOOL becomes 1 or 0, and any other type is read as lVal. For example, putting Locked
      // as VARIANT_FALSE logs "Locked=0".
      const LONG value = v.vt == VT_BOOL ? (v.boolVal != VARIANT_FALSE ? 1 : 0) : v.lVal;
      values[id] = value;
      entry += "=" + std::to_string(value);
    } else if ((flags & DISPATCH_PROPERTYGET) && !(flags & DISPATCH_METHOD)) {
      entry += "?";
      if (result) {
        result->vt = VT_I4;
        // Answers the stored value, such as 14 for VolumeThreshold after SetUp.
        result->lVal = values[id];
      }
    } else if (result) {
      result->vt = VT_BOOL;
      result->boolVal = VARIANT_TRUE;
    }
    // Logging comes before the hook, so the hook sees the entry already in log.
    log.push_back(entry);
    if (onCall) onCall(entry);
    return S_OK;
  }

 private:
  std::map<DISPID, std::string> names_;
};

// Runs a piece of the test from within the next modal loop (a posted message it handles).
class Inside {
 public:
  // The class name and message id this helper registers and posts to itself.
  static constexpr char kClass[] = "RvInsideModal";
  static constexpr UINT kRun = WM_APP + 77;
  // A hidden popup on the test's thread. Its posted message is handled by whatever loop pumps next
  // on this thread, including a modal dialog's loop.
  Inside() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &Inside::Proc;
    wc.lpszClassName = kClass;
    RegisterClass(&wc);
    hwnd_ = CreateWindowEx(0, kClass, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    // Messages handled during CreateWindowEx arrive before this pointer is stored. Proc sees a
    // null self for them and passes them to DefWindowProc.
    SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~Inside() { DestroyWindow(hwnd_); }
  // Only one step is held. Posting again before it runs replaces the earlier step.
  void Post(std::function<void()> step) {
    step_ = std::move(step);
    PostMessage(hwnd_, kRun, 0, 0);
  }
  bool ran = false;

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<Inside*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self && msg == kRun && self->step_) {
      // The step is taken out before it runs, so a step that pumps messages itself cannot run
      // twice. ran is set first, so it stays true even if an ASSERT inside the step returns early.
      auto step = std::move(self->step_);
      self->step_ = nullptr;
      self->ran = true;
      step();
      return 0;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }
  HWND hwnd_ = nullptr;
  std::function<void()> step_;
};

class CommandsTest : public DialerTest {
 protected:
  void SetUp() override {
    DialerTest::SetUp();
    // Each fake logs only the members named here, under these names.
    dtmf = rv::com::MakeObject<FakeControl>(std::map<DISPID, std::string>{
        {tonesift::dispidVolumeThreshold, "VolumeThreshold"},
        {tonesift::dispidStart, "Start"},
        {tonesift::dispidStop, "Stop"},
        {tonesift::dispidClear, "Clear"}});
    mic = rv::com::MakeObject<FakeControl>(std::map<DISPID, std::string>{
        {gainlock::dispidVolume, "Volume"},
        {gainlock::dispidLocked, "Locked"},
        {gainlock::dispidVisible, "Visible"},
        {gainlock::dispidShowMic, "ShowMic"},
        {gainlock::dispidHideMic, "HideMic"}});
    // Starting values: threshold 14 is what the tuner shows. Volume 50 is what auto tuning puts
    // back when no MicVolume is stored.
    dtmf->values[tonesift::dispidVolumeThreshold] = 14;
    mic->values[gainlock::dispidVolume] = 50;
    // The fakes become the dialog's key filter and microphone lock. This must happen before any
    // command reaches the dialog.
    ASSERT_TRUE(dlg().m_ctlDtmf.AttachDispatch(dtmf.Get()));
    ASSERT_TRUE(dlg().m_ctlMic.AttachDispatch(mic.Get()));
    // Gives the tuner its owner before any test opens it.
    dlg().m_dlgKeysTuner.SetOwner(&dlg(), Hwnd());
  }

  HWND Hwnd() { return dlg().GetSafeHwnd(); }
  // The message is sent, so the handler has run on return. Pump then handles whatever the handler
  // posted.
  void Command(UINT id) {
    SendMessage(Hwnd(), WM_COMMAND, id, 0);
    Pump();
  }
  bool Visible() { return IsWindowVisible(Hwnd()) != FALSE; }
  std::vector<std::string> Boxes() {
    std::vector<std::string> texts;
    for (const auto& box : rv::msgbox::Records()) texts.push_back(box.text);
    return texts;
  }
  // The icon of tray entry 135, the same id the tests pass as wParam with kTrayMsg. Returns
  // nullptr when no such entry exists.
  HICON TrayIcon() {
    for (const auto& icon : rv::notify::Icons())
      if (icon.id == 135) return icon.icon;
    return nullptr;
  }
  // LoadIcon hands out a shared handle per resource, so handles can be compared directly with the
  // dialog's icons.
  static HICON Icon(WORD id) { return LoadIcon(rv::res::ExecutableModule(), MAKEINTRESOURCE(id)); }

  rv::com::ComPtr<FakeControl> dtmf;
  rv::com::ComPtr<FakeControl> mic;
};

using Calls = std::vector<std::string>;

// Commands that stop the key filter pause afterwards; the pause moves the virtual clock itself.
class PausingCommandsTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    rv::clock::SetAutoAdvance(true);
  }
  void TearDown() override {
    // Switched off before the base TearDown, so later tests start without it.
    rv::clock::SetAutoAdvance(false);
    CommandsTest::TearDown();
  }
};

TEST_F(PausingCommandsTest, EachCommandDoesWhatItsMenuItemSays) {
  struct Case {
    const char* name;
    UINT id;
    bool shownFirst;
    bool storedMicVolume;  // "MicVolume" of the "Microphone" settings is 37
    Calls boxes, dtmfCalls, micCalls;
    bool shownAfter;  // 31 s after the command: re-armed auto-hide, or shown again
  } cases[] = {
      {"auto tuning", 32785, true, true, {"Error # 2"}, {"Stop", "Start"},
       {"Locked=0", "Volume?", "Volume=37", "Locked=1"}, true},
      {"auto tuning, tray", 32789, false, false, {"Error # 2"}, {"Stop", "Start"},
       {"Locked=0", "Volume?", "Volume=50", "Locked=1"}, false},
      {"audio wizard", 32794, true, false, {"Error # 2"}, {"Stop", "Start"}, {}, false},
      {"microphone", 32788, true, false, {}, {}, {"ShowMic"}, true},
      {"microphone, tray", 32779, true, false, {}, {}, {"ShowMic"}, false},
  };
  // Each case gets a fresh hive and mic volume 50, so the 37 stored in the first case does not
  // reach the next.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rv::registry::UseMemoryHive();
    mic->values[gainlock::dispidVolume] = 50;
    if (c.storedMicVolume) CAppSettings("Microphone").SetDWORD("MicVolume", 37);
    if (c.shownFirst) Command(32777);
    // Lets 30 s pass before the records are cleared, so nothing from that time is counted.
    Advance(30000);
    rv::msgbox::ClearRecords();
    dtmf->log.clear();
    mic->log.clear();
    bool busyWhileStopped = false;
    // Records whether m_bTuningBusy is set at the moment Stop arrives. After the command it must
    // be clear again.
    dtmf->onCall = [&](const std::string& call) {
      if (call == "Stop") busyWhileStopped = dlg().m_bTuningBusy;
    };

    // In the first case the filter is stopped and started around the tuning. The lock is released,
    // the volume is read and set to the stored 37, and the lock is set again.
    Command(c.id);
    EXPECT_EQ(Boxes(), c.boxes);
    EXPECT_EQ(dtmf->log, c.dtmfCalls);
    EXPECT_EQ(mic->log, c.micCalls);
    if (!c.dtmfCalls.empty()) {
      EXPECT_TRUE(busyWhileStopped) << "phone events are ignored while it runs";
    }
    EXPECT_FALSE(dlg().m_bTuningBusy);
    Advance(31000);
    EXPECT_EQ(Visible(), c.shownAfter);
    dtmf->onCall = nullptr;
    // Command 32793 (Ctrl+C, and the system test's Close) hides the window, so the next case
    // starts hidden.
    Command(32793);
  }
}

TEST_F(PausingCommandsTest, RemoteControlSwitchFollowsTheFilterWithTrayAndWindowIcon) {
  struct Step {
    UINT id;
    const char* call;
    WORD icon;
    const char* mainMenu;
    const char* trayMenu;
  } steps[] = {
      {32773, "Start", 130, "Disable Remote Control\tF4", "Disable Remote Control"},
      {32773, "Stop", 131, "Enable Remote Control\tF4", "Enable Remote Control"},
      {32790, "Start", 130, "Disable Remote Control\tF4", "Disable Remote Control"},
  };
  SetWindowText(Hwnd(), "Halvic@Ringvale 2.1.0");
  // Command 32773 toggles the filter twice, then the tray's 32790 turns it back on. Icon 130 goes
  // with Start and 131 with Stop.
  for (const Step& s : steps) {
    SCOPED_TRACE(s.id);
    dtmf->log.clear();
    Command(s.id);
    EXPECT_EQ(dtmf->log, Calls{s.call});
    EXPECT_EQ(TrayIcon(), Icon(s.icon));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(Hwnd(), WM_GETICON, ICON_BIG, 0)), Icon(s.icon));
    EXPECT_EQ(reinterpret_cast<HICON>(SendMessage(Hwnd(), WM_GETICON, ICON_SMALL, 0)), Icon(s.icon));

    HMENU bar = GetMenu(Hwnd());
    // WM_INITMENU lets the dialog rewrite the item before it is read. The main menu text carries
    // "\tF4", the accelerator for 32773.
    SendMessage(Hwnd(), WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    char text[64] = {};
    GetMenuString(bar, 32773, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, s.mainMenu);
    rv::menu::ClearRecords();
    // The popup is answered with choice 0, so it closes without a command and only its items are
    // recorded.
    rv::menu::QueueChoices({0});
    SendMessage(Hwnd(), CHalvicRingvaleDlg::kTrayMsg, 135, WM_RBUTTONUP);
    Pump();
    ASSERT_EQ(rv::menu::Records().size(), 1u);
    // The remote-control switch is the tray menu's second item.
    EXPECT_EQ(rv::menu::Records()[0].items[1].text, s.trayMenu);
  }
}

TEST_F(CommandsTest, MenusCheckTheMicrophoneWhenItIsLocked) {
  // The check mark follows Locked in both menus, first set and then cleared. The tray item also
  // stays enabled.
  for (LONG locked : {1, 0}) {
    mic->values[gainlock::dispidLocked] = locked;
    HMENU bar = GetMenu(Hwnd());
    SendMessage(Hwnd(), WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    EXPECT_EQ((GetMenuState(bar, 32788, MF_BYCOMMAND) & MF_CHECKED) != 0, locked != 0);

    rv::menu::ClearRecords();
    rv::menu::QueueChoices({0});
    SendMessage(Hwnd(), CHalvicRingvaleDlg::kTrayMsg, 135, WM_RBUTTONUP);
    Pump();
    const auto records = rv::menu::Records();
    ASSERT_EQ(records.size(), 1u);
    bool found = false;
    for (const auto& item : records[0].items) {
      if (item.id != 32779) continue;
      found = true;
      EXPECT_EQ((item.state & MF_CHECKED) != 0, locked != 0);
      EXPECT_EQ(item.state & (MF_GRAYED | MF_DISABLED), 0u);
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(CommandsTest, ManualTuningGivesThePhoneKeysToTheTuner) {
  // Attaching first lets the call after the tuner closes reach the client as "CALL 12".
  Attach();
  dlg().QueueDtmfEvent(1, "9");  // a digit already dialled is forgotten by the tuning
  Pump();
  ASSERT_EQ(dlg().Dialed(), "9");
  SoundCalls().clear();
  dtmf->log.clear();

  // The step runs inside the tuner's modal loop opened at the end. That SendMessage does not
  // return until the step clicks the tuner's button 1.
  Inside inside;
  inside.Post([&] {
    HWND tuner = dlg().m_dlgKeysTuner.GetSafeHwnd();
    ASSERT_NE(tuner, nullptr);
    EXPECT_TRUE(dlg().m_bTuningBusy);
    auto text = [&](int id) {
      char t[128] = {};
      GetDlgItemText(tuner, id, t, sizeof t);
      return std::string(t);
    };
    EXPECT_EQ(text(1037), "14") << "the filter's threshold";

    // The tuner shows the digits in 1046 and their count in 1044: "12" gives "2". Event 3 empties
    // both.
    Keys("12");
    Event(2, "12");  // the call command of "12#"
    Event(4);
    Event(5);
    EXPECT_EQ(text(1046), "12");
    EXPECT_EQ(text(1044), "2");
    Event(3);  // "*#"
    EXPECT_EQ(text(1046), "");
    EXPECT_EQ(text(1044), "0");
    EXPECT_TRUE(client->commands.empty()) << "no client command while tuning";
    EXPECT_TRUE(SoundCalls().empty()) << "no dial tone either";

    // One scroll step raises the threshold from 14 to 15. The new value is put on the filter and
    // stored under Tonesift\Threshold.
    rv::controls::Scroll(GetDlgItem(tuner, 1035), SB_LINERIGHT);
    EXPECT_EQ(dtmf->values[tonesift::dispidVolumeThreshold], 15);
    EXPECT_EQ(CAppSettings("Tonesift").GetDWORD("Threshold", 0), 15u);

    // No tray menu meanwhile; asking for the tuner again only brings it forward.
    rv::menu::ClearRecords();
    SendMessage(Hwnd(), CHalvicRingvaleDlg::kTrayMsg, 135, WM_RBUTTONUP);
    EXPECT_TRUE(rv::menu::Records().empty());
    // A second request while the tuner is open keeps the same window and the busy flag.
    SendMessage(Hwnd(), WM_COMMAND, 32792, 0);
    EXPECT_TRUE(dlg().m_bTuningBusy);
    EXPECT_EQ(dlg().m_dlgKeysTuner.GetSafeHwnd(), tuner);

    rv::controls::Click(GetDlgItem(tuner, 1));
  });
  SendMessage(Hwnd(), WM_COMMAND, 32792, 0);
  EXPECT_TRUE(inside.ran);
  EXPECT_EQ(dlg().m_dlgKeysTuner.GetSafeHwnd(), nullptr);
  EXPECT_FALSE(dlg().m_bTuningBusy);
  EXPECT_EQ(dlg().Dialed(), "");
  EXPECT_EQ(dlg().DialedEditText(), "");
  // The filter is only read, set and cleared; it is never stopped or started.
  EXPECT_EQ(dtmf->log, (Calls{"VolumeThreshold?", "VolumeThreshold=15", "Clear"}));

  // Calls work again afterwards.
  Event(2, "12");
  EXPECT_EQ(client->commands, Calls{"CALL 12"});
}

TEST_F(CommandsTest, ExitEndsAnOpenTunerAndHidesTheMicrophonePanel) {
  // With Visible at 1, exit is expected to call HideMic.
  mic->values[gainlock::dispidVisible] = 1;
  Inside inside;
  inside.Post([&] {
    ASSERT_NE(dlg().m_dlgKeysTuner.GetSafeHwnd(), nullptr);
    // Exit (command 1) is sent from inside the tuner's loop, so it must end the tuner as well as
    // the dialog.
    SendMessage(Hwnd(), WM_COMMAND, 1, 0);
  });
  SendMessage(Hwnd(), WM_COMMAND, 32792, 0);
  EXPECT_TRUE(inside.ran);
  EXPECT_EQ(dlg().m_dlgKeysTuner.GetSafeHwnd(), nullptr);
  EXPECT_TRUE(rv::dialog::IsEnded(Hwnd()));
  // No address book control answers here, so its step fails and both steps run once more.
  EXPECT_EQ(mic->log, (Calls{"Visible?", "HideMic", "Visible?", "HideMic"}));
  EXPECT_FALSE(dlg().m_bTuningBusy);
}

// The program's keyboard shortcuts, typed at a window and translated through the dialer's table
// as the application's message filter does.
TEST_F(CommandsTest, ShortcutsOfTheAcceleratorTable) {
  // Static because the window procedure is a captureless lambda, which is what lets it convert to
  // WNDPROC.
  static std::vector<UINT> commands;
  commands.clear();
  WNDCLASSA wc{};
  wc.lpfnWndProc = [](HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) -> LRESULT {
    if (msg == WM_COMMAND) commands.push_back(LOWORD(wParam));
    return DefWindowProc(hwnd, msg, wParam, lParam);
  };
  wc.lpszClassName = "RvShortcutTarget";
  RegisterClass(&wc);
  HWND target = CreateWindowEx(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  // Accelerator table 146 from the executable's resources.
  HACCEL table = LoadAccelerators(rv::res::ExecutableModule(), MAKEINTRESOURCE(146));
  ASSERT_NE(table, nullptr);

  const struct {
    WORD vk;
    BYTE modifiers;
    UINT command;  // 0: none
  } keys[] = {{'C', FCONTROL, 32793}, {VK_F2, 0, 32791}, {VK_F4, 0, 32773}, {VK_F6, 0, 32792},
              {'X', FCONTROL, 1},     {'C', 0, 0},       {VK_F5, 0, 0}};
  for (const auto& k : keys) {
    commands.clear();
    rv::keyboard::PostKeyStroke(target, k.vk, k.modifiers);
    MSG m;
    // Drains the posted keystroke. TranslateAccelerator sends a matching key-down to target as
    // WM_COMMAND, and other messages are dispatched as they are.
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE))
      if (!TranslateAccelerator(target, table, &m)) DispatchMessage(&m);
    // Exactly one command per mapped key and none otherwise. The key code is printed on failure.
    EXPECT_EQ(commands, k.command ? std::vector<UINT>{k.command} : std::vector<UINT>{}) << k.vk;
  }
  DestroyWindow(target);
}

}  // namespace
}  // namespace dialer_test
