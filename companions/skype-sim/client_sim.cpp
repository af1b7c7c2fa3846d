/*
 * Plays the VoIP client's side of the window-message protocol in one window. Create registers the
 * discover and attach messages and makes the window, and the static Proc routes that window's
 * messages to the instance held in g_sim. Discover broadcasts get an attach reply and update the
 * attached set. WM_COPYDATA carries either a dialer command, which OnCommand answers, or a control
 * request, which Control carries out. Both only put notifications into outbox_ and timed call
 * status changes into pending_. Pump must run on the creating thread: it dispatches messages,
 * takes requests other threads left in the inbox, applies due status changes and only then sends
 * the queued notifications.
 */
#include "companions/skype-sim/client_sim.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <sstream>

namespace skypesim {
namespace {

// A notification the dialer does not take within this time counts as refused; the simulator
// never hangs on a stuck peer.
constexpr UINT kSendTimeoutMs = 5000;
// Posted to the simulator's own window only so that the wait in Pump returns. The handler does
// nothing; the queued work is done after dispatch.
constexpr UINT kWakeMsg = WM_APP + 1;

// Proc is static, so this pointer is its only way to reach the instance. A second Create in the
// same process replaces it.
ClientSim* g_sim = nullptr;  // the one simulator of this process, for the window procedure

// Converts through unsigned char, so bytes above 127 never reach toupper as negative values.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Runs of blanks count as one separator, and blank text gives an empty vector, which both
// OnCommand and Control refuse.
std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// The final statuses. ChangeStatus drops a call's timed changes once it reaches one, and SET CALL
// refuses calls in one.
bool Ended(const std::string& status) {
  return status == "FINISHED" || status == "MISSED" || status == "REFUSED" || status == "BUSY" ||
         status == "FAILED" || status == "CANCELLED";
}

// Nine digits at most keep the value below 999999999, so stoul cannot overflow unsigned or throw.
// A sign or blank fails; "077" gives 77.
bool ParseCallId(const std::string& text, unsigned* id) {
  if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), ::isdigit)) return false;
  *id = static_cast<unsigned>(std::stoul(text));
  return true;
}

}  // namespace

// Example: "+4930123456" leaves ten digits and passes, while "12ab" starts with a digit, fails the
// digit rule and never reaches the name rule. "+" alone leaves no digits and fails.
bool ValidTarget(const std::string& target) {
  if (target.empty()) return false;
  const unsigned char first = static_cast<unsigned char>(target[0]);
  if (first == '+' || std::isdigit(first)) {
    const std::string digits = first == '+' ? target.substr(1) : target;
    return digits.size() >= 3 && digits.size() <= 20 &&
           std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); });
  }
  // The size here counts the leading letter, so a name has 6 to 32 characters in all.
  if (!std::isalpha(first) || target.size() < 6 || target.size() > 32) return false;
  return std::all_of(target.begin(), target.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '.' || c == ',' || c == '-' || c == '_';
  });
}

// This works because options_ is declared before nextCallId_ and is therefore set first.
ClientSim::ClientSim(Options options) : options_(std::move(options)), nextCallId_(options_.firstCallId) {}

ClientSim::~ClientSim() {
  {
    // Cleared under the inbox lock so that a thread still holding the inbox stops posting to this
    // window; its later requests are dropped.
    std::lock_guard lock(inbox_->mutex_);
    inbox_->wake_ = nullptr;
  }
  if (hwnd_ && IsWindow(hwnd_)) DestroyWindow(hwnd_);
  if (g_sim == this) g_sim = nullptr;
}

