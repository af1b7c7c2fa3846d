// The main dialog: start-up, self-test, timers, window messages, commands and exit.
#include "dialer/ringvale_dlg.h"

#include <utility>

#include "dialer/res/dialer_ids.h"
#include "dialer/res/shell_ids.h"
#include "dialer/settings/app_message_box.h"
#include "dialer/settings/pause.h"
#include "dialer/settings/process_launcher.h"
#include "dialer/settings/registry_key.h"
#include "dialer/skype/skype_vocabulary.h"
#include "dialer/ui/help.h"
#include "dialer/ui/version_info.h"
#include "platform/com/control_host.h"
#include "platform/process/module.h"
#include "platform/window/ddx.h"
#include "platform/window/menu.h"
#include "platform/window/pointer.h"
#include "platform/window/resources.h"
#include "tuning/shared/tuning_result.h"

using namespace rv_ids;

namespace {

// Shown when the registry result lacks the phone-keys step. "Yes" only launches the tuning
// program; either answer then ends this run with code −2.
constexpr char kTuningPrompt[] =
    "Halvic requires that you complete\n\"Phone Keys Tuner\" in order to use the Dialer.\n\n"
    "Press \"Yes\" to start tuning or \"No\" to exit";
constexpr char kConnectionFailed[] = "Please check your Halvic \nconnections to the computer.\nPhone should be hung up.";

// Phase 1 lets the lowered volume settle for this long. Phase 2 then listens this long for the
// link test signal.
constexpr UINT kPhase1Period = 200;
constexpr UINT kPhase2Period = 1500;

// Key filter events by dispatch id.
constexpr int kEventDetected = 1;
// RunQueuedDtmfEvent switches on these ids and drops any other value.
constexpr int kEventCallCommand = 2;
constexpr int kEventEndCallCommand = 3;
constexpr int kEventAcceptCall = 4;
constexpr int kEventRejectCall = 5;

}  // namespace

CHalvicRingvaleDlg::CHalvicRingvaleDlg(HWND parent)
    : CDialog(IDD, parent), m_tray(IDR_TRAYMENU) {
  // This icon also answers WM_QUERYDRAGICON until SetWindowIcon replaces it.
  m_hIcon = LoadIcon(rv::res::ExecutableModule(), MAKEINTRESOURCE(IDI_REMOTE_ON));
  m_strTitle = std::string(g_szAppTitle) + " " + CVersionInfo::OwnProductVersion();
}

CHalvicRingvaleDlg::~CHalvicRingvaleDlg() {
  // The sink is disconnected first, so no more control events get queued for an object that is
  // going away.
  m_dtmfSink.Disconnect();
  if (m_hWnd) ::DestroyWindow(m_hWnd);
}

void CHalvicRingvaleDlg::DoDataExchange(CDataExchange* dx) {
  // UpdateData(FALSE) in RefreshDisplay copies these four strings into their controls.
  DDX_Text(dx, IDC_LOG, m_strLog);
  DDX_Text(dx, IDC_SKYPE_STATUS, m_strSkypeStatus);
  DDX_Text(dx, IDC_CALL_STATUS, m_strCallStatus);
  DDX_Text(dx, IDC_API_STATUS, m_strApiStatus);
}

// ---- start-up -----------------------------------------------------------------------------------

BOOL CHalvicRingvaleDlg::OnInitDialog() {
  // The base call comes first so the controls exist before they are attached below.
  CDialog::OnInitDialog();
  SetAppMessageBoxOwner(m_hWnd);

  char about[128] = {};
  // The About entry joins the system menu only if the string resource loads with text.
  LoadString(nullptr, IDS_ABOUTBOX, about, sizeof about);
  if (about[0] != '\0') {
    if (HMENU sys = GetSystemMenu(m_hWnd, FALSE)) {
      AppendMenu(sys, MF_SEPARATOR, 0, nullptr);
      AppendMenu(sys, MF_STRING, IDM_ABOUTBOX, about);
    }
  }
  SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));

  // The hosted controls: what the dialog made for 1014, 1020 and 1025.
  m_ctlDtmf.Attach(GetDlgItem(IDC_DTMF));
  m_ctlMic.Attach(GetDlgItem(IDC_MIC));
  m_ctlAddrBook.Attach(GetDlgItem(IDC_ADDRBOOK));
  m_addressBook = std::make_unique<CAddressBook>(m_ctlAddrBook);
  // The sink is connected only when the control exposes a dispatch interface. Its events then
  // reach the dialog through m_dtmfForwarder.
  if (m_ctlDtmf.GetDispatch()) m_dtmfSink.Connect(m_ctlDtmf, &m_dtmfForwarder);

  // Every path through RunStartup returns TRUE, including those that end the dialog.
  return RunStartup();
}

