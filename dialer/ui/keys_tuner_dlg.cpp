/*
 * Runs the Phone Keys Tuner dialog. OnInitDialog shows the owner's threshold in the text box and
 * on the scroll bar, sets the fonts and starts two timers. OnHScroll pushes each new bar position
 * to the text box, the owner and the stored settings. AddKey appends detected keys, and
 * ClearDisplay empties them. The inactivity timer closes the dialog through OnOK; every scroll,
 * key or Clear restarts it. The no-keys timer swaps in a message until the first key arrives.
 */
#include "dialer/ui/keys_tuner_dlg.h"

#include <cstdio>

#include "dialer/settings/registry_key.h"
#include "platform/window/controls.h"
#include "platform/window/resources.h"

namespace {

// Only height and weight are set. The caller owns the returned font and must delete it.
HFONT MakeFont(LONG height, LONG weight) {
  LOGFONT font{};
  font.lfHeight = height;
  font.lfWeight = weight;
  return CreateFontIndirect(&font);
}

}  // namespace

CKeysTunerDlg::CKeysTunerDlg(HWND parent) : CDialog(IDD, parent) {}

// The window is destroyed before the fonts, so no control is left showing a deleted font.
CKeysTunerDlg::~CKeysTunerDlg() {
  if (m_hWnd) ::DestroyWindow(m_hWnd);
  ReleaseFonts();
}

BOOL CKeysTunerDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_bNoKeys = false;

  m_hIcon = LoadIcon(rv::res::ExecutableModule(), MAKEINTRESOURCE(IDI_TUNER));
  SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The controls keep showing these fonts until the window goes: they are released only after.
  ReleaseFonts();
  // Releasing first frees any pair left from an earlier opening, so reopening the dialog does not
  // leak fonts.
  m_hEmphasisFont = MakeFont(16, FW_BOLD);
  m_hMessageFont = MakeFont(14, FW_NORMAL);
  for (int id : {IDC_THRESHOLD_GROUP, IDC_DETECTION_GROUP, IDC_MIN_LABEL, IDC_MAX_LABEL, IDC_THRESHOLD, IDC_DETECTION})
    SetItemFont(id, m_hEmphasisFont);

  // Without an owner, 0 is shown.
  const long threshold = m_pOwner ? m_pOwner->GetTunerThreshold() : 0;
  char text[32];
  std::snprintf(text, sizeof text, "%ld", threshold);
  SetDlgItemText(m_hWnd, IDC_THRESHOLD, text);

  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMin = kMinThreshold;
  // The highest position the thumb reaches is nMax - nPage + 1, so 104 - 5 + 1 = 100.
  info.nMax = kBarMax;
  info.nPage = kBarPage;
  info.nPos = static_cast<int>(threshold);
  info.nTrackPos = static_cast<int>(threshold);
  SetScrollInfo(GetDlgItem(IDC_THRESHOLD_BAR), SB_CTL, &info, TRUE);

  // AddKey kills this timer and nothing restarts it, so the no-keys message appears only if no key
  // arrives within 10 s of opening.
  SetTimer(m_hWnd, kNoKeysTimer, kNoKeysPeriod, nullptr);
  SetTimer(m_hWnd, kInactivityTimer, kInactivityPeriod, nullptr);
  return TRUE;
}