bool ClientSim::Create() {
  // A registered message gets the same number in every process that registers the same string;
  // zero means registration failed.
  discoverMsg_ = RegisterWindowMessage("SkypeControlAPIDiscover");
  attachMsg_ = RegisterWindowMessage("SkypeControlAPIAttach");
  if (!discoverMsg_ || !attachMsg_) return false;
  WNDCLASSA wc{};
  wc.lpfnWndProc = &ClientSim::Proc;
  wc.lpszClassName = kWindowClass;
  // A class that already exists is accepted, so a second simulator in the same process can still
  // make its window.
  if (!RegisterClass(&wc) && GetLastError() != static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS)) return false;
  // Set before CreateWindowEx, because creation already sends messages to Proc, and Proc fills
  // hwnd_ from the first of them.
  g_sim = this;
  hwnd_ = CreateWindowEx(0, kWindowClass, kWindowTitle, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 320,
                         200, nullptr, nullptr, nullptr, nullptr);
  if (!hwnd_) return false;
  // Requests posted before this point find wake_ null and are dropped.
  std::lock_guard lock(inbox_->mutex_);
  inbox_->wake_ = hwnd_;
  return true;
}

LRESULT ClientSim::Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (g_sim && !g_sim->hwnd_) g_sim->hwnd_ = hwnd;  // messages of CreateWindowEx itself
  if (g_sim && g_sim->hwnd_ == hwnd) return g_sim->OnMessage(msg, wParam, lParam);
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

LRESULT ClientSim::OnMessage(UINT msg, WPARAM wParam, LPARAM lParam) {
  // The registered number is only known at run time, so it cannot be a case label.
  if (msg == discoverMsg_) {
    OnDiscover(reinterpret_cast<HWND>(wParam));
    return 1;
  }
  switch (msg) {
    case WM_COPYDATA: {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // A null structure or a size without data is refused. Zero cbData gives empty text, which
      // both paths then refuse.
      if (!cds || (cds->cbData && !cds->lpData)) return FALSE;
      const char* bytes = static_cast<const char*>(cds->lpData);
      // The text ends at its zero byte or at cbData, whichever comes first.
      const std::string text(bytes, std::find(bytes, bytes + cds->cbData, '\0'));
      // The control answer has no way back to another process. Only the TRUE/FALSE result reaches
      // the send tool, which reads it as accepted or refused.
      if (cds->dwData == kControlTag) {
        std::string answer;
        return Control(text, &answer) ? TRUE : FALSE;
      }
      // wParam names the sender, and that window must be in attached_.
      return OnCommand(reinterpret_cast<HWND>(wParam), text);
    }
    case kWakeMsg:
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd_);
      return 0;
    case WM_DESTROY:
      // Pump and PumpUntil stop on this flag even before WM_QUIT is taken from the queue.
      quit_ = true;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProc(hwnd_, msg, wParam, lParam);
  }
}

void ClientSim::OnDiscover(HWND from) {
  // A broadcast also reaches the simulator's own window; that one, null and dead windows are
  // ignored.
  if (!from || from == hwnd_ || !IsWindow(from)) return;
  const UINT status = options_.attachStatus;
  lastDiscoverer_ = from;
  // A nonzero status removes an already attached window, so a later discover can take its command
  // rights away.
  if (status == 0) {
    attached_.insert(from);
  } else {
    attached_.erase(from);
  }
  // Answered while the discoverer still waits in its broadcast, as the real client does.
  DWORD_PTR ignored = 0;
  // Blocks this thread for up to kSendTimeoutMs. On failure only a problem is recorded, and the
  // change to attached_ stays.
  if (!SendMessageTimeout(from, attachMsg_, reinterpret_cast<WPARAM>(hwnd_), static_cast<LPARAM>(status),
                          SMTO_NORMAL, kSendTimeoutMs, &ignored)) {
    problems_.push_back("the attach reply (status " + std::to_string(status) + ") was not taken within " +
                        std::to_string(kSendTimeoutMs) + " ms");
  }
}