BOOL CHalvicRingvaleDlg::RunStartup() {
  // Single instance: the template caption names the mutex, and the first instance's window is
  // found by its class and its caption (which may have gained the version meanwhile).
  char caption[256] = {};
  // This reads the template caption. StartOperation later gives the window the versioned title,
  // which contains this caption.
  GetWindowText(m_hWnd, caption, sizeof caption);
  bool another = false;
  // If the open succeeds, another instance holds the mutex. If both the open and the create fail,
  // the run is also treated as a second instance.
  HANDLE mutex = OpenMutex(MUTEX_ALL_ACCESS, FALSE, caption);
  if (mutex == nullptr) mutex = CreateMutex(nullptr, FALSE, caption);
  else another = true;
  if (mutex == nullptr) another = true;
  if (another) {
    char className[257] = {};
    // Every top-level window of this class is checked except this one. If none matches, start-up
    // goes on as though this were the first instance.
    if (GetClassName(m_hWnd, className, 256) > 0) {
      HWND found = nullptr;
      for (HWND h = FindWindowEx(nullptr, nullptr, className, nullptr); h != nullptr;
           h = FindWindowEx(nullptr, h, className, nullptr)) {
        if (h == m_hWnd) continue;
        char text[257] = {};
        GetWindowText(h, text, 256);
        // A substring match still finds a first instance whose title has had the version added.
        if (std::string(text).find(caption) != std::string::npos) {
          found = h;
          break;
        }
      }
      if (found) {
        if (IsIconic(found)) ShowWindow(found, SW_RESTORE);
        // The first instance gets ID_TRAY_OPEN, so it restores and shows itself as if its tray
        // entry had been chosen. This run then ends with code 1.
        SendMessage(found, WM_COMMAND, ID_TRAY_OPEN, 0);
        SetForegroundWindow(found);
        EndProcessAfterTeardown(1);
        return TRUE;
      }
    }
  }

  // Placement: centred across, half-way between the top and the centre down.
  WINDOWPLACEMENT wp{};
  wp.length = sizeof wp;
  GetWindowPlacement(m_hWnd, &wp);
  const int cxScreen = GetSystemMetrics(SM_CXSCREEN), cyScreen = GetSystemMetrics(SM_CYSCREEN);
  const int w = wp.rcNormalPosition.right - wp.rcNormalPosition.left;
  const int h = wp.rcNormalPosition.bottom - wp.rcNormalPosition.top;
  const int dx = cxScreen / 2 - w / 2;
  // The offset is half the centring offset, rounded down to an even number. For a 768 pixel screen
  // and a 400 pixel window: (384 − 200) / 4 * 2 = 92.
  const int dy = ((cyScreen / 2 - h / 2) / 4) * 2;
  wp.rcNormalPosition.left += dx;
  wp.rcNormalPosition.right += dx;
  wp.rcNormalPosition.top += dy;
  wp.rcNormalPosition.bottom += dy;
  SetWindowPlacement(m_hWnd, &wp);

  // If capture fails to start, the run ends with code 1 and the self-test never begins.
  if (!m_ctlDtmf.Start()) {
    EndProcessAfterTeardown(1);
    return TRUE;
  }
  m_bRemoteControl = true;

  if (!m_ctlMic.Init("") || !m_ctlMic.Activate()) EndTheDialog();

  // The value is a decimal string of step bits. When the value is missing, "0" is read, no step is
  // set, and the prompt below appears.
  const std::string passed = CRegistryKey(tuning::kTuningResultKey).GetString(tuning::kTuningResultValue, "0");
  const long steps = std::strtol(passed.c_str(), nullptr, 10);
  if (steps & tuning::kPhoneKeysStep) {
    // The tray notification window is set up only on this path, which is the one that goes on to
    // the self-test.
    m_tray.SetNotificationWnd(m_hWnd, kTrayMsg);
    StartSelfTestPhase1();
    return TRUE;
  }
  if (MessageBox(m_hWnd, kTuningPrompt, g_szAppTitle, MB_YESNO | MB_ICONEXCLAMATION | MB_TOPMOST) == IDYES)
    CProcessLauncher(ProgramFolder() + "\\DTMFCalibra.exe").Run(false);
  EndProcessAfterTeardown(-2);
  return TRUE;
}

