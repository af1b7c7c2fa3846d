// Voxtrim: the microphone tuner. One window that shows the live input level of the capture
// device and the recording microphone's volume, with a bar to set that volume, so the user can
// bring the telephone's tones to a good level. Without a mixer or a capture device it says so
// in the window and shows what it can. No command line; exit code 0.
#include <algorithm>
#include <cstdio>
#include <string>

#include "companions/Voxtrim/input_level.h"
#include "companions/Voxtrim/mic_volume.h"
#include "companions/Voxtrim/voxtrim_ids.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

using namespace voxtrim;

namespace {

// The level is polled at this interval. InputLevel queues four 50 ms blocks, which together cover
// one 200 ms interval.
constexpr UINT_PTR kRefreshTimer = 1;
constexpr UINT kRefreshMs = 200;
// The number of '|' characters the level bar shows at 100 %.
constexpr int kBarSteps = 20;

struct Tuner {
  InputLevel level;
  MicVolume volume;
  bool hasLevel = false;
  bool hasVolume = false;
  // Percent never returns -2, so the first FollowVolume always writes the label, even when the
  // volume cannot be read.
  int shownVolume = -2;  // what the window shows; -2 before the first reading
};
// Points at main's local Tuner while the message loop runs. The timer, scroll and volume handlers
// use it, and main clears it after the loop.
Tuner* g_tuner = nullptr;

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
  return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
}

void CreateControls(HWND w) {
  Child(w, "Static", "Speak or press a telephone key: the level should move well up the bar.", SS_LEFT, 12, 10,
        360, 16, -1);
  Child(w, "Static", "Input level: -", SS_LEFT, 12, 34, 180, 16, IDC_LEVEL);
  Child(w, "Static", "", SS_LEFT | SS_SUNKEN, 196, 32, 176, 20, IDC_LEVEL_BAR);
  Child(w, "Static", "Microphone volume: -", SS_LEFT, 12, 66, 360, 16, IDC_VOLUME);
  // The bar's range of 0..100 with a page of 0 makes its position equal the volume percent, with
  // both ends reachable.
  HWND bar = Child(w, "ScrollBar", "", SBS_HORZ, 12, 88, 360, 18, IDC_VOLUME_BAR);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = 100;
  si.nPage = 0;
  si.nPos = 0;
  SetScrollInfo(bar, SB_CTL, &si, TRUE);
  Child(w, "Button", "Close", BS_DEFPUSHBUTTON, 292, 120, 80, 24, IDOK);
}

void ShowLevel(HWND w, int percent) {
  const std::string text = "Input level: " + std::to_string(percent) + " %";
  SetDlgItemText(w, IDC_LEVEL, text.c_str());
  // Rounds to the nearest step. Example: 37 % gives (740 + 50) / 100 = 7 bars, and 100 % gives 20.
  const std::string bar(static_cast<std::size_t>((percent * kBarSteps + 50) / 100), '|');
  SetDlgItemText(w, IDC_LEVEL_BAR, bar.c_str());
}

// Shows the volume the mixer has now, when it differs from what the window shows (another
// program may have changed it).
void FollowVolume(HWND w) {
  const int percent = g_tuner->volume.Percent();
  if (percent == g_tuner->shownVolume) return;
  g_tuner->shownVolume = percent;
  // An unreadable volume leaves the scroll bar where it was. Only the label changes.
  if (percent < 0) {
    SetDlgItemText(w, IDC_VOLUME, "Microphone volume: cannot be read");
    return;
  }
  const std::string text = "Microphone volume: " + std::to_string(percent) + " %";
  SetDlgItemText(w, IDC_VOLUME, text.c_str());
  SetScrollPos(GetDlgItem(w, IDC_VOLUME_BAR), SB_CTL, percent, TRUE);
}

// Works out the new percent from the bar's current position and the scroll code. Example: at 95, a
// page-right gives 105, which is clamped to 100.
void Scrolled(HWND w, HWND bar, WORD code, int thumb) {
  // Without a volume control the bar is also disabled in main. This check keeps any stray message
  // from reaching the mixer.
  if (!g_tuner->hasVolume) return;
  const int pos = GetScrollPos(bar, SB_CTL);
  int next = pos;
  switch (code) {
    case SB_LINELEFT: next = pos - 1; break;
    case SB_LINERIGHT: next = pos + 1; break;
    case SB_PAGELEFT: next = pos - 10; break;
    case SB_PAGERIGHT: next = pos + 10; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: next = thumb; break;
    case SB_LEFT: next = 0; break;
    case SB_RIGHT: next = 100; break;
    default: return;
  }
  next = std::clamp(next, 0, 100);
  SetScrollPos(bar, SB_CTL, next, TRUE);
  g_tuner->volume.SetPercent(next);
  // The result of SetPercent is not used. FollowVolume reads the mixer back, so the label and bar
  // end up at what the mixer holds.
  FollowVolume(w);
}

void Refresh(HWND w) {
  if (g_tuner->hasLevel) {
    const int peak = g_tuner->level.Collect();
    // -1 means no block came back since the last poll, so the level shown before stays.
    if (peak >= 0) ShowLevel(w, peak);
  }
  if (g_tuner->hasVolume) FollowVolume(w);
}

LRESULT TunerProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      CreateControls(w);
      return 0;
    case WM_TIMER:
      if (wParam == kRefreshTimer) Refresh(w);
      return 0;
    case WM_HSCROLL:
      // For a scroll bar control, lParam is its handle. The thumb position is the 16-bit high
      // word.
      Scrolled(w, reinterpret_cast<HWND>(lParam), LOWORD(wParam), static_cast<short>(HIWORD(wParam)));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) DestroyWindow(w);
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      // Stops the timer so no refresh arrives while the window is being torn down.
      KillTimer(w, kRefreshTimer);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

int main() {
  // The Tuner lives until main returns, and its destructors then close the wave input and the
  // mixer.
  Tuner tuner;
  g_tuner = &tuner;

  WNDCLASSA wc{};
  wc.lpfnWndProc = TunerProc;
  wc.lpszClassName = kWindowClass;
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, kWindowClass, kCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                               CW_USEDEFAULT, 392, 190, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "Voxtrim: cannot open its window\n");
    // The exit code stays 0 here too, as for a normal close.
    return 0;
  }

  std::string problem;
  // Runs after CreateWindowEx, whose WM_CREATE has already made the controls, so a problem can be
  // written into the level label.
  tuner.hasLevel = tuner.level.Open(&problem);
  if (!tuner.hasLevel) SetDlgItemText(window, IDC_LEVEL, problem.c_str());
  problem.clear();
  tuner.hasVolume = tuner.volume.Open(&problem);
  if (tuner.hasVolume) {
    // Because shownVolume starts at -2, this first call always fills the label and positions the
    // bar.
    FollowVolume(window);
  } else {
    SetDlgItemText(window, IDC_VOLUME, problem.c_str());
    EnableWindow(GetDlgItem(window, IDC_VOLUME_BAR), FALSE);
  }
  // Started only after both Opens, since Refresh relies on hasLevel and hasVolume.
  SetTimer(window, kRefreshTimer, kRefreshMs, nullptr);
  ShowWindow(window, SW_SHOWNORMAL);

  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  g_tuner = nullptr;
  return 0;
}
