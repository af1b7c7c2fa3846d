#include "dialer/ui/launch_splash.h"

#include "platform/process/module.h"
#include "platform/window/gdi.h"
#include "platform/window/layered.h"

CLaunchSplash::CLaunchSplash(HWND parent) : CDialog(IDD, parent) {}

CLaunchSplash::~CLaunchSplash() {
  // The window goes first, so no label shows a font deleted under it.
  DestroyWindow();
  if (m_hTitleFont) DeleteObject(m_hTitleFont);
  if (m_hProgressFont) DeleteObject(m_hProgressFont);
}

void CLaunchSplash::SetLabelFont(int id, HFONT& font, int height) {
  // One font per label, made once: the label keeps showing it for as long as it lives.
  if (!font) font = CreateFont(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
  SendDlgItemMessage(m_hWnd, id, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

BOOL CLaunchSplash::OnInitDialog() {
  CDialog::OnInitDialog();
  SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_SHOWWINDOW);
  SetLabelFont(IDC_LAUNCHING, m_hTitleFont, 16);
  SetDlgItemText(m_hWnd, IDC_PROGRESS, "");
  m_nFadeTimer = SetTimer(m_hWnd, kFadeTimer, kHoldPeriod, nullptr);
  if (m_nFadeTimer) m_nDotsTimer = SetTimer(m_hWnd, kDotsTimer, kDotsPeriod, nullptr);
  return m_nFadeTimer && m_nDotsTimer ? TRUE : FALSE;
}

BOOL CLaunchSplash::OnWndMsg(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  if (msg != WM_TIMER || (wParam != kDotsTimer && wParam != kFadeTimer)) return FALSE;
  OnTimer(wParam);
  *result = 0;
  return TRUE;
}

void CLaunchSplash::OnTimer(UINT_PTR id) {
  if (id == kDotsTimer) {
    m_nMarks = (m_nMarks + 1) % 11;
    m_strProgress.clear();
    for (int i = 0; i < m_nMarks; ++i) m_strProgress += ">> ";
    SetLabelFont(IDC_PROGRESS, m_hProgressFont, 20);
    SetDlgItemText(m_hWnd, IDC_PROGRESS, m_strProgress.c_str());
    return;
  }
  ++m_nFadeTicks;
  if (m_nFadeTicks == 1) {
    // The hold is over: from now on one fade step per tick.
    KillTimer(m_hWnd, kFadeTimer);
    HMODULE user32 = GetModuleHandle("user32");
    FARPROC proc = user32 ? GetProcAddress(user32, "SetLayeredWindowAttributes") : nullptr;
    // A function found by name carries no type; void (*)() is the neutral step between the two.
    m_pfnSetLayered = reinterpret_cast<SetLayeredFn>(reinterpret_cast<void (*)()>(proc));
    if (m_pfnSetLayered) SetWindowLong(m_hWnd, GWL_EXSTYLE, GetWindowLong(m_hWnd, GWL_EXSTYLE) | WS_EX_LAYERED);
    m_nFadeTimer = SetTimer(m_hWnd, kFadeTimer, kFadePeriod, nullptr);
    return;
  }
  m_nOpacity -= kOpacityStep;
  ApplyOpacity(m_nOpacity);
  if (m_nOpacity < kOpacityStep) {
    KillTimer(m_hWnd, kFadeTimer);
    KillTimer(m_hWnd, kDotsTimer);
    m_nFadeTimer = m_nDotsTimer = 0;
    EndDialog(1);
  }
}

void CLaunchSplash::ApplyOpacity(int percent) {
  if (!m_pfnSetLayered) return;
  const double factor = 2.55;
  // The product is formed exactly (wider than a double), so the factor's representation error
  // shows: 80 % gives 203.99..., truncated to 203, not 204. The fade has always stepped so.
  const int alpha = static_cast<int>(static_cast<long double>(percent) * factor);
  if (alpha < 0 || alpha > 255) return;
  m_pfnSetLayered(m_hWnd, 0, static_cast<BYTE>(alpha), LWA_ALPHA);
}