// The app reads these two values after DoModal returns and ends the process with the code only
// once the dialog object is gone.
void CHalvicRingvaleDlg::EndProcessAfterTeardown(int code) {
  m_nExitCode = code;
  m_bEndProcess = true;
  EndDialog(IDCANCEL);
}

// The threshold and mic volume are saved here and restored when phase 2 ends.
void CHalvicRingvaleDlg::StartSelfTestPhase1() {
  m_bInputSuspended = true;
  m_nStartPhase = 1;
  m_nSavedThreshold = m_ctlDtmf.GetVolumeThreshold();
  m_nSavedMicVolume = m_ctlMic.GetVolume();
  m_ctlDtmf.SetVolumeThreshold(ThresholdForVolume(static_cast<int>(m_nSavedMicVolume)));
  if (m_dlgSplash.GetSafeHwnd() == nullptr) m_dlgSplash.Create(m_hWnd);
  if (m_dlgSplash.GetSafeHwnd() != nullptr) ShowWindow(m_dlgSplash.GetSafeHwnd(), SW_SHOWNORMAL);
  // The test volume is the saved volume capped at 8. For example, 50 becomes 8 and 5 stays 5.
  m_nTestMicVolume = m_nSavedMicVolume < 8 ? m_nSavedMicVolume : 8;
  m_ctlMic.SetVolume(m_nTestMicVolume);
  m_tones.StopSound();
  // The pause lets the stopped sound die away before the noise flag is cleared.
  Pause(200);
  m_ctlDtmf.SetWasNoise(false);
  SetTimer(m_hWnd, kSelfTestTimer, kPhase1Period, nullptr);
}

void CHalvicRingvaleDlg::OnSelfTestTimer() {
  // The timer is killed on entry so each phase fires once. Phase 1 re-arms it for phase 2.
  KillTimer(m_hWnd, kSelfTestTimer);
  if (m_nStartPhase == 1) {
    m_bInputSuspended = true;
    m_nStartPhase = 2;
    // With the threshold at 1 and the volume at 100, whatever the line picks up of the test signal
    // during the phase 2 period gets collected.
    m_ctlDtmf.SetVolumeThreshold(1);
    m_ctlMic.SetVolume(100);
    m_tones.PlayLinkTestSignal();
    SetTimer(m_hWnd, kSelfTestTimer, kPhase2Period, nullptr);
  } else if (m_nStartPhase == 2) {
    const std::string heard = m_ctlDtmf.GetCollectedString();
    m_ctlDtmf.Clear();
    m_ctlDtmf.SetVolumeThreshold(m_nSavedThreshold);
    m_ctlMic.SetVolume(m_nSavedMicVolume);
    m_nStartPhase = 0;
    // Any collected string counts as a pass. The saved threshold and volume have already been
    // restored either way.
    if (heard.empty()) {
      MessageBox(m_hWnd, kConnectionFailed, "Halvic Testing", MB_OK | MB_ICONEXCLAMATION | MB_SYSTEMMODAL);
      EndTheDialog();
      return;
    }
    m_bInputSuspended = false;
    if (!StartOperation()) Exit();
  }
}

