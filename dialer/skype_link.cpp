// The main dialog's link to the VoIP client: starting it, discovery and attachment, the
// notifications and the link-level reactions (connection, user status, the user's name,
// errors), and the user status poll.
#include <cstring>

#include "dialer/res/dialer_ids.h"
#include "dialer/res/shell_ids.h"
#include "dialer/ringvale_dlg.h"
#include "dialer/settings/app_message_box.h"
#include "dialer/settings/registry_key.h"
#include "dialer/skype/skype_status.h"
#include "dialer/skype/skype_vocabulary.h"
#include "platform/process/process.h"
#include "platform/window/resources.h"

namespace {

constexpr LPARAM kAttachSuccess = 0;
constexpr LPARAM kAttachPendingAuthorization = 1;
constexpr LPARAM kAttachRefused = 2;
constexpr LPARAM kAttachNotAvailable = 3;
constexpr LPARAM kAttachApiAvailable = 0x8001;

constexpr int kErrorInactiveCallHangup = 24;
constexpr int kErrorAccessDenied = 68;

bool SameWord(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

bool CHalvicRingvaleDlg::StartSkype() {
  const std::string path = CSkypeRegistry().GetSkypePath();
  if (path.empty()) {
    char text[256] = {};
    LoadString(nullptr, rv_ids::IDS_SKYPE_NOT_INSTALLED, text, sizeof text);
    AppMessageBox(text, MB_OK | MB_ICONSTOP);
    return false;
  }
  return WinExec(path.c_str(), SW_SHOW) >= 32;
}

bool CHalvicRingvaleDlg::Discover() {
  m_nAttachMsg = RegisterWindowMessage("SkypeControlAPIAttach");
  m_nDiscoverMsg = RegisterWindowMessage("SkypeControlAPIDiscover");
  if (m_nAttachMsg == 0 || m_nDiscoverMsg == 0) return false;
  if (SendMessage(HWND_BROADCAST, m_nDiscoverMsg, reinterpret_cast<WPARAM>(m_hWnd), 0) != 1) return false;
  m_strLog = "Initialized ";
  return true;
}

void CHalvicRingvaleDlg::OnAttach(WPARAM wParam, LPARAM lParam) {
  switch (lParam) {
    case kAttachSuccess: {
      const HWND api = reinterpret_cast<HWND>(wParam);
      // A client whose API window is gone took its calls with it: none of them can report its
      // end any more, and a call still trapped would make the dialer end every call of the
      // client that attaches now.
      if (m_hSkypeApiWnd != nullptr && api != m_hSkypeApiWnd && !IsWindow(m_hSkypeApiWnd)) ForgetCallsOfLostClient();
      m_hSkypeApiWnd = api;
      AppendLog("Connected ");
      break;
    }
    case kAttachPendingAuthorization:
      AppendLog("Authorizing ");
      break;
    case kAttachRefused:
      AppendLog("Connection refused ");
      break;
    case kAttachNotAvailable:
      AppendLog("No Skype API available ");
      break;
    case kAttachApiAvailable:
      AppendLog("Try to connect");
      SetTimer(m_hWnd, kRediscoverTimer, 100, nullptr);
      break;
    default:
      AppendLog("Unknown!!!");
      break;
  }
  CutLog();
  RefreshDisplay();
}

void CHalvicRingvaleDlg::OnNotification(const COPYDATASTRUCT* data) {
  // "%.*s ": at most cbData characters, up to a zero byte, then one space, so that the last
  // word of every notification is terminated like the others.
  std::string text;
  if (data && data->lpData) {
    const char* bytes = static_cast<const char*>(data->lpData);
    const size_t n = strnlen(bytes, data->cbData);
    text.assign(bytes, n);
  }
  text += ' ';

  CSkypeCommand reply;
  const bool ready = MakeCommand(&reply);

  const size_t space = text.find(' ');
  const std::string keyword = text.substr(0, space);
  const std::string rest = text.substr(space + 1);

  if (SameWord(keyword, g_szConnStatus)) {
    CSkypeConnStatus status(rest);
    if (status.GetCode() != 2 && status.GetCode() != 5) {
      if (ready) reply.Send(std::string(g_szGet) + g_szUserStatus);
    } else {
      m_strSkypeStatus = status.GetText();
    }
  } else if (SameWord(keyword, g_szUserStatus)) {
    CSkypeUserStatus status(rest);
    m_strSkypeStatus = status.GetText();
    if (status.GetCode() != 2) {
      KillTimer(m_hWnd, kUserStatusTimer);
      // Like every command of the link, it is logged only when it can be sent at all.
      if (ready) {
        const std::string command = std::string(g_szGet) + g_szCurrentUserHandle;
        AppendLog(" [cmd:" + command + "]");
        CutLog();
        reply.Send(command);
      }
    }
  } else if (SameWord(keyword, g_szCurrentUserHandle)) {
    m_strUserHandle = rest;
    m_tray.SetIcon(m_nTrayIconIndex == 0 ? rv_ids::IDI_REMOTE_ON : rv_ids::IDI_REMOTE_OFF,
                   (m_strTitle + " " + m_strUserHandle).c_str());
  } else if (SameWord(keyword, g_szPong)) {
    m_strApiStatus = "Integrated to Skype";
  } else if (SameWord(keyword, g_szCallNotify)) {
    OnCallNotification(rest);
  } else if (SameWord(keyword, g_szError)) {
    CSkypeError error(rest);
    if (error.GetCode() == kErrorInactiveCallHangup) {
      // The client only says that the call was already over.
    } else if (error.GetCode() == kErrorAccessDenied) {
      Discover();
    } else {
      m_strCallStatus = error.GetText();
      AppendLog(" [ERR: " + std::to_string(error.GetCode()) + " " + error.GetText() + "]");
      PlayErrorBeepFor(kToneSeconds);
    }
  }
  CutLog();
  RefreshDisplay();
}
