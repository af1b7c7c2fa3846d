// Dialogs from templates: modal and modeless life, the dialog keyboard, dialog units and fonts,
// item helpers, the system menu, and data exchange through the dialog class.
#include <gtest/gtest.h>

#include <chrono>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/session/session.h"
#include "platform/window/accel.h"
#include "platform/window/dialog.h"
#include "platform/window/dialog_class.h"
#include "platform/window/ddx.h"
#include "platform/window/gdi.h"
#include "platform/window/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/resources.h"
#include "platform/window/tests/dialog_fixture.h"

using namespace rv::res::dialog_fixture;

namespace {

// The comma expression calls rv::session::UseFolder once during static initialisation, before any
// test runs; the stored value is only true, and SetUp reads it so the call is kept.
const bool kNoSession = (rv::session::UseFolder(""), true);

// What a dialog procedure saw.
struct Seen {
  std::vector<UINT> commands;  // LOWORD of WM_COMMAND
  // The lParam of each recorded WM_COMMAND, in step with commands; it is 0 when no control sent
  // the command, as with Esc giving IDCANCEL.
  std::vector<LPARAM> commandCtl;
  std::vector<UINT> sysCommands;
  // The lParam of WM_INITDIALOG, which is the value passed as the last argument of DialogBoxParam
  // or CreateDialogParam.
  LPARAM initParam = 0;
  // The wParam of WM_INITDIALOG: the control the dialog manager means to focus.
  HWND initFocus = nullptr;
  DWORD timerTick = 0;
  // Atomic because helper threads poll it while the dialog's own thread sets it in WM_INITDIALOG.
  std::atomic<HWND> hwnd{nullptr};
};
// Dialog procedures are plain functions, so they reach the running test's record through this
// pointer, which SetUp sets and TearDown clears.
Seen* g_seen = nullptr;

// Returning TRUE from WM_INITDIALOG lets the dialog manager give focus to the control in wParam.
INT_PTR RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      g_seen->initParam = lParam;
      g_seen->initFocus = reinterpret_cast<HWND>(wParam);
      g_seen->hwnd = hwnd;
      return TRUE;
    case WM_COMMAND:
      // Code 0 is a click or menu choice and 1 an accelerator; larger codes are notifications,
      // such as edit changes caused by SetDlgItemText, which would clutter commands.
      if (HIWORD(wParam) > 1) return FALSE;  // control notifications other than clicks
      g_seen->commands.push_back(LOWORD(wParam));
      g_seen->commandCtl.push_back(lParam);
      return TRUE;
    case WM_SYSCOMMAND:
      g_seen->sysCommands.push_back(static_cast<UINT>(wParam));
      return FALSE;  // default handling goes on (SC_CLOSE -> WM_CLOSE -> IDCANCEL)
  }
  return FALSE;
}

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kNoSession;
    g_seen = &seen_;
    // Message box records and answers are cleared so each test counts only its own boxes.
    rv::msgbox::ClearRecords();
    rv::msgbox::ClearAnswers();
  }
  void TearDown() override {
    // Tests may already have destroyed dlg_ themselves, hence the IsWindow check; the pump then
    // drains whatever destruction left queued.
    if (dlg_ && IsWindow(dlg_)) DestroyWindow(dlg_);
    Pump();
    g_seen = nullptr;
    // Tests that switched to the virtual clock get the real one back here.
    rv::clock::UseRealClock();
  }
  void Pump() {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      // IsDialogMessage gives the dialog its keyboard behaviour (Enter, Esc, Tab) before normal
      // translation; the IsWindow check lets the loop go on after a message destroyed the dialog.
      if (dlg_ && IsWindow(dlg_) && IsDialogMessage(dlg_, &m)) continue;
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  void Key(WORD vk) {
    // The key is posted to the dialog itself, not the focused control; Pump hands it to
    // IsDialogMessage. An lParam of 1 is a repeat count of one.
    PostMessage(dlg_, WM_KEYDOWN, vk, 1);
    Pump();
  }
  Seen seen_;
  HWND dlg_ = nullptr;
};

// ---- modal --------------------------------------------------------------------------------------