bool CHalvicRingvaleDlg::StartOperation() {
  // A false return makes OnSelfTestTimer call Exit.
  if (!StartSkype()) return false;
  m_addressBook->LoadAddressBook();
  m_bPlus = CAppSettings(g_szAppTitle).GetDWORD("Plus", 0) != 0;
  Discover();
  RefreshDisplay();
  // The user status is polled every 500 ms from here on; see kUserStatusTimer in OnTimer.
  SetTimer(m_hWnd, kUserStatusTimer, 500, nullptr);
  m_dlgKeysTuner.SetOwner(this, m_hWnd);
  // Setting the versioned title here is what a later instance's substring search matches.
  SetWindowText(m_hWnd, m_strTitle.c_str());
  m_nTrayIconIndex = 0;
  m_tray.SetIcon(IDI_REMOTE_ON, (m_strTitle + " " + m_strUserHandle).c_str());
  return true;
}

// ---- display and log ---------------------------------------------------------------------------

void CHalvicRingvaleDlg::AppendLog(const std::string& text) { m_strLog += text; }

void CHalvicRingvaleDlg::CutLog() {
  // Only the newest kLogMax characters are kept; the oldest are erased from the front.
  if (m_strLog.size() > kLogMax) m_strLog.erase(0, m_strLog.size() - kLogMax);
}

void CHalvicRingvaleDlg::RefreshDisplay() {
  // This does nothing once the window is gone, so late events and timers cannot touch destroyed
  // controls.
  if (m_hWnd) UpdateData(FALSE);
}

void CHalvicRingvaleDlg::SetDialedText(const std::string& text) {
  if (m_hWnd) SetDlgItemText(m_hWnd, IDC_DIALED, text.c_str());
}

std::string CHalvicRingvaleDlg::DialedEditText() const {
  char text[256] = {};
  // At most 255 characters are read. With no window, the result is empty.
  if (m_hWnd) GetDlgItemText(m_hWnd, IDC_DIALED, text, sizeof text);
  return text;
}

// ---- tones ------------------------------------------------------------------------------------

void CHalvicRingvaleDlg::PlayDialToneFor(UINT seconds) {
  // The earlier tone and its timer are cleared first, so only the newest timer stops the sound.
  StopTone();
  SetTimer(m_hWnd, kToneTimer, seconds * 1000, nullptr);
  m_tones.PlayDialTone();
}

void CHalvicRingvaleDlg::PlayErrorBeepFor(UINT seconds) {
  StopTone();
  SetTimer(m_hWnd, kToneTimer, seconds * 1000, nullptr);
  m_tones.PlayErrorBeep();
}

void CHalvicRingvaleDlg::StopTone() {
  KillTimer(m_hWnd, kToneTimer);
  m_tones.StopSound();
}

// ---- key filter events --------------------------------------------------------------------------

void CHalvicRingvaleDlg::CDtmfForwarder::OnDetected(const std::string& number) {
  // The forwarder methods only queue. The work runs later on the window's thread when the posted
  // message arrives.
  m_pDlg->QueueDtmfEvent(kEventDetected, number);
}
void CHalvicRingvaleDlg::CDtmfForwarder::OnCallCommand(const std::string& number) {
  m_pDlg->QueueDtmfEvent(kEventCallCommand, number);
}
void CHalvicRingvaleDlg::CDtmfForwarder::OnEndCallCommand() { m_pDlg->QueueDtmfEvent(kEventEndCallCommand, {}); }
void CHalvicRingvaleDlg::CDtmfForwarder::OnAcceptCall() { m_pDlg->QueueDtmfEvent(kEventAcceptCall, {}); }
void CHalvicRingvaleDlg::CDtmfForwarder::OnRejectCall() { m_pDlg->QueueDtmfEvent(kEventRejectCall, {}); }

void CHalvicRingvaleDlg::QueueDtmfEvent(int dispId, const std::string& number) {
  HWND hwnd = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_eventLock);
    // Each push is followed by one post, and each posted message pops one event. When there is no
    // window, nothing is posted.
    m_events.push_back(DtmfEvent{dispId, number});
    hwnd = m_hWnd;
  }
  if (hwnd) PostMessage(hwnd, kDtmfEventMsg, 0, 0);
}

