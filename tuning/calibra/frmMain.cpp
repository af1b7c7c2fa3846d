/*
 * Shows the welcome window after checking for Windows 2000 or XP, then on Start runs the tuning
 * steps one at a time through the injected runner and closes. Load must come before Show. Load
 * creates the window, passing this so that WndProc stores it and sets hwnd_ during WM_CREATE, and
 * then makes the controls and fonts. WndProc refuses every close except one from the program
 * itself or from the end of the session. WM_DESTROY clears hwnd_ and posts the quit that ends the
 * message loop.
 */
#include "tuning/calibra/frmMain.h"

#include "platform/window/controls.h"
#include "platform/window/msgbox.h"
#include "tuning/calibra/mdDelExitSysMenu.h"
#include "tuning/calibra/mdWindowsVersion.h"
#include "tuning/shared/mdRegTuningResult.h"

namespace calibra {
namespace {

constexpr char kFace[] = "MS Sans Serif";
// The label of this step is left bold after it ends. The loop reaches this step only when
// phoneKeysEnabled_ allows three steps.
constexpr int kPhoneKeysStep = 2;  // index of the step that runs on Windows XP only

// A negative height asks for that character height in pixels. The destructor deletes the fonts
// made here.
HFONT MakeFont(int height, LONG weight) {
  return CreateFont(height, 0, 0, 0, weight, FALSE, FALSE, FALSE, DEFAULT_CHARSET, 0, 0, 0, 0, kFace);
}

}  // namespace

frmMain::frmMain(StepRunner runner) : runner_(std::move(runner)) {}

// The window and its controls go first, so that no control still uses a font when the fonts are
// deleted.
frmMain::~frmMain() {
  if (hwnd_ && IsWindow(hwnd_)) {
    unloading_ = true;
    DestroyWindow(hwnd_);
  }
  for (HFONT f : {normalFont_, boldFont_, titleFont_})
    if (f) DeleteObject(f);
}

bool frmMain::Load() {
  // Each check reads the version anew. For example, version 1.4.10 with service-pack text " A"
  // ends here as "Windows 98. A is Unsupported".
  if (IsWindowsXP()) {
    phoneKeysEnabled_ = true;
  } else if (IsWindows2K()) {
    phoneKeysEnabled_ = false;
  } else {
    const std::string text = WhatIsWindowsVersion() + " is Unsupported";
    MessageBox(nullptr, text.c_str(), kAppTitle, MB_OK);
    return false;
  }

  // The class is registered once per process, and any later frmMain reuses it.
  static const bool registered = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = WndProc;
    wc.lpszClassName = kMainWindowClass;
    return RegisterClass(&wc) != 0;
  }();
  (void)registered;
  hwnd_ = CreateWindowEx(0, kMainWindowClass, kMainCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                         CW_USEDEFAULT, 320, 230, nullptr, nullptr, nullptr, this);
  if (!hwnd_) return false;
  CreateControls();
  if (!phoneKeysEnabled_) ShowWindow(GetDlgItem(hwnd_, kLabel5), SW_HIDE);

  DelExitSysMenu(hwnd_);
  // This line is reached only when the version is supported and the window exists, so an
  // unsupported system leaves the tuning result unchanged.
  tuning::IncrPassStep(0);
  return true;
}

void frmMain::Show() {
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  SetForegroundWindow(hwnd_);
}

