/*
 * Runs the per-thread "Microphone Volume" panel and its lock on the microphone level. Load builds
 * the window and, in Form_Load, a MicScroll binding; it remembers the level found and turns the
 * lock on, and Unload stops both timers and puts the remembered level back. The lock check box
 * chooses between two timers: while locked, the system timer's ticks reach SetMicVal, which writes
 * LastVolume back, and while unlocked, the 100 ms follow timer moves the bar to the live level.
 * Every bar change, whether from the user, the follow timer or UpdateMicScroll, goes through
 * MicVolumeChange, which sets LastVolume, the label, the device and, while locked, the registry.
 */
#include "mic_lock/gainlock/frmMain.h"

#include <cstdio>

#include "mic_lock/gainlock/Units.h"
#include "mic_lock/gainlock/mdRegistry.h"
#include "mic_lock/gainlock/mdTimerAPI.h"
#include "mic_lock/mixer/mxTrap.h"
#include "platform/window/controls.h"

namespace mic_lock {
namespace {

constexpr const char* kPanelClass = "GainlockPanel";
// One panel per thread; only Load and Unload set or clear it, and WndProc finds its panel through
// it.
thread_local std::unique_ptr<frmMain> t_panel;

// The control id travels in the menu-handle slot, which is where a child window keeps its id, so
// GetDlgItem(hwnd_, id) finds the control later.
HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int id, int x, int y, int w,
           int h) {
  return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
}

// %g prints the shortest form, so 50 shows as "50" and the 0.5 floor used by MicVolumeChange shows
// as "0.5".
std::string FormatPercent(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

}  // namespace

// Drains every pending message of the thread, for any window, so scroll, command or timer handlers
// can run inside the caller before it goes on.
void DoEvents() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

frmMain* frmMain::Current() { return t_panel.get(); }

// The panel is stored before Form_Load runs, so Current() already sees it during loading; a second
// call returns the same panel without loading again.
frmMain& frmMain::Load() {
  if (!t_panel) {
    t_panel.reset(new frmMain());
    t_panel->Form_Load();
  }
  return *t_panel;
}

// Form_Unload restores the device while the panel and its window still exist; only then are they
// destroyed.
void frmMain::Unload() {
  if (!t_panel) return;
  t_panel->Form_Unload();
  t_panel.reset();
}

frmMain::frmMain() {
  // Registered while a panel exists and unregistered with it, so that a module unloaded and
  // loaded again never leaves the class pointing at code that has gone.
  WNDCLASSA wc{};
  wc.lpfnWndProc = &frmMain::WndProc;
  wc.lpszClassName = kPanelClass;
  RegisterClass(&wc);
  // Created without WS_VISIBLE, so the panel stays hidden until Show. WndProc does not know this
  // window yet, because t_panel is set only after the constructor returns, so messages sent during
  // creation get default handling.
  hwnd_ = CreateWindowEx(0, kPanelClass, "Microphone Volume", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 300,
                         200, nullptr, nullptr, nullptr, nullptr);
  Child(hwnd_, "Static", "Volume:", SS_LEFT, kLabel8, 8, 8, 50, 16);
  HWND chk = Child(hwnd_, "Button", "Lock Value", BS_AUTOCHECKBOX | WS_TABSTOP, kChkSave, 180, 8, 100, 16);
  SendMessage(chk, BM_SETCHECK, BST_CHECKED, 0);  // checked at design time
  Child(hwnd_, "Static", "00", SS_LEFT, kLblVolume, 60, 8, 50, 16);
  Child(hwnd_, "Button", "Close", BS_PUSHBUTTON | WS_TABSTOP, kCmdClose, 110, 150, 80, 24);
  Child(hwnd_, "Button", "Microphone Volume", BS_GROUPBOX, kFrameMic, 4, 30, 290, 80);
  HWND bar = Child(hwnd_, "ScrollBar", "", SBS_HORZ | WS_TABSTOP, kHScrollMicrophone, 30, 50, 230, 16);
  // The bar works in whole percent, 0..100, the same range SetHScrollMicrophone checks and
  // OnScroll clamps to; it starts at 50.
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);
  SetScrollPos(bar, SB_CTL, 50, FALSE);
  Child(hwnd_, "Static", "0", SS_LEFT, kLabel2, 10, 50, 16, 16);
  Child(hwnd_, "Static", "100", SS_LEFT, kLabel1, 262, 50, 30, 16);
  Child(hwnd_, "Static", "Please Lock Value and then decrease Volume, if echo happens.", SS_LEFT, kLabel9, 8,
        115, 280, 30);
  HWND hidden = Child(hwnd_, "Static", "", SS_LEFT, kLabel6, 8, 180, 10, 10);
  ShowWindow(hidden, SW_HIDE);
  Child(hwnd_, "Static", "", SS_LEFT, kImage1, 270, 8, 16, 16);
}