BOOL ClientSim::OnCommand(HWND from, const std::string& text) {
  // Only a window that was given the API window may command it.
  const std::vector<std::string> w = Words(text);
  // FALSE only for an unattached sender or blank text. Every other command returns TRUE, even when
  // its answer is an ERROR.
  if (!attached_.count(from) || w.empty()) return FALSE;
  Print("<-", text);
  // The whole text is compared, so "GET  USERSTATUS" with two blanks misses these branches and
  // ends as ERROR 2, or is recorded when recording.
  const std::string upper = Upper(text);
  if (upper == "GET USERSTATUS") {
    Queue(from, "USERSTATUS " + options_.userStatus);
    return TRUE;
  }
  if (upper == "GET CURRENTUSERHANDLE") {
    Queue(from, "CURRENTUSERHANDLE " + options_.handle);
    return TRUE;
  }
  if (options_.recordCommands) {
    recorded_.push_back(text);
    return TRUE;
  }
  const std::string verb = Upper(w[0]);
  if (verb == "PING" && w.size() == 1) {
    Queue(from, "PONG");
  } else if (verb == "FOCUS" && w.size() == 1) {
    // Brings the client's window forward; nothing is answered.
  } else if (verb == "CALL") {
    const std::string target = w.size() == 2 ? w[1] : std::string();
    if (!ValidTarget(target)) {
      Queue(from, "ERROR 92 Invalid number");
      return TRUE;
    }
    // Ids only grow. With firstCallId 77, the first CALL gets 77 and the next 78, and a refused
    // target uses up no id.
    const unsigned id = nextCallId_++;
    // The caller becomes the owner, so only it hears about this call.
    calls_[id] = Call{target, from, false, ""};
    ChangeStatus(id, "ROUTING");
    // An exact, case-sensitive match against the configured targets.
    if (options_.busyTargets.count(target)) {
      Schedule(id, options_.ringDelayMs, "BUSY");
    } else {
      Schedule(id, options_.ringDelayMs, "RINGING");
      // Both changes are timed from now. With the defaults, RINGING comes 200 ms after the CALL
      // and INPROGRESS 1200 ms after it.
      if (!options_.neverAnswer) Schedule(id, options_.ringDelayMs + options_.answerDelayMs, "INPROGRESS");
    }
  } else if (verb == "SET" && w.size() == 5 && Upper(w[1]) == "CALL" && Upper(w[3]) == "STATUS") {
    unsigned id = 0;
    const std::string value = Upper(w[4]);
    auto call = ParseCallId(w[2], &id) ? calls_.find(id) : calls_.end();
    if (call == calls_.end()) {
      Queue(from, "ERROR 11 Invalid call id");
    } else if (value != "FINISHED" && value != "INPROGRESS") {
      Queue(from, "ERROR 21 Unknown/disallowed call prop");
    } else if (Ended(call->second.status)) {
      Queue(from, "ERROR 24 Cannot hangup inactive call");
    } else if (value == "FINISHED") {
      ChangeStatus(id, "FINISHED");
    } else if (call->second.status == "ROUTING" || call->second.status == "RINGING" ||
               call->second.status == "INPROGRESS") {
      ChangeStatus(id, "INPROGRESS");
    } else {
      Queue(from, "ERROR 21 Unknown/disallowed call prop");
    }
  } else if (verb == "GET" && w.size() == 4 && Upper(w[1]) == "CALL" && Upper(w[3]) == "STATUS") {
    unsigned id = 0;
    auto call = ParseCallId(w[2], &id) ? calls_.find(id) : calls_.end();
    // The id is echoed as it was written, so "GET CALL 077 STATUS" is answered with "CALL 077
    // STATUS ...".
    Queue(from, call == calls_.end() ? "ERROR 11 Invalid call id" : "CALL " + w[2] + " STATUS " + call->second.status);
  } else {
    Queue(from, "ERROR 2 Unknown command");
  }
  return TRUE;
}

void ClientSim::Queue(HWND to, std::string text) {
  // Nothing is sent here. The wake message makes Pump return from its wait and reach DeliverDue,
  // which sends.
  outbox_.emplace_back(to, std::move(text));
  PostMessage(hwnd_, kWakeMsg, 0, 0);
}

void ClientSim::ChangeStatus(unsigned id, const std::string& status) {
  auto call = calls_.find(id);
  if (call == calls_.end()) return;
  call->second.status = status;
  // A final status removes the call's remaining timed changes, so a hang-up before 200 ms means no
  // RINGING or INPROGRESS follows.
  if (Ended(status)) {
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(), [id](const Pending& p) { return p.callId == id; }),
                   pending_.end());
  }
  const std::string text = "CALL " + std::to_string(id) + " STATUS " + status;
  if (call->second.owner) {
    Queue(call->second.owner, text);
  } else {
    // The attached set is read when the notification is queued; a window attached later does not
    // get it.
    for (HWND h : attached_) Queue(h, text);
  }
}