INT_PTR TimerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A 15000 ms timer. Under the virtual clock started at 1000 it fires at 1000 + 15000 = 16000.
  if (msg == WM_INITDIALOG) SetTimer(hwnd, 98765, 15000, nullptr);
  if (msg == WM_TIMER && wParam == 98765) {
    g_seen->timerTick = GetTickCount();
    KillTimer(hwnd, 98765);
    EndDialog(hwnd, 42);
    return TRUE;
  }
  // Every other message goes to RecordingProc, so WM_INITDIALOG still publishes the handle for the
  // helper thread.
  return RecordingProc(hwnd, msg, wParam, lParam);
}

TEST_F(DialogTest, ModalDialogEndsWithTheResultOfATimerAndFreesItsOwner) {
  // Time only moves when Advance is called, so the timer can fire only after the helper thread has
  // sampled the owner and dialog.
  rv::clock::UseVirtualClock(1000);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "RvDialogOwner";
  RegisterClass(&wc);
  HWND owner = CreateWindowEx(0, "RvDialogOwner", "owner", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                              nullptr, nullptr);
  std::atomic<bool> ownerDisabled{false}, shown{false};
  // The helper waits for the handle, then for visibility (at most 5000 × 1 ms), and records the
  // owner's state while the modal loop runs. Only then does it advance the clock to fire the
  // timer.
  std::thread clock([&] {
    while (!seen_.hwnd) std::this_thread::yield();
    // The handle is known from WM_INITDIALOG on; the dialog shows once that returns.
    for (int i = 0; i < 5000 && !IsWindowVisible(seen_.hwnd.load()); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ownerDisabled = !IsWindowEnabled(owner);
    shown = IsWindowVisible(seen_.hwnd.load()) != FALSE;
    rv::clock::Advance(15000);
  });
  // This call blocks in the modal loop until EndDialog; 0x1234 reaches WM_INITDIALOG as lParam.
  INT_PTR r = DialogBoxParam(nullptr, MAKEINTRESOURCE(kTunerDialog), owner, TimerProc, 0x1234);
  clock.join();
  EXPECT_EQ(r, 42);
  EXPECT_EQ(seen_.initParam, 0x1234);
  EXPECT_EQ(seen_.timerTick, 16000u);  // the loop waited on the process clock
  EXPECT_TRUE(ownerDisabled);
  EXPECT_TRUE(shown);
  // The owner is enabled again once the modal call returns.
  EXPECT_TRUE(IsWindowEnabled(owner));
  EXPECT_FALSE(IsWindow(seen_.hwnd.load()));  // DialogBox destroys its dialog
  DestroyWindow(owner);
}

TEST_F(DialogTest, EndDialogFromAnotherThreadWakesTheLoop) {
  std::thread other([&] {
    while (!seen_.hwnd) std::this_thread::yield();
    // EndDialog is called from a thread other than the dialog's; the modal loop must still notice
    // and return 7.
    EXPECT_TRUE(EndDialog(seen_.hwnd.load(), 7));
  });
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(kTunerDialog), nullptr, RecordingProc, 0), 7);
  other.join();
}

INT_PTR EndAtOnce(HWND hwnd, UINT msg, WPARAM, LPARAM) {
  // EndDialog during WM_INITDIALOG: the modal call still returns this value.
  if (msg == WM_INITDIALOG) EndDialog(hwnd, 5);
  // TRUE for WM_INITDIALOG only; every other message gets default handling.
  return msg == WM_INITDIALOG;
}

TEST_F(DialogTest, ModalFailuresAndEndingDuringInitialisation) {
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(kTunerDialog), nullptr, EndAtOnce, 0), 5);
  // A template number with no dialog in the module makes the call fail with -1.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(999), nullptr, RecordingProc, 0), -1);
  HWND gone = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(0x7FFE0002));
  // A handle value that is not a live window as owner gives 0 rather than -1.
  EXPECT_EQ(DialogBoxParam(nullptr, MAKEINTRESOURCE(kTunerDialog), gone, RecordingProc, 0), 0);
}

// ---- keyboard -----------------------------------------------------------------------------------

