// The dialer's main dialog: it hosts the key filter, the microphone lock and the address book
// controls, keeps the link to the VoIP client, turns the telephone's keys into client commands
// and the client's call reports into call tracking, display texts and tones. It spends most of
// its life hidden behind the tray icon.
//
// Threads. The key filter raises its events on its own capture thread while it holds its
// engine lock. The call handlers send to the client (a discover broadcast and WM_COPYDATA, both
// synchronous), and the user-interface thread, while it waits for the call mutex, would be
// unable to take those sends: so the handlers never run on the capture thread. The sink only
// copies each event into a queue and posts kDtmfEventMsg; the dialog runs the handler on its
// own thread, one event per message, in the order the control raised them.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "dialer/address_book.h"
#include "dialer/controls/control_wrappers.h"
#include "dialer/controls/dtmf_events.h"
#include "dialer/skype/skype_command.h"
#include "dialer/ui/about_dlg.h"
#include "dialer/ui/keys_tuner_dlg.h"
#include "dialer/ui/launch_splash.h"
#include "dialer/ui/tray_icon.h"
#include "dialer/ui/wave_sound_player.h"
#include "platform/window/dialog_class.h"

// Serialises the call handlers and everything they touch; created at program start. It is
// re-entrant for its owner thread: a handler may run another (a digit answers through the
// accept handler, an end report through the end-call handler).
extern HANDLE g_callMutex;
// Set when a call reports ROUTING (our own call being set up); cleared by the call's next
// ringing report, by a new incoming call, and by the end of the trapped call.
extern bool g_bRouting;

class CHalvicRingvaleDlg : public CDialog, public IAddressBookOwner, public IKeysTunerOwner {
 public:
  static constexpr UINT IDD = 102;

  // Timers of the main window.
  static constexpr UINT_PTR kAutoHideTimer = 96763;
  static constexpr UINT_PTR kRediscoverTimer = 123456;
  static constexpr UINT_PTR kUserStatusTimer = 234566;
  static constexpr UINT_PTR kToneTimer = 345678;
  static constexpr UINT_PTR kSelfTestTimer = 456789;
  static constexpr UINT kAutoHideSeconds = 60;
  static constexpr UINT kToneSeconds = 6;

  // The tray icon's callback message, and the message that brings a key filter event over.
  static constexpr UINT kTrayMsg = WM_USER + 111;
  static constexpr UINT kDtmfEventMsg = WM_APP + 1;

  // Call states; only "busy" is ever tested.
  static constexpr int kCallIdle = 1;
  static constexpr int kCallRejected = 3;
  static constexpr int kCallEnded = 4;
  static constexpr int kCallBusy = 5;

  static constexpr size_t kLogMax = 512;

  explicit CHalvicRingvaleDlg(HWND parent = nullptr);
  ~CHalvicRingvaleDlg() override;

  // The exit code the start-up asked the process to end with (1 another instance or no
  // listening, -2 tuning incomplete); 0 for a normal end.
  int ExitCode() const { return m_nExitCode; }
  bool EndsProcess() const { return m_bEndProcess; }

  // The application's message filter (accelerators), run before the dialog's own keyboard.
  void SetMessageFilter(std::function<bool(MSG*)> filter) { m_messageFilter = std::move(filter); }

  // ---- the link (the client's side of the conversation) ---------------------------------------
  bool StartSkype();
  bool Discover();
  void OnAttach(WPARAM wParam, LPARAM lParam);
  // One notification as the client sent it (WM_COPYDATA).
  void OnNotification(const COPYDATASTRUCT* data);

  // ---- call control ----------------------------------------------------------------------------
  void OnDetected(const std::string& key);
  std::string PlaceCall(const std::string& number);
  void OnEndCall();
  void OnAcceptCall();
  void OnRejectCall();
  void OnCallNotification(const std::string& rest);
  // The calls of a client that went away are forgotten (a new client has attached).
  void ForgetCallsOfLostClient();

  // ---- window management -----------------------------------------------------------------------
  void Show();
  void Hide();
  void RearmAutoHide(UINT seconds) override;
  void Exit();
  // The standard OK ending (values taken back, modal loop ends).
  void EndTheDialog();

  // The tone front-end: play for N seconds, and stop.
  void PlayDialToneFor(UINT seconds);
  void PlayErrorBeepFor(UINT seconds);
  void StopTone();

  // State for the program's own checks and for tests.
  const std::string& Log() const { return m_strLog; }
  const std::string& SkypeStatus() const { return m_strSkypeStatus; }
  const std::string& CallStatus() const { return m_strCallStatus; }
  const std::string& ApiStatus() const { return m_strApiStatus; }
  const std::string& UserHandle() const { return m_strUserHandle; }
  const std::string& CurrentCallId() const { return m_strCurrentCallId; }
  const std::string& Dialed() const { return m_strDialed; }
  std::string DialedEditText() const;
  int CallState() const { return m_nCallState; }
  bool IncomingPending() const { return m_bIncomingPending; }
  bool IsTrapped(const std::string& id) const { return m_mapTrappedCalls.count(id) != 0; }
  size_t TrappedCount() const { return m_mapTrappedCalls.size(); }
  HWND SkypeApiWnd() const { return m_hSkypeApiWnd; }
  bool Shown() const { return m_bShown; }
  const CRVWaveSoundPlayer& Tones() const { return m_tones; }