void ClientSim::Schedule(unsigned id, DWORD afterMs, std::string status) {
  // The due tick may wrap past 2^32. Every comparison of due values uses the signed difference,
  // which stays correct across the wrap.
  pending_.push_back(Pending{GetTickCount() + afterMs, id, std::move(status)});
}

DWORD ClientSim::MsUntilNextDue() const {
  DWORD best = INFINITE;
  const DWORD now = GetTickCount();
  for (const Pending& p : pending_) {
    // Example: due 100 at now 150 gives a difference of -50, so 0. With nothing pending the result
    // stays INFINITE.
    const DWORD left = static_cast<LONG>(p.due - now) <= 0 ? 0 : p.due - now;
    best = std::min(best, left);
  }
  return best;
}

void ClientSim::DeliverDue() {
  for (;;) {
    const DWORD now = GetTickCount();
    // The earliest is searched again each round because ChangeStatus may erase entries. Among
    // equal due ticks min_element takes the first, so changes with the same due tick keep the
    // order they were scheduled in.
    auto due = std::min_element(pending_.begin(), pending_.end(), [](const Pending& a, const Pending& b) {
      return static_cast<LONG>(a.due - b.due) < 0;
    });
    if (due == pending_.end() || static_cast<LONG>(due->due - now) > 0) break;
    // Copied before the erase, which invalidates the iterator and the data it points to.
    Pending p = *due;
    pending_.erase(due);
    ChangeStatus(p.callId, p.status);
  }
  // Sent one at a time from here, never from inside a handler: the dialer gets notifications
  // after its command returned, as from the real client.
  while (!outbox_.empty()) {
    auto [to, text] = std::move(outbox_.front());
    outbox_.pop_front();
    // A window that refuses a notification loses its attachment. Its later commands get FALSE
    // until it discovers again.
    if (!Notify(to, text)) attached_.erase(to);
  }
}

bool ClientSim::Notify(HWND to, const std::string& text) {
  Print("->", text);
  // cbData counts the terminating zero, and dwData 0 marks a notification rather than a control
  // request.
  COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
  DWORD_PTR result = 0;
  if (!SendMessageTimeout(to, WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd_), reinterpret_cast<LPARAM>(&cds),
                          SMTO_NORMAL, kSendTimeoutMs, &result)) {
    problems_.push_back("the notification \"" + text + "\" was not taken (window gone or no answer within " +
                        std::to_string(kSendTimeoutMs) + " ms)");
    return false;
  }
  return true;
}