frmMain::~frmMain() {
  // The window goes first, because a class cannot be unregistered while a window of it still
  // exists.
  if (hwnd_) DestroyWindow(hwnd_);
  UnregisterClass(kPanelClass, nullptr);  // fails harmlessly while another thread's panel lives
}

bool frmMain::Visible() const { return IsWindowVisible(hwnd_) != FALSE; }
void frmMain::Show() { ShowWindow(hwnd_, SW_SHOW); }
void frmMain::Hide() { ShowWindow(hwnd_, SW_HIDE); }

int frmMain::HScrollMicrophone() const { return GetScrollPos(GetDlgItem(hwnd_, kHScrollMicrophone), SB_CTL); }

void frmMain::SetHScrollMicrophone(int position) {
  if (position < 0 || position > 100) throw mxError(380, "Invalid property value");
  // Writing the position the bar already holds runs no change event; UpdateMicScroll relies on
  // this and calls MicVolumeChange itself in that case.
  if (position == HScrollMicrophone()) return;
  SetScrollPos(GetDlgItem(hwnd_, kHScrollMicrophone), SB_CTL, position, TRUE);
  // An error in the change event is trapped here, after the bar has already moved.
  Trapped("HScrollMicrophone_Change Error", 0, [&] {
    MicVolumeChange();
    return 0;
  });
}

int frmMain::chkSave() const {
  return SendMessage(GetDlgItem(hwnd_, kChkSave), BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0;
}

void frmMain::SetChkSave(int value) {
  // Only a real change of the box runs chkSave_Click, which is why Form_Load calls chkSave_Click
  // directly when the box is already checked.
  if (value == chkSave()) return;
  SendMessage(GetDlgItem(hwnd_, kChkSave), BM_SETCHECK, value ? BST_CHECKED : 0, 0);
  chkSave_Click();
}

std::string frmMain::lblVolume() const {
  char text[64] = {};
  GetWindowText(GetDlgItem(hwnd_, kLblVolume), text, sizeof text);
  return text;
}

void frmMain::Form_Load() {
  Trapped("Form_Load ERROR", 0, [&] {
    MyMicObj = std::make_unique<MicScroll>(hwnd_);
    // The load-time level in whole percent, by truncating division: raw 40000 gives 61, and an
    // unreadable level (-1) gives 0.
    m_OldMicVal = RawToPercent(MyMicObj->Volume());
    // Both branches end in chkSave_Click with the box checked, so loading starts the lock timer
    // and stores Lock as 1.
    if (chkSave() == 1) {
      chkSave_Click();
    } else {
      SetChkSave(1);
    }
    return 0;
  });
}

void frmMain::Form_Unload() {
  Trapped("Form_Unload ERROR", 0, [&] {
    // Both timers stop before the restore, so no later tick writes LastVolume over the restored
    // level.
    SetMicVolumeTimer(false);
    KillMyTimer(kLockTimerId, hwnd_);
    // The restore is quantised to the load-time percent: raw 40000 was kept as 61 and comes back
    // as 61 * 655.35 = 39976.35, written as 39976.
    if (MyMicObj) MyMicObj->SetVolume(PercentToRaw(m_OldMicVal));
    MyMicObj.reset();
    return 0;
  });
}

void frmMain::chkSave_Click() {
  Trapped("chkSave_Click_ERROR", 0, [&] {
    const int value = chkSave();
    // Locked, the 250 ms lock timer starts and the follow timer stops, so the bar no longer tracks
    // outside changes; unlocked, the reverse. The box state is stored as Lock (1 or 0) either way.
    if (value == 1) {
      SetMyTimer(kLockTimerId, kLockTimerMs, nullptr, hwnd_);
      SetMicVolumeTimer(false);
    } else {
      KillMyTimer(kLockTimerId, hwnd_);
      SetMicVolumeTimer(true);
    }
    RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "Lock", static_cast<DWORD>(value));
    return 0;
  });
}