void CHalvicRingvaleDlg::RunQueuedDtmfEvent() {
  DtmfEvent event{};
  {
    std::lock_guard<std::mutex> lock(m_eventLock);
    if (m_events.empty()) return;
    // The oldest event is popped under the lock. The handlers then run outside it, so they can
    // queue further events without blocking on the same mutex.
    event = std::move(m_events.front());
    m_events.pop_front();
  }
  switch (event.dispId) {
    case kEventDetected:
      OnDetected(event.number);
      break;
    case kEventCallCommand:
      PlaceCall(event.number);
      break;
    case kEventEndCallCommand:
      OnEndCall();
      break;
    case kEventAcceptCall:
      OnAcceptCall();
      break;
    case kEventRejectCall:
      OnRejectCall();
      break;
    default:
      break;
  }
  CutLog();
  RefreshDisplay();
}

// ---- window messages ---------------------------------------------------------------------------

BOOL CHalvicRingvaleDlg::PreTranslateMessage(MSG* msg) {
  // The app's accelerator filter gets first look. A translated message goes no further.
  if (m_messageFilter && m_messageFilter(msg)) return TRUE;
  return CDialog::PreTranslateMessage(msg);
}

BOOL CHalvicRingvaleDlg::OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  // The client's attach message comes first, then the message takes its normal course.
  if (m_nAttachMsg != 0 && msg == m_nAttachMsg) OnAttach(wParam, lParam);

  switch (msg) {
    case WM_SYSCOMMAND:
      // The low four bits of a system command's wParam belong to the system, so they are masked
      // off before comparing.
      if ((wParam & 0xFFF0) == IDM_ABOUTBOX) {
        About();
        *result = 0;
        return TRUE;
      }
      if ((wParam & 0xFFF0) == SC_CLOSE) {
        // Closing the window only hides it; Exit is what ends the dialog.
        Hide();
        *result = 0;
        return TRUE;
      }
      return FALSE;
    case WM_QUERYDRAGICON:
      *result = reinterpret_cast<LRESULT>(m_hIcon);
      return TRUE;
    case WM_WINDOWPOSCHANGING:
      // Until Show sets m_bShown, any attempt to show the window is stripped, so the dialog starts
      // hidden in the tray.
      if (!m_bShown) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lParam);
        if (pos) pos->flags &= ~SWP_SHOWWINDOW;
      }
      return FALSE;
    case WM_TIMER:
      OnTimer(static_cast<UINT_PTR>(wParam));
      return FALSE;  // then the default handling
    case WM_COPYDATA:
      OnNotification(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
      *result = 1;
      return TRUE;
    case kTrayMsg:
      OnTrayNotify(wParam, lParam, result);
      return TRUE;
    case kDtmfEventMsg:
      RunQueuedDtmfEvent();
      *result = 0;
      return TRUE;
    case WM_INITMENU: {
      HMENU bar = GetMenu(m_hWnd);
      // Only the main menu bar is updated, not popup menus.
      if (bar && reinterpret_cast<HMENU>(wParam) == bar) OnInitMainMenu(bar);
      return FALSE;
    }
    case WM_QUERYENDSESSION:
      *result = TRUE;
      return TRUE;
    case WM_ENDSESSION:
      EndTheDialog();
      *result = 0;
      return TRUE;
    case WM_DESTROY:
      // Capture stops before the window and its controls go.
      m_dtmfSink.Disconnect();
      m_ctlDtmf.Stop();
      // The controls live exactly as long as the window: let go of them with it.
      m_addressBook.reset();
      m_ctlAddrBook.Detach();
      m_ctlMic.Detach();
      m_ctlDtmf.Detach();
      KillTimer(m_hWnd, kAutoHideTimer);
      KillTimer(m_hWnd, kRediscoverTimer);
      KillTimer(m_hWnd, kUserStatusTimer);
      StopTone();  // a looping tone would otherwise outlive the window that times it
      KillTimer(m_hWnd, kSelfTestTimer);
      // Setting a null icon removes the tray entry.
      m_tray.SetIcon(static_cast<HICON>(nullptr), nullptr);
      if (m_dlgSplash.GetSafeHwnd()) m_dlgSplash.DestroyWindow();
      SetAppMessageBoxOwner(nullptr);
      // Returning FALSE lets the default destroy handling run after this clean-up.
      PostQuitMessage(0);
      return FALSE;
    default:
      return FALSE;
  }
}

