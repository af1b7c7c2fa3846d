// Call control: the telephone's keys become client commands, the client's call reports become
// call tracking, display texts and tones. One call is followed at a time: the first call seen
// is trapped as the current call, and a second one that rings meanwhile is ended at once.
#include "dialer/ringvale_dlg.h"
#include "dialer/skype/skype_status.h"
#include "dialer/skype/skype_vocabulary.h"

HANDLE g_callMutex = CreateMutex(nullptr, FALSE, nullptr);
bool g_bRouting = false;

namespace {

// Holds g_callMutex for a handler's whole run; the mutex is re-entrant, so a handler may call
// another (the digit handling answers through OnAcceptCall, a report ends through OnEndCall).
class CCallLock {
 public:
  CCallLock() { WaitForSingleObject(g_callMutex, INFINITE); }
  ~CCallLock() { ReleaseMutex(g_callMutex); }
  CCallLock(const CCallLock&) = delete;
  CCallLock& operator=(const CCallLock&) = delete;
};

bool IsLetter(char c) { return (c >= 'A' && c <= 'D') || (c >= 'a' && c <= 'd'); }

}  // namespace

bool CHalvicRingvaleDlg::MakeCommand(CSkypeCommand* command) const {
  return command->Init(m_nDiscoverMsg, m_hSkypeApiWnd, m_hWnd);
}

void CHalvicRingvaleDlg::SendLogged(CSkypeCommand& command, const std::string& text) {
  AppendLog(" [cmd:" + text + "]");
  CutLog();
  command.Send(text);
}

void CHalvicRingvaleDlg::OnDetected(const std::string& key) {
  CCallLock lock;
  // The key filter forgets a pending "*" after a pause of more than 10 s between two keys.
  const DWORD now = GetTickCount();
  const std::string previous = now > m_dwLastKeyTick + kSequencePauseMs ? std::string() : m_strLastKey;
  m_strLastKey = key;
  m_dwLastKeyTick = now;
  if (m_bInputSuspended) return;
  const char c = key.empty() ? '\0' : key[0];
  if (m_bTuningBusy) {
    // The keys belong to the Phone Keys Tuner while it is open.
    m_dlgKeysTuner.AddKey(key);
    return;
  }
  if (m_nCallState == kCallBusy) return;
  if (IsLetter(c)) return;
  m_strDialed += key;
  SetDialedText(m_strDialed);
  StopTone();
  // "*1" and "*2" are the accept and reject sequences: the control raises AcceptCall or
  // RejectCall right after this key, so the key itself must not answer the ringing call.
  const bool completesSequence = previous == "*" && (c == '1' || c == '2');
  if (c != '*' && c != '#' && m_bIncomingPending && !completesSequence) {
    m_bIncomingPending = false;
    OnAcceptCall();
  }
}

std::string CHalvicRingvaleDlg::PlaceCall(const std::string& number) {
  CCallLock lock;
  if (m_bTuningBusy) return number;
  CSkypeCommand command;
  if (!MakeCommand(&command) || number.empty() || m_nCallState == kCallBusy) return number;
  m_nCallState = kCallBusy;
  m_strDialed = number;
  SetDialedText(number);
  const std::string expanded = m_addressBook ? m_addressBook->ExpandDialString(number) : ExpandDialString({}, number);
  SendLogged(command, g_szCall + expanded);
  m_strDialed.clear();
  SetDialedText(expanded);
  return expanded;
}

void CHalvicRingvaleDlg::OnEndCall() {
  CCallLock lock;
  if (m_bTuningBusy) {
    // "*#" while tuning clears the tuner's display and ends no call.
    m_dlgKeysTuner.ClearDisplay();
  } else {
    CSkypeCommand command;
    if (MakeCommand(&command)) {
      m_nCallState = kCallEnded;
      bool found = false;
      if (m_mapTrappedCalls.count(m_strCurrentCallId) != 0) {
        m_strCurrentCallId = m_mapTrappedCalls.begin()->first;
        found = true;
      }
      if (found && !m_strCurrentCallId.empty())
        SendLogged(command, std::string(g_szSet) + g_szCall + m_strCurrentCallId + " " + g_szStatus + g_szFinished);
      m_strDialed.clear();
      SetDialedText(m_strDialed);
      PlayDialToneFor(kToneSeconds);
    }
  }
  m_strCallStatus.clear();
}

