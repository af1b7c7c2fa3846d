/*
 * Drives the top-level windows, controls, tray icons, message boxes and popup menus of session
 * processes from outside, returning false with a one-line error through Fail when a step cannot be
 * done. Reads of plain state use SendMessageTimeout directly. List box items, message boxes and
 * popups need data the target owns, so they go through Call, a session request answered by the
 * target's session thread. Clicks, commands and tray clicks are posted through PostDelivered,
 * while ChooseMenu, Scroll, Send and CopyData wait for a reply. Popup ids pack the owning pid into
 * their high 32 bits, which ChoosePopup unpacks to find the process.
 */
#include "platform/window/automation.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <strings.h>
#include <thread>

#include "platform/process/process.h"
#include "platform/window/automation_service.h"
#include "platform/window/controls.h"
#include "platform/window/notify_icon.h"
#include "platform/window/window_internal.h"

namespace rv::automation {

namespace {

using rv::window::detail::FromHwnd;
using rv::window::detail::ToHwnd;

// The buffer starts zeroed, so a failed GetClassName yields an empty string; longer class names
// come back truncated to 255 characters.
std::string ClassOf(HWND hwnd) {
  char buf[256] = {0};
  GetClassName(hwnd, buf, sizeof buf);
  return buf;
}

// Returns false so callers can write `return Fail(...)`; a null `error` just drops the text.
bool Fail(std::string* error, std::string text) {
  if (error) *error = std::move(text);
  return false;
}

// Class names are compared without case, so "button" and "Button" both match.
bool SameText(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) == 0; }

// With window 0x20002 and id 3 this gives "control 3 of window 0x20002"; a negative id gives
// "window 0x20002".
std::string Describe(HWND window, int id) {
  std::string s = "window " + FormatHandle(window);
  if (id >= 0) s = "control " + std::to_string(id) + " of " + s;
  return s;
}

// A post travels on the session connection to the window's process ahead of anything sent
// after it; waiting for the answer to a query makes sure it left this process, so a tool that
// exits right after posting loses nothing.
bool PostDelivered(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (!PostMessage(hwnd, msg, wParam, lParam)) return false;
  IsWindow(hwnd);
  return true;
}

// All fields false by default: Call returns this unchanged when no reply came within the time
// limit.
struct CallResult {
  bool answered = false;   // a reply came in time
  bool delivered = false;  // the process was there to reply
  rv::session::Frame reply;
};

// A service call to process `pid`, waiting at most `timeoutMs` for the reply, which comes from
// the target's session thread (it never waits for a program).
CallResult Call(DWORD pid, std::uint32_t service, std::uint64_t wParam, std::int64_t lParam, DWORD timeoutMs) {
  // Held through a shared_ptr, so a reply arriving after Call has given up still writes into live
  // memory rather than into a finished stack frame.
  struct Shared {
    std::mutex lock;
    std::condition_variable cv;
    bool done = false;
    CallResult result;
  };
  auto shared = std::make_shared<Shared>();
  rv::session::Frame f;
  f.kind = rv::session::FrameKind::Call;
  f.msg = service;
  f.wParam = wParam;
  f.lParam = lParam;
  rv::session::Request(pid, std::move(f), [shared](bool delivered, const rv::session::Frame& r) {
    std::lock_guard<std::mutex> lock(shared->lock);
    shared->done = true;
    shared->result.delivered = delivered;
    shared->result.reply = r;
    shared->cv.notify_all();
  });
  std::unique_lock<std::mutex> lock(shared->lock);
  // The predicate covers a callback that ran before the wait started and spurious wakeups; on
  // timeout the result has answered false even if a reply comes later.
  if (!shared->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return shared->done; })) return {};
  // Set only here, so `answered` means the reply arrived before the deadline.
  shared->result.answered = true;
  return shared->result;
}

}  // namespace