void CHalvicRingvaleDlg::OnTimer(UINT_PTR id) {
  switch (id) {
    case kAutoHideTimer:
      Hide();
      break;
    case kRediscoverTimer:
      // Rediscovery runs once per arming.
      KillTimer(m_hWnd, kRediscoverTimer);
      Discover();
      break;
    case kUserStatusTimer: {
      CSkypeCommand command;
      // The status request is sent only when MakeCommand succeeds, and each request is noted in
      // the log.
      if (MakeCommand(&command)) {
        const std::string text = std::string(g_szGet) + g_szUserStatus;
        AppendLog(" [cmd:" + text + "]");
        command.Send(text);
      }
      break;
    }
    case kToneTimer:
      StopTone();
      break;
    case kSelfTestTimer:
      OnSelfTestTimer();
      break;
    default:
      break;
  }
  // After every timer the log is trimmed and the controls are refreshed.
  CutLog();
  RefreshDisplay();
}

// Escape and Cancel hide the dialog rather than ending it.
void CHalvicRingvaleDlg::OnCancel() { Hide(); }

BOOL CHalvicRingvaleDlg::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case ID_APP_EXIT:
      Exit();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    case ID_CLOSE:
      Hide();
      return TRUE;
    case ID_TRAY_OPEN:
      if (IsIconic(m_hWnd)) ShowWindow(m_hWnd, SW_RESTORE);
      Show();
      return TRUE;
    case ID_HELP_ABOUT:
      About();
      // The main-menu commands re-arm auto-hide; their tray versions do not. RearmAutoHide does
      // nothing while the window is hidden.
      RearmAutoHide(kAutoHideSeconds);
      return TRUE;
    case ID_TRAY_ABOUT:
      About();
      return TRUE;
    case ID_HELP_CONTENT:
      ShowHelp();
      RearmAutoHide(kAutoHideSeconds);
      return TRUE;
    case ID_TRAY_HELP:
      ShowHelp();
      return TRUE;
    case ID_MICROPHONE:
      m_ctlMic.ShowMic();
      RearmAutoHide(kAutoHideSeconds);
      return TRUE;
    case ID_TRAY_MICROPHONE:
      m_ctlMic.ShowMic();
      return TRUE;
    case ID_AUTO_TUNING:
      // The window stays hidden for as long as AutoTuning runs and is shown again once it returns.
      Hide();
      AutoTuning();
      Show();
      return TRUE;
    case ID_TRAY_AUTO_TUNING:
      AutoTuning();
      return TRUE;
    case ID_AUDIO_WIZARD:
      AudioWizard();
      return TRUE;
    case ID_MANUAL_TUNING:
      ManualTuning();
      return TRUE;
    case ID_REMOTE_CONTROL:
    case ID_TRAY_REMOTE_CONTROL:
      SwitchRemoteControl();
      return TRUE;
    case ID_ADDRESS_BOOK:
      if (m_addressBook) m_addressBook->OpenAddressBook(*this);
      return TRUE;
    default:
      return FALSE;
  }
}

// ---- window management --------------------------------------------------------------------------

void CHalvicRingvaleDlg::Show() {
  // The flag is set before ShowWindow, so WM_WINDOWPOSCHANGING stops stripping the show flag.
  m_bShown = true;
  ShowWindow(m_hWnd, SW_SHOW);
  RearmAutoHide(kAutoHideSeconds);
}

void CHalvicRingvaleDlg::Hide() {
  // Killing the timer first means a hidden window gets no later auto-hide.
  KillTimer(m_hWnd, kAutoHideTimer);
  m_bShown = false;
  ShowWindow(m_hWnd, SW_HIDE);
}

void CHalvicRingvaleDlg::RearmAutoHide(UINT seconds) {
  // Auto-hide is only armed while the window is shown. Each call restarts the countdown from the
  // full number of seconds.
  if (!m_bShown) return;
  KillTimer(m_hWnd, kAutoHideTimer);
  SetTimer(m_hWnd, kAutoHideTimer, seconds * 1000, nullptr);
}

void CHalvicRingvaleDlg::StopAutoHide() { KillTimer(m_hWnd, kAutoHideTimer); }

std::string CHalvicRingvaleDlg::GetOwnerTitle() {
  char text[256] = {};
  GetWindowText(m_hWnd, text, sizeof text);
  return text;
}

