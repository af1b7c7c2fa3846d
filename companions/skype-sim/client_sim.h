// The simulated VoIP client: one top-level window of the session that answers discover
// broadcasts, takes text commands in WM_COPYDATA and sends notifications back. The protocol is
// described at the top of main.cpp.
//
// Everything runs on the thread that created the simulator: window messages, the timed
// notifications of calls, and the requests of a control tool. Other threads hand requests in
// through PostRequest.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/window/window.h"

namespace skypesim {

// Window class and title of the simulator's window; a second start finds the first by them.
inline constexpr char kWindowClass[] = "RingvaleVoipClientSim";
inline constexpr char kWindowTitle[] = "skype-sim";
// dwData of a WM_COPYDATA that carries a control request (see main.cpp) instead of a command.
inline constexpr ULONG_PTR kControlTag = 0x53494D;  // "SIM"

struct Options {
  UINT attachStatus = 0;
  std::string userStatus = "ONLINE";
  std::string handle = "ringvale.tester";
  DWORD ringDelayMs = 200;     // from ROUTING to RINGING (or BUSY)
  DWORD answerDelayMs = 1000;  // from RINGING to INPROGRESS
  bool neverAnswer = false;    // outgoing calls ring until ended
  std::set<std::string> busyTargets;
  unsigned firstCallId = 77;
  // Replay: commands other than the two GET queries are recorded for the scenario instead of
  // being answered.
  bool recordCommands = false;
  bool echo = true;    // print each command and notification on standard output
  bool stamp = false;  // ... each line led by the tick count at which it happened
};

// True for a call target the client accepts: "+" or a digit followed by digits only (3 to 20
// of them), or a user name (a letter, then 5 to 31 letters, digits or ".,-_").
bool ValidTarget(const std::string& target);

class ClientSim {
 public:
  explicit ClientSim(Options options);
  ~ClientSim();
  ClientSim(const ClientSim&) = delete;
  ClientSim& operator=(const ClientSim&) = delete;

  // Registers the class and creates the window; false when that fails.
  bool Create();
  HWND Window() const { return hwnd_; }
  bool QuitRequested() const { return quit_; }

  // Handles messages, requests and due notifications for at most `ms` (at least once).
  void Pump(DWORD ms);
  // Pumps until `done` holds (true) or `ms` ran out (false); also false on quit.
  bool PumpUntil(const std::function<bool()>& done, DWORD ms);

  // A control request ("incoming p2p NAME", "hangup", ...); false when it is not understood or
  // cannot be carried out. `answer` gets a short text for the requester.
  bool Control(const std::string& request, std::string* answer);
  // Where other threads leave control requests for the simulator's thread. It may outlive the
  // simulator (a thread blocked reading a terminal keeps it); requests then go nowhere.
  class Inbox {
   public:
    void Post(std::string request);

   private:
    friend class ClientSim;
    std::mutex mutex_;
    HWND wake_ = nullptr;
    std::deque<std::string> requests_;
  };
  std::shared_ptr<Inbox> RequestInbox() const { return inbox_; }

  // Sends a notification now; false when the window refused it or did not answer in time.
  bool Notify(HWND to, const std::string& text);

  // Settings that a replay changes on the way.
  void SetAttachStatus(UINT status) { options_.attachStatus = status; }
  void SetUserStatus(std::string status) { options_.userStatus = std::move(status); }
  void SetHandle(std::string handle) { options_.handle = std::move(handle); }

  // What the replay watches.
  bool Discovered() const { return lastDiscoverer_ != nullptr; }
  HWND LastDiscoverer() const { return lastDiscoverer_; }
  std::deque<std::string>& RecordedCommands() { return recorded_; }
  // Problems seen while answering (an attach reply or a notification the dialer did not take).
  std::vector<std::string>& Problems() { return problems_; }

 private:
  struct Call {
    std::string target;
    HWND owner = nullptr;  // the window that gets its notifications; null: every attached one
    bool incoming = false;
    std::string status;
  };
  struct Pending {
    DWORD due;
    unsigned callId;
    std::string status;
  };

  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT OnMessage(UINT msg, WPARAM wParam, LPARAM lParam);
  void OnDiscover(HWND from);
  BOOL OnCommand(HWND from, const std::string& text);
  void Queue(HWND to, std::string text);
  void ChangeStatus(unsigned id, const std::string& status);
  void Schedule(unsigned id, DWORD afterMs, std::string status);
  void DeliverDue();
  DWORD MsUntilNextDue() const;
  void TakeRequests();
  void Print(const char* arrow, const std::string& text) const;

  Options options_;
  HWND hwnd_ = nullptr;
  UINT discoverMsg_ = 0;
  UINT attachMsg_ = 0;
  bool quit_ = false;
  HWND lastDiscoverer_ = nullptr;
  std::set<HWND> attached_;  // windows that got attach status 0
  std::map<unsigned, Call> calls_;
  unsigned nextCallId_;
  std::vector<Pending> pending_;                          // timed status changes
  std::deque<std::pair<HWND, std::string>> outbox_;       // notifications to send from the loop
  std::deque<std::string> recorded_;
  std::vector<std::string> problems_;
  std::shared_ptr<Inbox> inbox_ = std::make_shared<Inbox>();
};

}  // namespace skypesim