std::string FormatHandle(HWND hwnd) {
  char buf[32];
  // A handle whose value is 0x20002 prints as "0x20002", the form ParseHandle reads back.
  std::snprintf(buf, sizeof buf, "0x%llx", static_cast<unsigned long long>(FromHwnd(hwnd)));
  return buf;
}

// Base 0 takes "0x20002", decimal, and octal with a leading 0; a leading '-' is refused because
// strtoull would otherwise accept and negate it.
bool ParseHandle(const std::string& text, HWND* hwnd) {
  if (text.empty() || text[0] == '-') return false;
  char* end = nullptr;
  errno = 0;
  unsigned long long v = std::strtoull(text.c_str(), &end, 0);
  // Rejects overflow, trailing text such as "0x2z", and zero, since a zero handle names no window.
  if (errno != 0 || *end != '\0' || v == 0) return false;
  *hwnd = ToHwnd(v);
  return true;
}

std::vector<WindowInfo> ListWindows() {
  std::vector<WindowInfo> out;
  // With a session, the window list comes from the session and skips message-only windows;
  // visibility is taken from the recorded WS_VISIBLE style.
  if (rv::session::Connected()) {
    for (const auto& r : rv::session::Windows()) {
      if (r.messageOnly) continue;
      out.push_back({ToHwnd(r.hwnd), r.pid, (r.style & WS_VISIBLE) != 0, r.className, r.title});
    }
    return out;
  }
  // Without a session only this process's windows exist.
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        // The vector's address travels through the callback's LPARAM; returning TRUE keeps the
        // enumeration going.
        auto* list = reinterpret_cast<std::vector<WindowInfo>*>(lp);
        char title[512] = {0};
        GetWindowText(h, title, sizeof title);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        list->push_back({h, pid, IsWindowVisible(h) != FALSE, ClassOf(h), title});
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&out));
  return out;
}

// On failure the result is null and `error` explains whether the window or the control is missing.
HWND Target(HWND window, int id, std::string* error) {
  if (!IsWindow(window)) {
    Fail(error, "no window " + FormatHandle(window));
    return nullptr;
  }
  if (id < 0) return window;
  HWND control = GetDlgItem(window, id);
  if (!control) Fail(error, "no " + Describe(window, id));
  return control;
}

bool ReadControl(HWND window, int id, ControlState* state, std::string* error) {
  HWND h = Target(window, id, error);
  if (!h) return false;
  ControlState s;
  s.hwnd = h;
  s.className = ClassOf(h);
  s.style = static_cast<DWORD>(GetWindowLong(h, GWL_STYLE));
  s.enabled = !(s.style & WS_DISABLED);
  s.visible = (s.style & WS_VISIBLE) != 0;
  // The text as the control itself reports it; a thread that does not answer in time (busy in
  // a long handler) still leaves the text its window was last given.
  std::vector<char> buf(rv::window::kMaxMessageData < 65536 ? rv::window::kMaxMessageData : 65536);
  DWORD_PTR got = 0;
  // The buffer is the smaller of kMaxMessageData and 64 KiB; SMTO_ABORTIFHUNG with 2 s keeps a
  // hung control from stalling the read.
  if (SendMessageTimeout(h, WM_GETTEXT, buf.size(), reinterpret_cast<LPARAM>(buf.data()), SMTO_ABORTIFHUNG, 2000,
                         &got)) {
    // The reported count is clamped to the buffer size, so a larger reply never reads past it.
    s.text.assign(buf.data(), std::min<std::size_t>(got, buf.size()));
  } else {
    GetWindowText(h, buf.data(), static_cast<int>(buf.size()));
    s.text = buf.data();
  }
  DWORD_PTR v = 0;
  // Only classes named Button get a check state; others keep -1.
  if (SameText(s.className, "Button") &&
      SendMessageTimeout(h, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &v))
    s.check = static_cast<int>(v);
  if (SameText(s.className, "ScrollBar") &&
      SendMessageTimeout(h, SBM_GETPOS, 0, 0, SMTO_ABORTIFHUNG, 2000, &v))
    s.scrollPos = static_cast<int>(static_cast<LRESULT>(v));
  if (SameText(s.className, "ListBox")) {
    // The items travel as data, which a message cannot carry between processes.
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    // Inside this process the list is read directly; otherwise the target's session thread is
    // asked, with the handle as wParam.
    if (pid == GetCurrentProcessId()) {
      rv::controls::detail::ListSnapshot(h, &s.items, &s.selection);
    } else {
      const CallResult r = Call(pid, detail::kServiceListBox, FromHwnd(h), 0, kDefaultTimeoutMs);
      // Any missing reply, absent process, status other than 1 or unparsable data fails the whole
      // read, and *state is written only on success.
      if (!r.answered || !r.delivered || r.reply.status != 1 ||
          !rv::controls::detail::ParseSnapshot(r.reply.data, &s.items, &s.selection))
        return Fail(error, "the items of " + Describe(window, id) + " cannot be read");
    }
  }
  *state = std::move(s);
  return true;
}