bool CHalvicRingvaleDlg::GetOwnerClassName(std::string* className) {
  char name[256] = {};
  // If the class name cannot be read, false is returned and *className is left unchanged.
  if (GetClassName(m_hWnd, name, 255) <= 0) return false;
  *className = name;
  return true;
}

void CHalvicRingvaleDlg::About() {
  // If the About box is already open, it is brought forward instead of opening a second modal run.
  if (m_dlgAbout.GetSafeHwnd()) {
    SetForegroundWindow(m_dlgAbout.GetSafeHwnd());
    return;
  }
  m_dlgAbout.DoModal();
}

void CHalvicRingvaleDlg::OnTrayNotify(WPARAM wParam, LPARAM lParam, LRESULT* result) {
  *result = 1;
  if (lParam == WM_LBUTTONDBLCLK) {
    Show();
    return;
  }
  if (lParam != WM_RBUTTONUP || m_bTuningBusy) return;
  // wParam is used as the menu's resource id.
  HMENU menu = LoadMenu(nullptr, MAKEINTRESOURCE(static_cast<WORD>(wParam)));
  if (!menu) {
    *result = 0;
    return;
  }
  if (HMENU popup = GetSubMenu(menu, 0)) {
    SetMenuDefaultItem(popup, 0, TRUE);
    CheckMenuItem(popup, ID_TRAY_MICROPHONE, MF_BYCOMMAND | (m_ctlMic.GetLocked() ? MF_CHECKED : MF_UNCHECKED));
    EnableMenuItem(popup, ID_TRAY_MICROPHONE, MF_BYCOMMAND | MF_ENABLED);
    ModifyMenu(popup, ID_TRAY_REMOTE_CONTROL, MF_BYCOMMAND | MF_STRING, ID_TRAY_REMOTE_CONTROL,
               m_bRemoteControl ? "Disable Remote Control" : "Enable Remote Control");
    // The window is made foreground before tracking, so the popup closes when the user clicks
    // elsewhere.
    SetForegroundWindow(m_hWnd);
    POINT pt{};
    GetCursorPos(&pt);
    TrackPopupMenu(popup, TPM_CENTERALIGN | TPM_LEFTBUTTON, pt.x, pt.y, 0, m_hWnd, nullptr);
  }
  // Destroying the loaded menu also frees its submenus, including the popup shown.
  DestroyMenu(menu);
}

void CHalvicRingvaleDlg::OnInitMainMenu(HMENU bar) {
  // The Tools menu is taken as the bar's second item.
  HMENU tools = GetSubMenu(bar, 1);
  if (!tools) return;
  CheckMenuItem(tools, ID_MICROPHONE, MF_BYCOMMAND | (m_ctlMic.GetLocked() ? MF_CHECKED : MF_UNCHECKED));
  ModifyMenu(tools, ID_REMOTE_CONTROL, MF_BYCOMMAND | MF_STRING, ID_REMOTE_CONTROL,
             m_bRemoteControl ? "Disable Remote Control\tF4" : "Enable Remote Control\tF4");
  RearmAutoHide(kAutoHideSeconds);
}

void CHalvicRingvaleDlg::SetWindowIcon(UINT id) {
  // m_hIcon is replaced as well, so WM_QUERYDRAGICON returns the current icon.
  m_hIcon = LoadIcon(rv::res::ExecutableModule(), MAKEINTRESOURCE(static_cast<WORD>(id)));
  SendMessage(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessage(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hIcon));
}

void CHalvicRingvaleDlg::SwitchRemoteControl() {
  // Capture follows the flag: it starts when turning on and stops, followed by a pause, when
  // turning off. The tray icon index is 0 for on and 1 for off.
  m_bRemoteControl = !m_bRemoteControl;
  const std::string tip = m_strTitle + " " + m_strUserHandle;
  if (m_bRemoteControl) {
    m_ctlDtmf.Start();
    m_nTrayIconIndex = 0;
    SetWindowIcon(IDI_REMOTE_ON);
    m_tray.SetIcon(IDI_REMOTE_ON, tip.c_str());
  } else {
    m_ctlDtmf.Stop();
    Pause(200);
    m_nTrayIconIndex = 1;
    SetWindowIcon(IDI_REMOTE_OFF);
    m_tray.SetIcon(IDI_REMOTE_OFF, tip.c_str());
  }
  RearmAutoHide(kAutoHideSeconds);
}