void frmMain::OnTimerEvent() {
  Trapped("timerValue_Timer Error", 0, [&] {
    SetMicVal();
    return 0;
  });
}

void frmMain::SetMicVal() {
  Trapped("SetMicVal ERROR", 0, [&] {
    // Pending messages, such as a queued scroll, run first, so the value written is the latest
    // LastVolume. While LastVolume still holds its initial 0, the lock writes raw 0.
    DoEvents();
    if (MyMicObj) MyMicObj->SetVolume(PercentToRaw(LastVolume));
    return 0;
  });
}

void frmMain::MicVolumeChange() {
  Trapped("MicVolumeChange ERROR", 0, [&] {
    LastVolume = HScrollMicrophone();
    // Position 0 becomes 0.5, so the lowest level this writes is PercentToRaw(0.5) = 328 rather
    // than 0, and the label shows "0.5"; position 50 writes 32768.
    if (LastVolume < 1) LastVolume = 0.5;
    SetWindowText(GetDlgItem(hwnd_, kLblVolume), FormatPercent(LastVolume).c_str());
    if (MyMicObj) MyMicObj->SetVolume(PercentToRaw(LastVolume));
    if (chkSave() == 1) {
      // The registry keeps whole percent: 0.5 rounds half to even to 0, and a stored 0 comes back
      // as 0.5 once it passes through the bar's change event.
      RegSetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "MicVolume", static_cast<DWORD>(RoundHalfEven(LastVolume)));
    }
    return 0;
  });
}

LONG frmMain::GetMicRegValue() {
  return Trapped("GetMicRegValue Error", LONG{0}, [&]() -> LONG {
    // When the application key is missing and cannot be created, the result is 0, after the error
    // message.
    if (!EnsureAppKey(kAppKey)) return 0;
    DWORD value = 0;
    // A missing or malformed MicVolume falls back to the device's current level in percent, so a
    // first run starts from the level it finds.
    RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "MicVolume", value,
                static_cast<DWORD>(RawToPercent(MyMicObj->Volume())));
    return static_cast<LONG>(value);
  });
}

void frmMain::UpdateMicScroll() {
  Trapped("UpdateMicScroll Error", 0, [&] {
    DoEvents();
    const LONG v = GetMicRegValue();
    // The stored percent is written and then read back, so the bar shows what the device accepted
    // rather than the stored number.
    MyMicObj->SetVolume(PercentToRaw(v));
    const int position = static_cast<int>(RawToPercent(MyMicObj->Volume()));
    if (position == HScrollMicrophone()) {
      // The bar already stands there, so no change event runs; the lock must still hold this
      // level and not the 0 that LastVolume starts with.
      MicVolumeChange();
    } else {
      SetHScrollMicrophone(position);
    }
    DWORD lock = 1;
    // Lock defaults to on when the value is missing, and SetChkSave runs chkSave_Click only when
    // this state differs from the box.
    RegGetDWORD(HKEY_LOCAL_MACHINE, kAppKey, "Lock", lock, 1);
    SetChkSave(lock != 0 ? 1 : 0);
    return 0;
  });
}