bool ClickItem(HWND window, int id, int index, bool twice, std::string* error) {
  HWND h = Target(window, id, error);
  if (!h) return false;
  if (!SameText(ClassOf(h), "ListBox")) return Fail(error, Describe(window, id) + " is not a list box");
  DWORD_PTR count = 0;
  // The count is asked first so a bad index fails here with a clear error. With 3 items, index 3
  // gives "has no item 3".
  if (!SendMessageTimeout(h, LB_GETCOUNT, 0, 0, SMTO_ABORTIFHUNG, kDefaultTimeoutMs, &count))
    return Fail(error, Describe(window, id) + " did not answer");
  if (index < 0 || static_cast<LRESULT>(index) >= static_cast<LRESULT>(count))
    return Fail(error, Describe(window, id) + " has no item " + std::to_string(index));
  // The list's own click message carries the index in wParam and 1 in lParam for a double click.
  if (!PostDelivered(h, rv::controls::detail::ClickItemMessage(), static_cast<WPARAM>(index), twice ? 1 : 0))
    return Fail(error, "cannot reach " + Describe(window, id));
  return true;
}

bool Click(HWND window, int id, std::string* error) {
  HWND h = Target(window, id, error);
  if (!h) return false;
  // BM_CLICK is posted whatever the target's class is.
  if (!PostDelivered(h, BM_CLICK, 0, 0)) return Fail(error, "cannot reach " + Describe(window, id));
  return true;
}

bool Command(HWND window, UINT id, std::string* error) {
  if (!IsWindow(window)) return Fail(error, "no window " + FormatHandle(window));
  // The id goes in the low word with 0 in the high word, as a menu notifies; ids above 0xFFFF are
  // truncated.
  if (!PostDelivered(window, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0))
    return Fail(error, "cannot reach window " + FormatHandle(window));
  return true;
}

bool ChooseMenu(HWND window, UINT id, std::string* error) {
  if (!IsWindow(window)) return Fail(error, "no window " + FormatHandle(window));
  DWORD_PTR chosen = 0;
  // The window's thread answers nonzero only when it found and chose an enabled command with this
  // id.
  if (!SendMessageTimeout(window, rv::window::detail::kOpChooseCommand, id, 0, SMTO_ABORTIFHUNG, kDefaultTimeoutMs,
                          &chosen))
    return Fail(error, "window " + FormatHandle(window) + " did not answer");
  if (!chosen) return Fail(error, "no enabled menu command " + std::to_string(id) + " in window " + FormatHandle(window));
  return true;
}

bool Scroll(HWND window, int id, int pos, std::string* error, DWORD timeoutMs) {
  HWND h = Target(window, id, error);
  if (!h) return false;
  if (!SameText(ClassOf(h), "ScrollBar")) return Fail(error, Describe(window, id) + " is not a scroll bar");
  DWORD_PTR moved = 0;
  // The target is told to move with SB_THUMBPOSITION to `pos`; a zero reply means the bar did not
  // move.
  if (!SendMessageTimeout(h, rv::window::detail::kOpScroll, SB_THUMBPOSITION, static_cast<LPARAM>(pos),
                          SMTO_ABORTIFHUNG, timeoutMs, &moved))
    return Fail(error, Describe(window, id) + " did not answer");
  if (!moved) return Fail(error, "cannot move " + Describe(window, id));
  return true;
}