bool ClientSim::Control(const std::string& request, std::string* answer) {
  const std::vector<std::string> w = Words(request);
  if (w.empty()) return false;
  const std::string verb = Upper(w[0]);
  // Takes decimal, or hex after "0x". A stray character leaves end short of the terminator:
  // "0x8001" gives 32769 and "1a" fails.
  auto number = [](const std::string& s, unsigned long* out) {
    char* end = nullptr;
    const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    *out = std::strtoul(s.c_str(), &end, hex ? 16 : 10);
    return !s.empty() && end && *end == '\0' && std::isxdigit(static_cast<unsigned char>(s.back()));
  };
  if (verb == "INCOMING" && w.size() >= 2) {
    const std::string kind = Upper(w[1]);
    if (kind != "P2P" && kind != "PSTN") return false;
    if (attached_.empty()) {
      *answer = "no dialer is attached";
      return false;
    }
    const unsigned id = nextCallId_++;
    // Only the first word after the kind is kept as the caller. A null owner sends the call's
    // notifications to every attached window.
    calls_[id] = Call{w.size() > 2 ? w[2] : std::string(), nullptr, true, ""};
    ChangeStatus(id, "RINGING");
    // Queued after ChangeStatus, so the RINGING line comes before the TYPE line.
    for (HWND h : attached_) Queue(h, "CALL " + std::to_string(id) + " TYPE INCOMING_" + kind);
    *answer = "call " + std::to_string(id);
    return true;
  }
  if (verb == "HANGUP" && w.size() <= 2) {
    unsigned id = 0;
    if (w.size() == 2) {
      if (!ParseCallId(w[1], &id)) return false;
    } else {
      // The newest call that is still going.
      for (auto& [cid, call] : calls_)
        if (!Ended(call.status)) id = cid;
    }
    auto call = calls_.find(id);
    if (call == calls_.end() || Ended(call->second.status)) {
      *answer = "no such call";
      return false;
    }
    // A caller who gives up before the call was answered leaves a missed call.
    const bool unanswered = call->second.incoming && call->second.status == "RINGING";
    ChangeStatus(id, unanswered ? "MISSED" : "FINISHED");
    *answer = "call " + std::to_string(id);
    return true;
  }
  if (verb == "NOTIFY" && w.size() >= 2) {
    // Everything after the first word, with its spacing and case kept: "notify CALL 5 STATUS X"
    // sends "CALL 5 STATUS X".
    const std::string text = request.substr(request.find_first_not_of(" \t", request.find_first_of(" \t")));
    if (attached_.empty()) return false;
    for (HWND h : attached_) Queue(h, text);
    return true;
  }
  unsigned long value = 0;
  // Only later discovers see the new status; windows already attached stay attached.
  if (verb == "ATTACH" && w.size() == 2 && number(w[1], &value)) {
    options_.attachStatus = static_cast<UINT>(value);
    return true;
  }
  if (verb == "USERSTATUS" && w.size() == 2) {
    options_.userStatus = w[1];
    return true;
  }
  if (verb == "HANDLE" && w.size() == 2) {
    options_.handle = w[1];
    return true;
  }
  if (verb == "BUSY" && w.size() == 2) {
    options_.busyTargets.insert(w[1]);
    return true;
  }
  if (verb == "QUIT" && w.size() == 1) {
    // Posted rather than handled at once; quit_ is set when the WM_DESTROY that follows is
    // dispatched.
    PostMessage(hwnd_, WM_CLOSE, 0, 0);
    return true;
  }
  return false;
}

void ClientSim::Inbox::Post(std::string request) {
  std::lock_guard lock(mutex_);
  // Checked under the lock, so this never races the destructor clearing wake_.
  if (!wake_) return;
  requests_.push_back(std::move(request));
  PostMessage(wake_, kWakeMsg, 0, 0);
}

void ClientSim::TakeRequests() {
  std::deque<std::string> taken;
  {
    std::lock_guard lock(inbox_->mutex_);
    // The lock is released before Control runs, so posting threads never wait on request handling.
    taken.swap(inbox_->requests_);
  }
  for (const std::string& r : taken) {
    std::string answer;
    const bool ok = Control(r, &answer);
    std::printf("%s%s%s\n", ok ? "ok" : "refused", answer.empty() ? "" : ": ", answer.c_str());
    std::fflush(stdout);
  }
}

void ClientSim::Pump(DWORD ms) {
  // Unsigned subtraction below gives the right elapsed time even when the tick count wraps.
  const DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    while (!quit_ && PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        quit_ = true;
        break;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    TakeRequests();
    DeliverDue();
    const DWORD spent = GetTickCount() - start;
    if (quit_ || spent >= ms) return;
    // Wake for input, for the next timed notification, or at the end of the slice.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, std::min(ms - spent, MsUntilNextDue()), QS_ALLINPUT);
  }
}

bool ClientSim::PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    const DWORD spent = GetTickCount() - start;
    if (quit_ || spent >= ms) return false;
    // Slices of at most 20 ms mean done is checked again about every 20 ms.
    Pump(std::min<DWORD>(ms - spent, 20));
  }
}

void ClientSim::Print(const char* arrow, const std::string& text) const {
  if (!options_.echo) return;
  // The tick count is in milliseconds since system start.
  if (options_.stamp) std::printf("%lu ", static_cast<unsigned long>(GetTickCount()));
  std::printf("%s %s\n", arrow, text.c_str());
  std::fflush(stdout);
}

}  // namespace skypesim