std::string CHalvicRingvaleDlg::ProgramFolder() const {
  char path[260] = {};
  // The folder comes back without a trailing backslash, and callers append "\\name.exe". It is
  // empty if the path has no backslash.
  GetModuleFileName(nullptr, path, sizeof path - 1);
  std::string folder = path;
  const size_t slash = folder.rfind('\\');
  return slash == std::string::npos ? std::string() : folder.substr(0, slash);
}

void CHalvicRingvaleDlg::AutoTuning() {
  // The busy flag blocks the tray menu. The mic is unlocked and capture stopped while the external
  // tool runs.
  m_bTuningBusy = true;
  m_ctlMic.SetLocked(false);
  m_ctlDtmf.Stop();
  Pause(200);
  CProcessLauncher(ProgramFolder() + "\\Calibra.exe").Run(true);
  const long volume = m_ctlMic.GetVolume();
  // The volume comes from the Microphone settings' MicVolume value, with the current volume as the
  // default.
  m_ctlMic.SetVolume(static_cast<long>(CAppSettings("Microphone").GetDWORD("MicVolume", static_cast<DWORD>(volume))));
  m_ctlMic.SetLocked(true);
  m_ctlDtmf.Start();
  m_bTuningBusy = false;
}

void CHalvicRingvaleDlg::AudioWizard() {
  m_bTuningBusy = true;
  m_ctlDtmf.Stop();
  Pause(200);
  CProcessLauncher(ProgramFolder() + "\\Tunegate.exe").Run(true);
  m_ctlDtmf.Start();
  m_bTuningBusy = false;
}

void CHalvicRingvaleDlg::ManualTuning() {
  // This check keeps a second modal run of the tuner from starting.
  if (m_dlgKeysTuner.GetSafeHwnd()) {
    // Open already (the command came from within its own run): that run keeps the busy flag
    // and does the clean-up when the dialog closes.
    SetForegroundWindow(m_dlgKeysTuner.GetSafeHwnd());
    return;
  }
  m_bTuningBusy = true;
  const INT_PTR result = m_dlgKeysTuner.DoModal();
  // The dialed text and any collected digits are cleared whatever the dialog's result. A result of
  // −1 also shows the main window.
  m_strDialed.clear();
  m_ctlDtmf.Clear();
  SetDialedText(m_strDialed);
  m_bTuningBusy = false;
  if (result == -1) Show();
}

long CHalvicRingvaleDlg::GetTunerThreshold() { return m_ctlDtmf.GetVolumeThreshold(); }

void CHalvicRingvaleDlg::SetTunerThreshold(long value) { m_ctlDtmf.SetVolumeThreshold(value); }

void CHalvicRingvaleDlg::Exit() {
  // Open child dialogs are ended first, so no nested modal loop is left running.
  if (m_dlgKeysTuner.GetSafeHwnd()) m_dlgKeysTuner.EndDialog(IDOK);
  if (m_dlgAbout.GetSafeHwnd()) m_dlgAbout.EndDialog(IDOK);
  auto micStep = [this] {
    const bool visible = m_ctlMic.GetVisible();
    bool ok = SUCCEEDED(m_ctlMic.LastResult());
    if (visible) {
      m_ctlMic.HideMic();
      ok = ok && SUCCEEDED(m_ctlMic.LastResult());
    }
    return ok;
  };
  auto addressStep = [this] { return m_addressBook ? m_addressBook->CloseAddressBookAtExit() : true; };
  const bool micOk = micStep();
  const bool addressOk = addressStep();
  // If either step fails, both are run again in the reverse order. The retry's results are ignored
  // and the dialog ends anyway.
  if (!micOk || !addressOk) {
    addressStep();
    micStep();
  }
  EndTheDialog();
}

// Exit, WM_ENDSESSION and a failed self-test or mic start all end through OnOK, without the
// process-end code.
void CHalvicRingvaleDlg::EndTheDialog() { OnOK(); }