std::vector<TrayInfo> ListTray() {
  std::vector<TrayInfo> out;
  for (const auto& i : rv::notify::Icons())
    out.push_back({i.hwnd, i.id, i.pid, i.callbackMessage, ClassOf(i.hwnd), i.tip});
  return out;
}

bool ClickTray(const std::string& ownerClass, UINT mouseMessage, std::string* error) {
  // The first matching icon decides: a match without a callback message fails instead of trying a
  // later one.
  for (const auto& i : ListTray()) {
    if (!SameText(i.ownerClass, ownerClass)) continue;
    if (i.callbackMessage == 0) return Fail(error, "the icon of " + ownerClass + " has no callback message");
    if (!PostDelivered(i.hwnd, i.callbackMessage, i.id, static_cast<LPARAM>(mouseMessage)))
      return Fail(error, "cannot reach the icon's window " + FormatHandle(i.hwnd));
    return true;
  }
  return Fail(error, "no tray icon of class " + ownerClass);
}

std::vector<BoxInfo> ListBoxes() {
  std::vector<BoxInfo> out;
  if (!rv::session::Connected()) return out;
  for (const auto& b : rv::session::Boxes()) out.push_back({b.id, b.pid, ToHwnd(b.owner), b.caption, b.text, b.flags});
  // Sorted by ascending session id, so the first entry has the lowest id.
  std::sort(out.begin(), out.end(), [](const BoxInfo& a, const BoxInfo& b) { return a.id < b.id; });
  return out;
}

bool AnswerBox(std::uint64_t id, int button, std::string* error, DWORD timeoutMs) {
  if (!rv::session::Connected()) return Fail(error, "no session");
  auto boxes = ListBoxes();
  // Id 0 matches the first entry, the box with the lowest id.
  auto it = std::find_if(boxes.begin(), boxes.end(), [&](const BoxInfo& b) { return id == 0 || b.id == id; });
  if (it == boxes.end())
    return Fail(error, id == 0 ? std::string("no open message box") : "no open message box " + std::to_string(id));

  const CallResult r = Call(it->pid, rv::automation::detail::kServiceAnswerBox, it->id, button, timeoutMs);
  if (!r.answered) return Fail(error, "process " + std::to_string(it->pid) + " did not answer");
  const std::string which = "message box " + std::to_string(it->id);
  if (!r.delivered || r.reply.status != 1) return Fail(error, which + " is no longer open");
  // Status 1 with result 0 means the box is open but the button is not one of its buttons, or it
  // was already answered.
  if (r.reply.result != 1) return Fail(error, which + " has no button " + std::to_string(button) + " (or was answered)");
  return true;
}

std::vector<PopupInfo> ListPopups(DWORD timeoutMs) {
  std::vector<PopupInfo> out;
  if (!rv::session::Connected()) return out;
  // A popup always has an owner window, so its process has a top-level window in the list.
  std::vector<DWORD> pids;
  // Each distinct pid is asked once, one after another, so with 3 processes that do not answer
  // this can take up to 3 × timeoutMs.
  for (const auto& w : ListWindows())
    if (std::find(pids.begin(), pids.end(), w.pid) == pids.end()) pids.push_back(w.pid);
  for (DWORD pid : pids) {
    const CallResult r = Call(pid, rv::automation::detail::kServiceListPopups, 0, 0, timeoutMs);
    // Processes that do not answer, or answer with another status, add nothing.
    if (!r.answered || !r.delivered || r.reply.status != 1) continue;  // none open there
    std::istringstream in(r.reply.data);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream l(line);
      std::string kind;
      l >> kind;
      if (kind == "P") {
        unsigned long long local = 0, owner = 0;
        l >> local >> owner;
        PopupInfo p;
        // Pid 1234 with local id 7 gives (1234 << 32) | 7 = 5299989643271.
        p.id = (static_cast<std::uint64_t>(pid) << 32) | (local & 0xFFFFFFFF);
        p.pid = pid;
        p.owner = ToHwnd(owner);
        out.push_back(std::move(p));
      } else if (kind == "I" && !out.empty()) {
        PopupInfo::Item item;
        int enabled = 0;
        l >> item.command >> enabled;
        item.enabled = enabled != 0;
        // The text is the rest of the line after the enabled flag, spaces included.
        std::getline(l >> std::ws, item.text);
        out.back().items.push_back(std::move(item));
      }
    }
  }
  return out;
}