TEST_F(DialogTest, EnterPressesTheDefaultButtonAndEscCancels) {
  // A modeless dialog: the call returns once WM_INITDIALOG has been handled.
  dlg_ = CreateDialogParam(nullptr, MAKEINTRESOURCE(kTunerDialog), nullptr, RecordingProc, 0);
  ASSERT_TRUE(dlg_);
  EXPECT_EQ(seen_.initFocus, GetDlgItem(dlg_, kClose));  // first tab stop
  EXPECT_EQ(GetFocus(), GetDlgItem(dlg_, kClose));

  // The focus goes to the scroll bar, which is no push button, so Enter falls to the default
  // button.
  SetFocus(GetDlgItem(dlg_, kBar));
  Key(VK_RETURN);  // the default push button (BS_DEFPUSHBUTTON "Close")
  Key(VK_ESCAPE);  // IDCANCEL, though no control has that id
  ASSERT_EQ(seen_.commands, (std::vector<UINT>{kClose, IDCANCEL}));
  EXPECT_EQ(seen_.commandCtl[0], reinterpret_cast<LPARAM>(GetDlgItem(dlg_, kClose)));
  EXPECT_EQ(seen_.commandCtl[1], 0);

  // DM_GETDEFID answers with the id in the low word and DC_HASDEFID in the high word.
  SendMessage(dlg_, DM_SETDEFID, kClear, 0);
  EXPECT_EQ(SendMessage(dlg_, DM_GETDEFID, 0, 0), MAKELONG(kClear, DC_HASDEFID));
  Key(VK_RETURN);
  EnableWindow(GetDlgItem(dlg_, kClear), FALSE);
  Key(VK_RETURN);  // a disabled default button gives nothing
  SetFocus(GetDlgItem(dlg_, kClose));
  Key(VK_RETURN);  // a focused push button is the one Enter presses
  // Trace: Enter on the bar gives kClose, Esc gives IDCANCEL, Enter gives kClear, the disabled
  // kClear adds nothing, then focused kClose.
  EXPECT_EQ(seen_.commands, (std::vector<UINT>{kClose, IDCANCEL, kClear, kClose}));

  PostMessage(dlg_, WM_CLOSE, 0, 0);  // the close box: IDCANCEL
  Pump();
  EXPECT_EQ(seen_.commands.back(), static_cast<UINT>(IDCANCEL));
}

// ---- template, units, fonts ---------------------------------------------------------------------

TEST_F(DialogTest, TemplateUnitsFontAndPictureFollowTheTemplate) {
  dlg_ = CreateDialogParam(nullptr, MAKEINTRESOURCE(kTunerDialog), nullptr, RecordingProc, 0);
  ASSERT_TRUE(dlg_);
  char cls[32];
  GetClassName(dlg_, cls, sizeof cls);
  EXPECT_STREQ(cls, "#32770");
  EXPECT_FALSE(IsWindowVisible(dlg_));  // the template has no WS_VISIBLE
  // 8-point base units are 6 x 13: 237 x 195 units make a 356 x 317 client area.
  RECT rc{};
  GetClientRect(dlg_, &rc);
  // Units convert as x × 6 / 4 and y × 13 / 8, rounded. 237 × 6 / 4 = 355.5 gives 356 and 195 × 13
  // / 8 = 316.875 gives 317; for the bar, 13 → 19.5 → 20, 49 → 79.625 → 80, 209 → 313.5 → 314 and
  // 10 → 16.25 → 16.
  EXPECT_EQ(rc.right, 356);
  EXPECT_EQ(rc.bottom, 317);
  // The scroll bar at 13,49 209 x 10 units.
  HWND bar = GetDlgItem(dlg_, kBar);
  RECT br{};
  GetWindowRect(bar, &br);
  POINT at{br.left, br.top};
  ScreenToClient(dlg_, &at);
  EXPECT_EQ(at.x, 20);
  EXPECT_EQ(at.y, 80);
  EXPECT_EQ(br.right - br.left, 314);
  EXPECT_EQ(br.bottom - br.top, 16);
  RECT units{13, 49, 222, 59};
  MapDialogRect(dlg_, &units);
  EXPECT_EQ(units.left, 20);
  EXPECT_EQ(units.right, 333);
  // GetDialogBaseUnits belongs to no dialog and gives 8 x 16, unlike the 6 x 13 of this template's
  // font.
  EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, 16));

  // Every control shows the dialog's font, made from the template.
  HFONT font = reinterpret_cast<HFONT>(SendMessage(dlg_, WM_GETFONT, 0, 0));
  ASSERT_TRUE(font);
  // The control returns the very same font handle as the dialog.
  EXPECT_EQ(reinterpret_cast<HFONT>(SendMessage(bar, WM_GETFONT, 0, 0)), font);
  LOGFONTA lf{};
  ASSERT_EQ(GetObject(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
  EXPECT_STREQ(lf.lfFaceName, "MS Sans Serif");
  // Negative, so a character height rather than a cell height.
  EXPECT_EQ(lf.lfHeight, -11);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);

  // A picture static loads its icon from the resource number in the template.
  HICON icon = reinterpret_cast<HICON>(SendDlgItemMessage(dlg_, kPicture, STM_GETICON, 0, 0));
  ASSERT_TRUE(icon);
  // The same handle as LoadIcon on the executable module gives, so the static loads its icon from
  // there.
  EXPECT_EQ(icon, LoadIcon(rv::res::ExecutableModule(), MAKEINTRESOURCE(130)));
  EXPECT_EQ(rv::gdi::ImageOf(icon)->width, 32);

  DestroyWindow(dlg_);
  EXPECT_EQ(GetObject(font, sizeof lf, &lf), 0);  // the dialog's font went with it
}

