#include "tuning/tunegate/frmMain.h"

#include <cstring>

#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/tunegate/mdWizardWindow.h"

namespace tunegate {
namespace {

// The messenger API class and its default interface.
const CLSID CLSID_Messenger = rv::com::MakeGuid("{B69003B3-C55E-4B48-836C-BC5946FC3B28}");
const IID IID_IMessenger = rv::com::MakeGuid("{D50C3386-0F89-48F8-B204-3604629DEE10}");
constexpr char kMessengerAppProgId[] = "Messenger.MessengerApp";

// Design-time geometry, in pixels.
constexpr int kLabelLeft = 12, kLabelTop = 12, kLabelHeight = 16;
constexpr int kButtonTop = 40, kButtonWidth = 80, kButtonHeight = 24;
constexpr int kClientHeight = 76, kDesignWidth = 240;

// A self-sizing label is as wide as its text.
int TextWidth(const char* text) {
  return static_cast<int>(std::strlen(text)) * LOWORD(GetDialogBaseUnits());
}

rv::com::CallResult Get(IDispatch* object, const char* name) {
  return rv::com::GetProperty(object, rv::com::GetDispID(object, name));
}
rv::com::CallResult Call(IDispatch* object, const char* name, LONG argument) {
  return rv::com::CallMember(object, rv::com::GetDispID(object, name), {rv::com::Variant(argument)});
}

}  // namespace

frmMain::~frmMain() {
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
}

bool frmMain::Load() {
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &frmMain::WndProc;
    wc.lpszClassName = kMainWindowClass;
    return RegisterClass(&wc) != 0;
  }();
  if (!registered) return false;
  const int height = kClientHeight + GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYDLGFRAME);
  hwnd_ = CreateWindowEx(WS_EX_DLGMODALFRAME, kMainWindowClass, kMainCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU,
                         CW_USEDEFAULT, CW_USEDEFAULT, kDesignWidth, height, nullptr, nullptr, nullptr, this);
  if (!hwnd_) return false;
  CreateControls();

  OpenWizard();
  SetDlgItemText(hwnd_, klblMsg, kMsgCloseWhenFinished);
  LayOut();
  SetTimer(hwnd_, kWatchTimer, kFirstWatchMs, nullptr);
  return true;
}

void frmMain::Show() {
  if (hwnd_) ShowWindow(hwnd_, SW_SHOWNORMAL);
}

void frmMain::CreateControls() {
  CreateWindowEx(0, "Static", kMsgDesignTime, WS_CHILD | WS_VISIBLE | SS_LEFT, kLabelLeft, kLabelTop,
                 TextWidth(kMsgDesignTime), kLabelHeight, hwnd_, reinterpret_cast<HMENU>(klblMsg), nullptr, nullptr);
  CreateWindowEx(0, "Button", "Close", WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 0, kButtonTop,
                 kButtonWidth, kButtonHeight, hwnd_, reinterpret_cast<HMENU>(kcmdExit), nullptr, nullptr);
}

void frmMain::OpenWizard() {
  if (!OpenWizardByApp()) OpenWizardByApi();
}

// The application object opens the wizard as a child of this window. Any failure on the way
// sends the caller to the API object.
bool frmMain::OpenWizardByApp() {
  objMessengerApp.Reset();
  if (FAILED(rv::com::CreateObject(kMessengerAppProgId, &objMessengerApp))) return false;
  // The name itself is of no interest: asking for it is how the client is woken.
  if (FAILED(Get(objMessengerApp.Get(), "Name").hr)) return false;
  const LONG window = static_cast<LONG>(reinterpret_cast<LONG_PTR>(hwnd_));
  return SUCCEEDED(Call(objMessengerApp.Get(), "LaunchAudioTuningWizard", window).hr);
}

// The API object opens the wizard without a parent. Nothing here may stop the start: every
// failure is passed over, and the watch finds out whether a wizard came up.
void frmMain::OpenWizardByApi() {
  if (FAILED(CoCreateInstance(CLSID_Messenger, nullptr, CLSCTX_SERVER, IID_IMessenger, objMessenger.PutVoid()))) {
    return;
  }
  // Whether the user is online does not change what follows; the read wakes the client.
  Get(objMessenger.Get(), "MyStatus");
  Call(objMessenger.Get(), "MediaWizard", 0);
}

// The label keeps its left offset on both sides; the window grows or shrinks around it and the
// button sits in the middle.
void frmMain::LayOut() {
  HWND label = GetDlgItem(hwnd_, klblMsg);
  char text[256] = {};
  GetWindowText(label, text, sizeof text);
  const int labelWidth = TextWidth(text);
  MoveWindow(label, kLabelLeft, kLabelTop, labelWidth, kLabelHeight, TRUE);

  RECT frame{};
  GetWindowRect(hwnd_, &frame);
  const int width = labelWidth + 2 * kLabelLeft + 2 * GetSystemMetrics(SM_CXDLGFRAME);
  SetWindowPos(hwnd_, nullptr, 0, 0, width, frame.bottom - frame.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  MoveWindow(GetDlgItem(hwnd_, kcmdExit), width / 2 - kButtonWidth / 2, kButtonTop, kButtonWidth, kButtonHeight,
             TRUE);
}

void frmMain::tmrAudioWizWindow_Timer() {
  KillTimer(hwnd_, kWatchTimer);
  if (FindAudioWizardWindow() == nullptr) {
    DestroyWindow(hwnd_);
    return;
  }
  SetTimer(hwnd_, kWatchTimer, kWatchMs, nullptr);
}

void frmMain::Unload() {
  if (unloaded_) return;
  KillTimer(hwnd_, kWatchTimer);
  objMessenger.Reset();
  objMessengerApp.Reset();
  tuning::IncrPassStep(tuning::kAudioWizardStep);
  unloaded_ = true;
}

LRESULT frmMain::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    SetWindowLongPtr(hwnd, GWLP_USERDATA,
                     reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams));
  }
  auto* form = reinterpret_cast<frmMain*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  if (form == nullptr) return DefWindowProc(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_TIMER:
      if (wParam == kWatchTimer) form->tmrAudioWizWindow_Timer();
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == kcmdExit && HIWORD(wParam) == BN_CLICKED) DestroyWindow(hwnd);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      form->Unload();
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      form->hwnd_ = nullptr;
      break;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace tunegate