  // Bring a key filter event to this window's thread (callable from any thread).
  void QueueDtmfEvent(int dispId, const std::string& number);

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

  // Steps 4 to 8 of the start-up: single instance, placement, listening, microphone lock,
  // tuning gate and the self-test. Returns what OnInitDialog returns.
  virtual BOOL RunStartup();
  // The start of operation after a passed self-test; false when the client could not be started.
  virtual bool StartOperation();

  // Ends the process with `code` as soon as the dialog has been taken down: the modal loop
  // ends, the window and its controls are destroyed (capture stops, the microphone gets its
  // level back, the tray icon goes), then the application ends the process.
  void EndProcessAfterTeardown(int code);

  // The members of the dialog, as the rest of the dialer names them.
  CRODEZerozAdader m_ctlDtmf;
  C_Mic m_ctlMic;
  C_AddrBook m_ctlAddrBook;
  CRVWaveSoundPlayer m_tones;
  CAboutDlg m_dlgAbout;
  CKeysTunerDlg m_dlgKeysTuner;
  CLaunchSplash m_dlgSplash;
  CTrayIcon m_tray;
  HICON m_hIcon = nullptr;
  std::string m_strTitle;
  std::string m_strUserHandle;
  int m_nTrayIconIndex = 0;
  bool m_bShown = false;
  volatile bool m_bTuningBusy = false;
  volatile bool m_bInputSuspended = false;
  int m_nStartPhase = 0;
  volatile bool m_bRemoteControl = false;
  long m_nSavedThreshold = 0;
  long m_nSavedMicVolume = 0;
  long m_nTestMicVolume = 0;
  bool m_bPlus = false;

  // Display texts bound to the controls 1000, 1005, 1004, 1007.
  std::string m_strLog;
  std::string m_strSkypeStatus;
  std::string m_strCallStatus;
  std::string m_strApiStatus;

  // The link.
  UINT m_nAttachMsg = 0;
  UINT m_nDiscoverMsg = 0;
  HWND m_hSkypeApiWnd = nullptr;

  // Call control.
  int m_nCallState = kCallIdle;
  std::map<std::string, std::string> m_mapTrappedCalls;
  std::string m_strCurrentCallId;
  std::string m_strDialed;
  bool m_bIncomingPending = false;
  // The key detected before the current one: a digit that completes a "*" sequence belongs
  // to that sequence (accept or reject), not to the answer-with-any-digit rule.
  std::string m_strLastKey;
  DWORD m_dwLastKeyTick = 0;
  static constexpr DWORD kSequencePauseMs = 10000;

 private:
  // The sink's handler, on the capture thread: it queues a copy of the event and posts, and
  // does nothing else.
  class CDtmfForwarder : public IDtmfEvents {
   public:
    explicit CDtmfForwarder(CHalvicRingvaleDlg* dlg) : m_pDlg(dlg) {}
    void OnDetected(const std::string& number) override;
    void OnCallCommand(const std::string& number) override;
    void OnEndCallCommand() override;
    void OnAcceptCall() override;
    void OnRejectCall() override;

   private:
    CHalvicRingvaleDlg* m_pDlg;
  };
  void RunQueuedDtmfEvent();

  // IAddressBookOwner
  std::string GetOwnerTitle() override;
  bool GetOwnerClassName(std::string* className) override;
  void StopAutoHide() override;

  // IKeysTunerOwner: the key filter's threshold on the tuner's behalf.
  long GetTunerThreshold() override;
  void SetTunerThreshold(long value) override;

  void AppendLog(const std::string& text);
  void CutLog();
  void RefreshDisplay();
  void SetDialedText(const std::string& text);
  bool MakeCommand(CSkypeCommand* command) const;
  // Sends `command` through a ready sender with its " [cmd:...]" entry.
  void SendLogged(CSkypeCommand& command, const std::string& text);
  void OnTimer(UINT_PTR id);
  void OnSelfTestTimer();
  void StartSelfTestPhase1();
  void OnTrayNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  void OnInitMainMenu(HMENU menu);
  void SwitchRemoteControl();
  void AutoTuning();
  void AudioWizard();
  void ManualTuning();
  void About();
  void SetWindowIcon(UINT id);
  std::string ProgramFolder() const;

  struct DtmfEvent {
    int dispId;
    std::string number;
  };
  std::mutex m_eventLock;
  std::deque<DtmfEvent> m_events;
  CDtmfForwarder m_dtmfForwarder{this};
  CDtmfEventSink m_dtmfSink;

  std::unique_ptr<CAddressBook> m_addressBook;
  std::function<bool(MSG*)> m_messageFilter;
  int m_nExitCode = 0;
  bool m_bEndProcess = false;
};