TEST_F(DialogTest, UnknownControlClassesGoToTheFactoryOrGetAPlaceHolder) {
  std::vector<std::string> asked;
  // SetControlFactory returns the factory it replaced, restored at the end. The factory gets the
  // item's template and its rectangle already in pixels, and keeps the item's id so GetDlgItem
  // finds the control.
  auto previous = rv::dialog::SetControlFactory([&](HWND dialog, const rv::res::DialogItem& item, const RECT& px, HINSTANCE) {
    asked.push_back(item.windowClass);
    return CreateWindowEx(0, "Static", "hosted", item.style, px.left, px.top, px.right - px.left, px.bottom - px.top,
                          dialog, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), nullptr, nullptr);
  });
  dlg_ = CreateDialogParam(nullptr, MAKEINTRESOURCE(kFormDialog), nullptr, RecordingProc, 0);
  ASSERT_TRUE(dlg_);
  // Only the item whose class the dialog manager does not know reaches the factory, exactly once.
  EXPECT_EQ(asked, (std::vector<std::string>{"{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}"}));
  char text[16];
  GetDlgItemText(dlg_, kHosted, text, sizeof text);
  EXPECT_STREQ(text, "hosted");
  DestroyWindow(dlg_);

  // With no factory, that item still gets a window under its id.
  rv::dialog::SetControlFactory(nullptr);
  dlg_ = CreateDialogParam(nullptr, MAKEINTRESOURCE(kFormDialog), nullptr, RecordingProc, 0);
  ASSERT_TRUE(dlg_);
  EXPECT_TRUE(GetDlgItem(dlg_, kHosted));
  rv::dialog::SetControlFactory(previous);
}

// ---- item helpers -------------------------------------------------------------------------------

TEST_F(DialogTest, GetDlgItemIntReadsOnlyWholeNumbers) {
  dlg_ = CreateDialogParam(nullptr, MAKEINTRESOURCE(kFormDialog), nullptr, RecordingProc, 0);
  ASSERT_TRUE(dlg_);
  struct Case {
    const char* text;
    BOOL isSigned;
    BOOL ok;
    UINT value;
  } cases[] = {
      {"14", TRUE, TRUE, 14},
      {"  -3 ", TRUE, TRUE, static_cast<UINT>(-3)},
      {"-3", FALSE, FALSE, 0},
      {"12a", TRUE, FALSE, 0},
      {"", TRUE, FALSE, 0},
      {"2147483647", TRUE, TRUE, 2147483647u},
      {"2147483648", TRUE, FALSE, 0},
      {"4294967295", FALSE, TRUE, 4294967295u},
      {"4294967296", FALSE, FALSE, 0},
  };
  // Spaces around a number are accepted. A minus sign fails when unsigned. 2147483648 exceeds the
  // signed range, and 4294967296 the unsigned one.
  for (const Case& c : cases) {
    SetDlgItemText(dlg_, kNumber, c.text);
    // ok starts at 2, neither TRUE nor FALSE, so each check proves the call wrote the flag.
    BOOL ok = 2;
    EXPECT_EQ(GetDlgItemInt(dlg_, kNumber, &ok, c.isSigned), c.value) << c.text;
    EXPECT_EQ(ok, c.ok) << c.text;
  }
  // With the signed flag, the bit pattern of -5 is written as "-5".
  SetDlgItemInt(dlg_, kNumber, static_cast<UINT>(-5), TRUE);
  char text[16];
  // The returned length leaves out the terminating zero.
  EXPECT_EQ(GetDlgItemText(dlg_, kNumber, text, sizeof text), 2u);
  EXPECT_STREQ(text, "-5");
  BOOL ok = TRUE;
  EXPECT_EQ(GetDlgItemInt(dlg_, 4242, &ok, TRUE), 0u);  // no such control
  EXPECT_FALSE(ok);

  // The state set here reads back the same through IsDlgButtonChecked and through BM_GETCHECK.
  EXPECT_TRUE(CheckDlgButton(dlg_, kLock, BST_CHECKED));
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kLock), BST_CHECKED);
  EXPECT_EQ(SendDlgItemMessage(dlg_, kLock, BM_GETCHECK, 0, 0), BST_CHECKED);
}