void CKeysTunerDlg::SetItemFont(int id, HFONT font) {
  if (HWND item = GetDlgItem(id)) SendMessage(item, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

void CKeysTunerDlg::ReleaseFonts() {
  if (m_hEmphasisFont) DeleteObject(m_hEmphasisFont);
  if (m_hMessageFont) DeleteObject(m_hMessageFont);
  m_hEmphasisFont = nullptr;
  m_hMessageFont = nullptr;
}

void CKeysTunerDlg::PostNcDestroy() { ReleaseFonts(); }

void CKeysTunerDlg::RestartInactivityTimer() {
  if (!m_hWnd) return;
  // Should the timer not start again the dialog simply stays open until it is closed.
  KillTimer(m_hWnd, kInactivityTimer);
  SetTimer(m_hWnd, kInactivityTimer, kInactivityPeriod, nullptr);
}

BOOL CKeysTunerDlg::OnCommand(WPARAM wParam, LPARAM lParam) {
  // Other commands go to the base, so OK and Cancel keep working.
  if (LOWORD(wParam) == IDC_CLEAR) {
    ClearDisplay();
    return TRUE;
  }
  return CDialog::OnCommand(wParam, lParam);
}

BOOL CKeysTunerDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM, LRESULT* result) {
  switch (msg) {
    case WM_HSCROLL:
      // lParam, the bar's handle, is ignored; OnHScroll always works on IDC_THRESHOLD_BAR.
      OnHScroll(LOWORD(wParam));
      *result = 0;
      return TRUE;
    case WM_TIMER:
      if (wParam == kNoKeysTimer) {
        OnNoKeysTimer();
      } else if (wParam == kInactivityTimer) {
        // Killed first so it cannot fire again while the dialog closes.
        KillTimer(m_hWnd, kInactivityTimer);
        OnOK();
      } else {
        // Unknown timer ids fall through to the base handler.
        return FALSE;
      }
      *result = 0;
      return TRUE;
    case WM_DESTROY:
      KillTimer(m_hWnd, kNoKeysTimer);
      KillTimer(m_hWnd, kInactivityTimer);
      // Returning FALSE lets the base still process the destroy.
      return FALSE;
    default:
      return FALSE;
  }
}

void CKeysTunerDlg::OnHScroll(WORD code) {
  RestartInactivityTimer();
  HWND bar = GetDlgItem(IDC_THRESHOLD_BAR);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  // If the bar cannot be read, nothing changes.
  if (!GetScrollInfo(bar, SB_CTL, &info)) return;
  const int p = info.nPos;
  int next = p;
  switch (code) {
    case SB_LINELEFT:
      next = p - 1;
      break;
    case SB_LINERIGHT:
      next = p + 1;
      break;
    case SB_PAGELEFT:
      next = p - static_cast<int>(kBarPage);
      break;
    case SB_PAGERIGHT:
      next = p + static_cast<int>(kBarPage);
      break;
    case SB_THUMBTRACK:
      // An unchanged position writes nothing to the owner or the settings.
      if (info.nTrackPos == p) return;
      next = info.nTrackPos;
      break;
    default:
      // Other codes, including releasing the thumb, change nothing.
      return;
  }
  SetScrollPos(bar, SB_CTL, next, TRUE);
  // The position is read back rather than taking next, so the value shown and stored is what the
  // bar accepted.
  const long threshold = GetScrollPos(bar, SB_CTL);
  char text[32];
  std::snprintf(text, sizeof text, "%ld", threshold);
  SetDlgItemText(m_hWnd, IDC_THRESHOLD, text);
  if (m_pOwner) m_pOwner->SetTunerThreshold(threshold);
  // The filter reads this at its next start; should the write fail it keeps the new value
  // until then.
  CAppSettings("Tonesift").SetDWORD("Threshold", static_cast<DWORD>(threshold));
}

void CKeysTunerDlg::AddKey(const std::string& key) {
  if (!m_hWnd) return;
  RestartInactivityTimer();
  KillTimer(m_hWnd, kNoKeysTimer);
  // The message is removed first so the key is not appended to its text.
  if (m_bNoKeys) {
    SetDlgItemText(m_hWnd, IDC_DETECTION, "");
    m_bNoKeys = false;
  }
  // Restores the emphasis font after the no-keys message's smaller one.
  SetItemFont(IDC_DETECTION, m_hEmphasisFont);
  HWND detection = GetDlgItem(IDC_DETECTION);
  // One extra char for the terminator; the string is then cut to the count GetWindowText copied.
  std::string keys(static_cast<size_t>(GetWindowTextLength(detection)) + 1, '\0');
  keys.resize(static_cast<size_t>(GetWindowText(detection, keys.data(), static_cast<int>(keys.size()))));
  keys += key;
  SetDlgItemText(m_hWnd, IDC_DETECTION, keys.c_str());
  char count[16];
  // The count is the text's length, so three one-character keys show 3.
  std::snprintf(count, sizeof count, "%d", static_cast<int>(keys.size()));
  SetDlgItemText(m_hWnd, IDC_KEY_COUNT, count);
}

void CKeysTunerDlg::ClearDisplay() {
  if (!m_hWnd) return;
  SetDlgItemText(m_hWnd, IDC_DETECTION, "");
  SetDlgItemText(m_hWnd, IDC_KEY_COUNT, "0");
  RestartInactivityTimer();
}

void CKeysTunerDlg::OnNoKeysTimer() {
  // Killed so the message is set once.
  KillTimer(m_hWnd, kNoKeysTimer);
  m_bNoKeys = true;
  SetItemFont(IDC_DETECTION, m_hMessageFont);
  SetDlgItemText(m_hWnd, IDC_DETECTION, kNoKeysText);
}