void frmMain::CreateControls() {
  normalFont_ = MakeFont(-11, FW_NORMAL);
  boldFont_ = MakeFont(-11, FW_BOLD);
  titleFont_ = MakeFont(-16, FW_BOLD);
  struct Item {
    int id;
    const char* cls;
    const char* text;
    DWORD style;
    int x, y, w, h;
    HFONT font;
  } const items[] = {
      {kLabel1, "Static", "Thank you for using Halvic", SS_CENTER, 12, 12, 290, 24, titleFont_},
      {kLabel2, "Static", "Auto Tuning will start now", SS_LEFT, 24, 48, 270, 18, normalFont_},
      {kLabel3, "Static", "1. Audio Wizard", SS_LEFT, 48, 74, 240, 18, normalFont_},
      {kLabel4, "Static", "2. Microphone Tuner", SS_LEFT, 48, 96, 240, 18, normalFont_},
      {kLabel5, "Static", "3. Phone Keys Tuner", SS_LEFT, 48, 118, 240, 18, normalFont_},
      {kOKButton, "Button", "Start", BS_DEFPUSHBUTTON | WS_TABSTOP, 112, 152, 88, 26, normalFont_},
  };
  for (const Item& it : items) {
    HWND c = CreateWindowEx(0, it.cls, it.text, WS_CHILD | WS_VISIBLE | it.style, it.x, it.y, it.w, it.h, hwnd_,
                            reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(it.id)), nullptr, nullptr);
    SendMessage(c, WM_SETFONT, reinterpret_cast<WPARAM>(it.font), FALSE);
  }
}

void frmMain::SetBold(int id, bool bold) {
  SendMessage(GetDlgItem(hwnd_, id), WM_SETFONT, reinterpret_cast<WPARAM>(bold ? boldFont_ : normalFont_), TRUE);
}

// Reads back the control's current font. A control with no font set gives null and so false, and
// FW_NORMAL (400) is below FW_BOLD (700).
bool frmMain::IsBold(int id) const {
  const auto font = reinterpret_cast<HFONT>(SendMessage(GetDlgItem(hwnd_, id), WM_GETFONT, 0, 0));
  LOGFONTA lf{};
  return font && GetObject(font, sizeof lf, &lf) == sizeof lf && lf.lfWeight >= FW_BOLD;
}

void frmMain::OKButton_Click() {
  // The button is disabled first because the runner may dispatch this window's messages while a
  // step runs, and a second click would then start the sequence again inside the first.
  EnableWindow(GetDlgItem(hwnd_, kOKButton), FALSE);
  const HWND window = hwnd_;
  const int steps = phoneKeysEnabled_ ? 3 : 2;
  for (int i = 0; i < steps; ++i) {
    const TuningStep& step = kTuningSteps[i];
    SetBold(step.label, true);
    RunError error;
    const bool ran = runner_(step.command, &error);
    // The session may have ended while the step ran; then the window is gone already.
    if (!IsWindow(window)) return;
    if (!ran) {
      // If the microphone tuner is missing, the text is ".\\Voxtrim.exe File not found". The break
      // then skips the remaining steps.
      const std::string text = std::string(step.command) + " " + error.description;
      MessageBox(hwnd_, text.c_str(), kAppTitle, MB_OK);
      break;
    }
    if (i != kPhoneKeysStep) SetBold(step.label, false);
  }
  Unload();
}

bool frmMain::QueryUnload(UnloadMode mode) {
  // Only closes from the system menu and from other programs are refused; closes from the program
  // itself and from the end of the session go ahead.
  return mode != UnloadMode::kFormControlMenu && mode != UnloadMode::kAppTaskManager;
}

void frmMain::Unload() {
  if (!hwnd_ || !IsWindow(hwnd_)) return;
  unloading_ = true;
  DestroyWindow(hwnd_);
}

LRESULT frmMain::WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<frmMain*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_CREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      self = static_cast<frmMain*>(cs->lpCreateParams);
      SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
      self->hwnd_ = hwnd;
      return 0;
    }
    case WM_COMMAND:
      if (self && LOWORD(wParam) == kOKButton && HIWORD(wParam) == BN_CLICKED) self->OKButton_Click();
      return 0;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command, so they are masked before comparing.
      // Returning 0 keeps DefWindowProc from turning the close into WM_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        if (self && self->QueryUnload(UnloadMode::kFormControlMenu)) self->Unload();
        return 0;
      }
      break;
    case WM_CLOSE:
      // A close the program did not ask for comes from another program.
      if (self && (self->unloading_ || self->QueryUnload(UnloadMode::kAppTaskManager))) self->Unload();
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_ENDSESSION:
      if (self && wParam && self->QueryUnload(UnloadMode::kAppWindows)) self->Unload();
      return 0;
    case WM_DESTROY:
      if (self) self->hwnd_ = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace calibra