void CHalvicRingvaleDlg::OnAcceptCall() {
  CCallLock lock;
  CSkypeCommand command;
  if (!m_bTuningBusy && MakeCommand(&command) && m_nCallState != kCallBusy) {
    m_nCallState = kCallBusy;
    if (m_mapTrappedCalls.count(m_strCurrentCallId) != 0) {
      m_strCurrentCallId = m_mapTrappedCalls.begin()->first;
      if (!m_strCurrentCallId.empty()) {
        m_strDialed.clear();
        SetDialedText("Accepting");
        m_ctlDtmf.Clear();
        SendLogged(command, std::string(g_szSet) + g_szCall + m_strCurrentCallId + " " + g_szStatus + g_szInProgress);
      }
    }
  }
  StopTone();
}

void CHalvicRingvaleDlg::OnRejectCall() {
  CCallLock lock;
  CSkypeCommand command;
  if (m_bTuningBusy || !MakeCommand(&command) || m_nCallState == kCallBusy) return;
  m_nCallState = kCallRejected;
  m_strDialed.clear();
  SetDialedText("Rejecting");
  if (!m_strCurrentCallId.empty())
    SendLogged(command, std::string(g_szSet) + g_szCall + m_strCurrentCallId + " " + g_szStatus + g_szFinished);
}

void CHalvicRingvaleDlg::ForgetCallsOfLostClient() {
  CCallLock lock;
  m_mapTrappedCalls.clear();
  m_strCurrentCallId.clear();
  m_bIncomingPending = false;
  g_bRouting = false;
}

void CHalvicRingvaleDlg::OnCallNotification(const std::string& rest) {
  CCallLock lock;
  CSkypeCommand command;
  const bool ready = MakeCommand(&command);
  auto send = [&](const std::string& text) {
    AppendLog(" [cmd:" + text + "]");
    CutLog();
    if (ready) command.Send(text);
  };

  CSkypeCallStatus call(rest);
  const std::string& id = call.GetId();
  m_strCallStatus = call.GetText();
  AppendLog(" [ID " + id + " " + call.GetText() + "-");

  switch (call.GetStatus()) {
    case SKYPE_CALL_UNHANDLED:
      // A state this dialer has no word for (on hold, transferring, ...) is still the same
      // call: forgetting the current call here would leave it impossible to end with "*#".
      if (m_mapTrappedCalls.count(id) == 0) m_strCurrentCallId.clear();
      AppendLog(" Unknown call status]");
      break;
    case SKYPE_CALL_ROUTING:
    case SKYPE_CALL_RINGING:
    case SKYPE_CALL_EARLYMEDIA:
      if (call.GetStatus() == SKYPE_CALL_ROUTING) g_bRouting = true;
      StopTone();
      if (m_mapTrappedCalls.count(id) != 0) {
        g_bRouting = false;
        m_bIncomingPending = false;
        AppendLog(" Ringing call already trapped]");
      } else if (m_mapTrappedCalls.empty()) {
        m_strCurrentCallId = id;
        m_mapTrappedCalls[id] = id;
        AppendLog(" Added]");
        if (!g_bRouting) {
          AppendLog(" [Incoming Call]");
          if (m_bPlus) m_tones.PlayIncomingSignal();
          m_bIncomingPending = true;
          g_bRouting = false;
        } else {
          m_bIncomingPending = false;
        }
      } else {
        send(std::string(g_szSet) + g_szCall + id + " " + g_szStatus + g_szFinished);
        AppendLog(" [Ending Call " + id + "]");
      }
      send(g_szFocus);
      break;
    case SKYPE_CALL_REFUSED:
    case SKYPE_CALL_FAILED:
    case SKYPE_CALL_MISSED:
    case SKYPE_CALL_CANCELLED:
    case SKYPE_CALL_FINISHED:
    case SKYPE_CALL_BUSY:
      if (m_mapTrappedCalls.erase(id) != 0) {
        AppendLog(" Removed]");
        m_strCurrentCallId.clear();
        // Our own call may end before it ever rang (busy, failed): its ROUTING mark must not
        // make the next incoming call look like one of ours.
        g_bRouting = false;
        if (call.GetStatus() == SKYPE_CALL_BUSY) {
          m_tones.PlayBusyTone();
        } else {
          OnEndCall();
        }
        m_ctlDtmf.Clear();
      } else {
        AppendLog(" Untrapped]");
      }
      m_bIncomingPending = false;
      break;
    case SKYPE_CALL_INPROGRESS:
      AppendLog(m_mapTrappedCalls.count(id) != 0 ? " known]" : " unknown]");
      break;
    default:  // DURATION, or a property without a status
      break;
  }

  switch (call.GetKind()) {
    case SKYPE_KIND_INCOMING_PSTN:
    case SKYPE_KIND_INCOMING_P2P:
      m_bIncomingPending = true;
      m_tones.PlayIncomingSignal();
      break;
    case SKYPE_KIND_OUTGOING_PSTN:
    case SKYPE_KIND_OUTGOING_P2P:
      m_bIncomingPending = false;
      break;
    default:
      break;
  }
}