// ---- menus of dialogs ---------------------------------------------------------------------------

TEST_F(DialogTest, SystemMenuItemsAreChosenAsSysCommands) {
  dlg_ = CreateDialogParam(nullptr, MAKEINTRESOURCE(kFormDialog), nullptr, RecordingProc, 0);
  ASSERT_TRUE(dlg_);
  HMENU bar = GetMenu(dlg_);
  EXPECT_EQ(GetMenuItemCount(bar), 3);  // menu 129 from the template

  // FALSE returns the window's own copy; a second call gives the same handle, so the appended
  // items stay.
  HMENU sys = GetSystemMenu(dlg_, FALSE);
  ASSERT_TRUE(sys);
  EXPECT_EQ(GetSystemMenu(dlg_, FALSE), sys);
  const int plain = GetMenuItemCount(sys);
  EXPECT_EQ(GetMenuItemID(sys, plain - 1), SC_CLOSE);
  AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenu(sys, MF_STRING, 16, "&About Sample...");

  // The chosen command reaches the procedure as WM_SYSCOMMAND once the queue is pumped.
  EXPECT_TRUE(rv::menu::ChooseSystemCommand(dlg_, 16));
  Pump();
  EXPECT_EQ(seen_.sysCommands, (std::vector<UINT>{16}));
  EXPECT_TRUE(rv::menu::ChooseSystemCommand(dlg_, SC_CLOSE));  // default: WM_CLOSE -> IDCANCEL
  Pump();
  EXPECT_EQ(seen_.commands, (std::vector<UINT>{IDCANCEL}));
  // An id not in the system menu is refused, and nothing is delivered.
  EXPECT_FALSE(rv::menu::ChooseSystemCommand(dlg_, 17));

  // TRUE puts back the plain menu and returns null.
  EXPECT_EQ(GetSystemMenu(dlg_, TRUE), nullptr);  // back to the plain menu
  EXPECT_EQ(GetMenuItemCount(GetSystemMenu(dlg_, FALSE)), plain);

  DestroyWindow(dlg_);
  EXPECT_FALSE(IsMenu(bar));  // a window's menu goes with it
}

// ---- the dialog class and data exchange ---------------------------------------------------------

class FormDialog : public CDialog {
 public:
  // The dialog is built from the kFormDialog template.
  FormDialog() : CDialog(kFormDialog) {}
  // Starting values, which data exchange writes into the controls when the dialog is created.
  int m_nNumber = 14;
  std::string m_strName = "abc";
  int m_nLock = BST_CHECKED;
  std::vector<std::string> script;  // texts typed into the number before each Enter

 protected:
  // The order matters: when a binding or its check fails, the exchange stops, so kName and kLock
  // are skipped. The range check sits right after the number it validates.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, kNumber, m_nNumber);
    DDV_MinMaxInt(dx, m_nNumber, 2, 100);
    DDX_Text(dx, kName, m_strName);
    DDX_Check(dx, kLock, m_nLock);
  }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Posted, so the scripted typing starts only once a message loop reads the queue.
    PostMessage(m_hWnd, WM_APP, 0, 0);
    return TRUE;
  }
  BOOL OnWndMsg(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
    // Each WM_APP uses up one script entry: it sets the text, queues Enter, then queues the next
    // WM_APP behind it, so each entry is tried after the previous Enter was handled. An empty
    // script falls through to default handling.
    if (msg != WM_APP || script.empty()) return FALSE;
    SetDlgItemText(m_hWnd, kNumber, script.front().c_str());
    script.erase(script.begin());
    PostMessage(m_hWnd, WM_KEYDOWN, VK_RETURN, 1);  // Enter: the default button, OK
    PostMessage(m_hWnd, WM_APP, 0, 0);
    *result = 0;
    return TRUE;
  }
};