bool ChoosePopup(std::uint64_t id, UINT command, std::string* error, DWORD timeoutMs) {
  if (!rv::session::Connected()) return Fail(error, "no session");
  // Id 0 takes the first popup listed, which belongs to the first process in window-list order.
  if (id == 0) {
    auto popups = ListPopups(timeoutMs);
    if (popups.empty()) return Fail(error, "no popup menu waits for a choice");
    id = popups.front().id;
  }
  // The pid comes from the high 32 bits and the process-local id from the low 32, reversing the
  // packing in ListPopups.
  const DWORD pid = static_cast<DWORD>(id >> 32);
  const CallResult r = Call(pid, rv::automation::detail::kServiceChoosePopup, id & 0xFFFFFFFF, command, timeoutMs);
  const std::string which = "popup menu " + std::to_string(id);
  if (!r.answered) return Fail(error, "process " + std::to_string(pid) + " did not answer");
  if (!r.delivered || r.reply.status != 1) return Fail(error, "no waiting " + which);
  if (r.reply.result != 1) return Fail(error, which + " has no enabled command " + std::to_string(command));
  return true;
}

bool Send(HWND window, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result, std::string* error, DWORD timeoutMs) {
  if (!IsWindow(window)) return Fail(error, "no window " + FormatHandle(window));
  // Only message numbers up to 0xFFFF are checked against the pointer list.
  if (msg <= 0xFFFF && rv::window::detail::CarriesPointer(msg))
    return Fail(error, "message " + std::to_string(msg) + " carries a pointer; only integers can be sent");
  DWORD_PTR r = 0;
  if (!SendMessageTimeout(window, msg, wParam, lParam, SMTO_ABORTIFHUNG, timeoutMs, &r))
    return Fail(error, GetLastError() == ERROR_TIMEOUT ? "window " + FormatHandle(window) + " did not answer in time"
                                                       : "cannot send to window " + FormatHandle(window));
  if (result) *result = static_cast<LRESULT>(r);
  return true;
}

bool CopyData(HWND window, const std::string& text, ULONG_PTR tag, LRESULT* result, std::string* error,
              DWORD timeoutMs) {
  if (!IsWindow(window)) return Fail(error, "no window " + FormatHandle(window));
  // The byte count includes the terminating zero, so "abc" sends 4 bytes.
  COPYDATASTRUCT cds{tag, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
  DWORD_PTR r = 0;
  if (!SendMessageTimeout(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_ABORTIFHUNG, timeoutMs, &r))
    return Fail(error, "window " + FormatHandle(window) + " did not take the data");
  if (result) *result = static_cast<LRESULT>(r);
  return true;
}

HWND WaitWindow(const char* className, const char* title, DWORD timeoutMs) {
  // Real time on purpose: the window belongs to another process, whatever this one's clock is.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    // The search runs before the deadline check, so a zero timeout still looks once; after that it
    // polls every 20 ms.
    if (HWND h = FindWindow(className, title)) return h;
    if (std::chrono::steady_clock::now() >= deadline) return nullptr;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace rv::automation