void frmMain::SetMicVolumeTimer(bool enabled) {
  // The flag mirrors the follow timer, so repeated calls neither restart nor kill it twice, and
  // WndProc ignores its ticks while the flag is off.
  if (enabled == micVolumeTimerEnabled_) return;
  micVolumeTimerEnabled_ = enabled;
  if (enabled) {
    SetTimer(hwnd_, kMicVolumeTimerId, kMicVolumeTimerMs, nullptr);
  } else {
    KillTimer(hwnd_, kMicVolumeTimerId);
  }
}

void frmMain::MicVolumeTimer_Timer() {
  if (!MyMicObj) return;
  try {
    // With the lock off, this is how outside changes reach the bar. The change event it triggers
    // writes the level back quantised: raw 40000 reads as 61 and is written as 39976.
    SetHScrollMicrophone(static_cast<int>(RawToPercent(MyMicObj->Volume())));
  } catch (const mxError&) {
    // A level outside the bar's range (a control wider than 0..65535) is not followed.
  }
}

void frmMain::OnScroll(WORD code, int thumb) {
  const int pos = HScrollMicrophone();
  int next = pos;
  // Line steps move 1, page steps 5, the ends jump to 0 or 100, and the thumb codes take the
  // dragged position; any other code, such as SB_ENDSCROLL, changes nothing.
  switch (code) {
    case SB_LINELEFT: next = pos - 1; break;
    case SB_LINERIGHT: next = pos + 1; break;
    case SB_PAGELEFT: next = pos - 5; break;
    case SB_PAGERIGHT: next = pos + 5; break;
    case SB_LEFT: next = 0; break;
    case SB_RIGHT: next = 100; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = thumb; break;
    default: return;
  }
  // Clamping keeps the bar in range, so 98 plus a page step gives 100 instead of the exception
  // SetHScrollMicrophone raises for 103.
  next = next < 0 ? 0 : (next > 100 ? 100 : next);
  if (code == SB_THUMBTRACK) {
    // Dragging: the scroll event, which moves the level with the thumb.
    if (next == pos) return;
    SetScrollPos(GetDlgItem(hwnd_, kHScrollMicrophone), SB_CTL, next, TRUE);
    Trapped("HScrollMicrophone_Scroll Error", 0, [&] {
      MicVolumeChange();
      return 0;
    });
    return;
  }
  // Every other code goes through the setter, which skips the change event when the position did
  // not move.
  SetHScrollMicrophone(next);
}

LRESULT frmMain::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Only the thread's own panel window is served; messages for it before t_panel is set, or after
  // it is cleared, get default handling.
  frmMain* self = t_panel && t_panel->hwnd_ == hwnd ? t_panel.get() : nullptr;
  if (self) {
    switch (msg) {
      case WM_TIMER:
        // Only the follow timer is handled here; other timer ids go on to DefWindowProc.
        if (wParam == kMicVolumeTimerId) {
          if (self->micVolumeTimerEnabled_) self->MicVolumeTimer_Timer();
          return 0;
        }
        break;
      case WM_HSCROLL:
        // The thumb position is the high word of wParam, taken as a signed 16-bit value.
        self->OnScroll(LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
        return 0;
      case WM_COMMAND:
        // The auto check box has already toggled itself on click, so chkSave_Click reads the new
        // state.
        if (LOWORD(wParam) == kChkSave && HIWORD(wParam) == BN_CLICKED) {
          self->chkSave_Click();
        } else if (LOWORD(wParam) == kCmdClose && HIWORD(wParam) == BN_CLICKED) {
          self->Hide();
        }
        return 0;
      case WM_ENDSESSION:
        // The session ends: give the microphone back now, as the host may never unload us.
        if (wParam) self->Form_Unload();
        return 0;
      case WM_CLOSE:
        // The close box only hides the panel; the program unloads it.
        self->Hide();
        return 0;
      default:
        break;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace mic_lock