TEST_F(DialogTest, DataExchangeRoundTripsAndStopsAtTheFirstFailure) {
  FormDialog form;
  // Create makes the dialog modeless and fills the controls from the members.
  ASSERT_TRUE(form.Create());
  dlg_ = form.m_hWnd;
  char text[32];
  GetDlgItemText(dlg_, kNumber, text, sizeof text);  // members went into the controls
  EXPECT_STREQ(text, "14");
  GetDlgItemText(dlg_, kName, text, sizeof text);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(IsDlgButtonChecked(dlg_, kLock), BST_CHECKED);

  SetDlgItemText(dlg_, kNumber, " 57 ");
  SetDlgItemText(dlg_, kName, "xyz");
  rv::controls::Click(GetDlgItem(dlg_, kLock));  // an auto check box: now clear
  // TRUE copies the controls into the members: " 57 " becomes 57 and the cleared box becomes
  // BST_UNCHECKED.
  EXPECT_TRUE(form.UpdateData(TRUE));
  EXPECT_EQ(form.m_nNumber, 57);
  EXPECT_EQ(form.m_strName, "xyz");
  EXPECT_EQ(form.m_nLock, BST_UNCHECKED);

  struct Case {
    const char* typed;
    const char* message;
  } failures[] = {{"150", "Enter a whole number between 2 and 100."}, {"12a", "Enter a whole number."}};
  for (const Case& c : failures) {
    rv::msgbox::ClearRecords();
    SetDlgItemText(dlg_, kNumber, c.typed);
    SetDlgItemText(dlg_, kName, "later");
    EXPECT_FALSE(form.UpdateData(TRUE)) << c.typed;
    auto boxes = rv::msgbox::Records();
    ASSERT_EQ(boxes.size(), 1u) << c.typed;
    EXPECT_EQ(boxes[0].text, c.message);
    // The box carries the dialog's caption.
    EXPECT_EQ(boxes[0].caption, "Form");
    // The focus is left on the control whose value failed.
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg_, kNumber));
    EXPECT_EQ(form.m_strName, "xyz");  // bindings after the failure were skipped
  }
  // The range check runs on the member, so it holds what was typed; text that is no number
  // never reaches it.
  EXPECT_EQ(form.m_nNumber, 150);
}

// A tray program's main dialog keeps itself hidden by refusing to be shown.
class HiddenDialog : public CDialog {
 public:
  HiddenDialog() : CDialog(kTunerDialog) {}
  // Starts true, so the check fails if WM_APP never ran.
  bool visibleInLoop = true;

 protected:
  BOOL OnInitDialog() override {
    PostMessage(m_hWnd, WM_APP, 0, 0);
    return TRUE;
  }
  BOOL OnWndMsg(UINT msg, WPARAM, LPARAM lParam, LRESULT* result) override {
    if (msg == WM_WINDOWPOSCHANGING) {
      // Any show that passes through a position change loses its show flag; the message counts as
      // handled with result 0.
      reinterpret_cast<WINDOWPOS*>(lParam)->flags &= ~SWP_SHOWWINDOW;
      *result = 0;
      return TRUE;
    }
    if (msg == WM_APP) {
      // WM_APP is read only inside the modal loop, after the dialog would normally have been
      // shown.
      visibleInLoop = IsWindowVisible(m_hWnd) != FALSE;
      EndDialog(IDCANCEL);
      return TRUE;
    }
    return FALSE;
  }
};

TEST_F(DialogTest, AModalDialogThatRefusesToShowStaysHidden) {
  HiddenDialog dialog;
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(dialog.visibleInLoop);
}

TEST_F(DialogTest, DoModalOnlyEndsWithOkWhenTheValuesPass) {
  FormDialog form;
  form.script = {"150", "57"};
  // Trace: "150" and Enter bring one message box and the dialog stays; "57" and Enter pass, and OK
  // ends it.
  EXPECT_EQ(form.DoModal(), IDOK);
  EXPECT_EQ(form.m_nNumber, 57);
  EXPECT_EQ(rv::msgbox::Records().size(), 1u);  // the first Enter was refused
  // Once DoModal returns, the object no longer holds a window.
  EXPECT_EQ(form.m_hWnd, nullptr);
}

}  // namespace
