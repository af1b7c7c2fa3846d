// Windows of other processes: messages and operations that cross the session.
//
// Sent messages travel as Send frames and come back as Reply frames; the sending thread waits
// as for a cross-thread send and handles messages sent to its own windows meanwhile (the peer
// may send back while it waits). Only the integers of a message travel, except for the
// messages whose data Windows marshals: WM_COPYDATA (dwData and the bytes), WM_SETTEXT (the
// text) and WM_GETTEXT (the text comes back). Other system messages that carry pointers are
// refused both ways, so no process ever sees another's addresses as pointers.
#include <cstring>
#include <unordered_map>

#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/window_internal.h"

using namespace rv::window::detail;
using rv::session::Frame;
using rv::session::FrameKind;

namespace {

// The only three messages whose data crosses a process boundary: OnSend and SendRemote refuse
// every other system message that carries pointers, while these are copied into the frame's data
// instead.
bool Packable(UINT msg) { return msg == WM_COPYDATA || msg == WM_SETTEXT || msg == WM_GETTEXT; }

// Call-frame handlers keyed by the frame's msg field, guarded by their own mutex rather than the
// kernel lock.
struct Services {
  std::mutex lock;
  std::unordered_map<std::uint32_t, Service> map;
};
// Allocated once and never deleted, so the registry stays usable even while static objects are
// being destroyed.
Services& Svc() {
  static Services* s = new Services;
  return *s;
}

// Status 1 means handled or found and status 0 means the window, record or service was missing;
// SendRemote and QueryRemote read it this way.
void Answer(const rv::session::ReplyFn& reply, std::uint32_t status, std::int64_t result, std::string data = {}) {
  Frame r;
  r.kind = FrameKind::Reply;
  r.status = status;
  r.result = result;
  r.data = std::move(data);
  reply(std::move(r));
}

class WindowReceiver final : public rv::session::Receiver {
 public:
  void OnFrame(Frame f, rv::session::ReplyFn reply) override {
    switch (f.kind) {
      case FrameKind::Send:
        OnSend(std::move(f), std::move(reply));
        return;
      case FrameKind::Post:
        OnPost(f);
        return;
      case FrameKind::PostThread:
        // PostThread frames reuse the hwnd field for the target thread id, and any frame that is
        // an operation id or a pointer-carrying message is dropped without an answer.
        if (f.msg <= 0xFFFF && !CarriesPointer(f.msg))
          PostThreadMessage(static_cast<DWORD>(f.hwnd), f.msg, static_cast<WPARAM>(f.wParam), static_cast<LPARAM>(f.lParam));
        return;
      case FrameKind::Query: {
        rv::session::WindowRecord r;
        bool found;
        {
          // The record is built under the kernel lock, but it is encoded and answered only after
          // the lock is released, so the reply never runs with the lock held.
          std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
          found = RecordLocked(ToHwnd(f.hwnd), &r);
        }
        if (found)
          Answer(reply, 1, 0, rv::session::EncodeRecord(r));
        else
          Answer(reply, 0, 0);
        return;
      }
      case FrameKind::Call: {
        // The service is copied out and called after the registry lock is released, so a service
        // may itself call SetService without deadlocking on the non-recursive mutex.
        Service s;
        {
          std::lock_guard<std::mutex> lock(Svc().lock);
          auto it = Svc().map.find(f.msg);
          if (it != Svc().map.end()) s = it->second;
        }
        if (s)
          s(f, reply);
        else
          Answer(reply, 0, 0);
        return;
      }
      case FrameKind::Reply:
        return;
    }
  }

 private:
  static void OnSend(Frame f, rv::session::ReplyFn reply) {
    const HWND hwnd = ToHwnd(f.hwnd);
    // Scans only direct children in creation order and takes the first match: with child ids 5, 7,
    // 7 and wParam 7 it returns the first 7. If nothing matches it answers status 0 and result 0.
    if (f.msg == kOpGetDlgItem) {
      // A pure read: answered here, whether or not the owner thread is pumping.
      LRESULT found = 0;
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      if (auto w = FindLocked(hwnd)) {
        for (HWND c : w->children) {
          auto cw = FindLocked(c);
          if (cw && cw->id == static_cast<LONG_PTR>(f.wParam)) {
            found = static_cast<LRESULT>(FromHwnd(c));
            break;
          }
        }
      }
      Answer(reply, found ? 1 : 0, found);
      return;
    }
    // A refusal answers status 1 and result 0, so the sender sees a delivered message that
    // returned 0, not a missing window.
    if (f.msg <= 0xFFFF && CarriesPointer(f.msg) && !Packable(f.msg)) {
      Answer(reply, 1, 0);  // refused: its pointers would mean nothing here
      return;
    }
    auto sm = std::make_shared<SentMessage>();
    sm->hwnd = hwnd;
    sm->msg = f.msg;
    sm->wParam = static_cast<WPARAM>(f.wParam);
    sm->lParam = static_cast<LPARAM>(f.lParam);
    switch (f.msg) {
      case WM_COPYDATA:
        // The frame data is 8 bytes of dwData followed by the payload. A 12-byte frame gives
        // dwData from bytes 0 to 7 and a 4-byte payload; a frame under 8 bytes is refused. lParam
        // is cleared so the receiver never sees the sender's address.
        if (f.data.size() < 8) {
          Answer(reply, 1, 0);
          return;
        }
        sm->pack = SentMessage::Pack::CopyData;
        std::memcpy(&sm->copyData.dwData, f.data.data(), 8);
        sm->data = f.data.substr(8);
        sm->lParam = 0;
        break;
      case WM_SETTEXT:
        sm->pack = SentMessage::Pack::Text;
        // strlen on c_str stops at the first zero byte, so data "ab\0cd" becomes "ab".
        sm->data = f.data.substr(0, std::strlen(f.data.c_str()));
        sm->lParam = 0;
        break;
      case WM_GETTEXT:
        sm->pack = SentMessage::Pack::GetText;
        // The buffer length is clamped, so the text returned to a remote sender is at most
        // kMaxMessageData.
        sm->wParam = std::min<WPARAM>(sm->wParam, rv::window::kMaxMessageData);
        sm->lParam = 0;
        break;
    }
    const bool getText = f.msg == WM_GETTEXT;
    // Holds a copy of reply so the answer can be sent after this function returns; only WM_GETTEXT
    // sends text back.
    sm->onDone = [reply, getText](SentMessage& done) {
      Answer(reply, done.delivered ? 1 : 0, done.result, getText ? done.textOut : std::string());
    };
    // A missing window, no queue or a dead queue answers status 0 at once, which SendRemote
    // reports as ERROR_INVALID_WINDOW_HANDLE.
    std::shared_ptr<Queue> q;
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto w = FindLocked(hwnd);
      q = w ? QueueOfLocked(w->tid) : nullptr;
      if (q && q->alive) {
        q->sent.push_back(sm);
      } else {
        q = nullptr;
      }
    }
    if (!q) {
      Answer(reply, 0, 0);
      return;
    }
    rv::kernel::SignalChanged();
  }

  static void OnPost(const Frame& f) {
    // Posts into one queue are capped at 10000; a post past that is dropped, and the sender is not
    // told.
    if (f.msg > 0xFFFF || CarriesPointer(f.msg)) return;
    const HWND hwnd = ToHwnd(f.hwnd);
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto w = FindLocked(hwnd);
      if (!w) return;
      auto q = QueueOfLocked(w->tid);
      if (!q || !q->alive || q->posted.size() >= 10000) return;
      q->posted.push_back(MSG{hwnd, f.msg, static_cast<WPARAM>(f.wParam), static_cast<LPARAM>(f.lParam), GetTickCount(), {0, 0}});
      // Bumping postCount lets waiters notice the new post even if the deque's size ends up
      // unchanged.
      ++q->postCount;
    }
    rv::kernel::SignalChanged();
  }
};

}  // namespace

namespace rv::window::detail {

// The static initialiser registers the receiver exactly once, even under concurrent calls.
// SetService calls this, so registering a service also turns on frame reception.
void InstallReceiver() {
  static WindowReceiver* receiver = [] {
    auto* r = new WindowReceiver;
    rv::session::SetReceiver(r);
    return r;
  }();
  (void)receiver;
}

void SetService(std::uint32_t id, Service service) {
  InstallReceiver();
  std::lock_guard<std::mutex> lock(Svc().lock);
  Svc().map[id] = std::move(service);
}

// Runs on the window's owner thread through the ordinary API. Unknown ids return 0, and sm is
// unused.
LRESULT HandleOperation(HWND hwnd, UINT op, WPARAM wParam, LPARAM lParam, SentMessage&) {
  switch (op) {
    case kOpShowWindow:
      return ShowWindow(hwnd, static_cast<int>(wParam));
    case kOpSetForeground:
      return SetForegroundWindow(hwnd);
    case kOpGetDlgItem:
      return static_cast<LRESULT>(FromHwnd(GetDlgItem(hwnd, static_cast<int>(wParam))));
    // lParam holds x in bits 32–63 and y in bits 0–31. wParam holds cx in bits 48–63, cy in bits
    // 32–47 and the flags in bits 0–15. Bit 16 means topmost, and bit 17 means not topmost and
    // wins if both are set. cx and cy are int16, so they range from -32768 to 32767.
    case kOpSetWindowPos: {
      const auto wp = static_cast<std::uint64_t>(wParam);
      const auto lp = static_cast<std::uint64_t>(lParam);
      HWND after = nullptr;
      if (wp & (1ull << 16)) after = HWND_TOPMOST;
      if (wp & (1ull << 17)) after = HWND_NOTOPMOST;
      return SetWindowPos(hwnd, after, static_cast<std::int32_t>(lp >> 32), static_cast<std::int32_t>(lp & 0xFFFFFFFF),
                          static_cast<std::int16_t>(wp >> 48), static_cast<std::int16_t>((wp >> 32) & 0xFFFF),
                          static_cast<UINT>(wp & 0xFFFF));
    }
    case kOpEnableWindow:
      return EnableWindow(hwnd, static_cast<BOOL>(wParam));
    case kOpScroll:
      return rv::controls::Scroll(hwnd, static_cast<WORD>(wParam), static_cast<int>(lParam)) ? 1 : 0;
    case kOpChooseCommand:
      return rv::menu::ChooseCommand(hwnd, static_cast<UINT>(wParam)) ? 1 : 0;
  }
  return 0;
}

LRESULT SendRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool block, bool* ok) {
  *ok = false;
  const DWORD pid = RemoteOwner(hwnd);
  if (!pid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (msg <= 0xFFFF && CarriesPointer(msg) && !Packable(msg)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  auto sm = std::make_shared<SentMessage>();
  // PackOut copies the pointed-to data; if it fails, this returns 0 with *ok still false.
  if (!PackOut(*sm, msg, wParam, lParam)) return 0;
  Frame f;
  f.kind = FrameKind::Send;
  f.hwnd = FromHwnd(hwnd);
  f.msg = msg;
  f.wParam = wParam;
  f.lParam = lParam;
  f.fromTid = GetCurrentThreadId();
  switch (sm->pack) {
    case SentMessage::Pack::CopyData: {
      // dwData is widened to 8 bytes to match the fixed 8-byte read in OnSend.
      std::uint64_t tag = sm->copyData.dwData;
      f.data.assign(reinterpret_cast<const char*>(&tag), 8);
      f.data += sm->data;
      f.lParam = 0;
      break;
    }
    case SentMessage::Pack::Text:
      f.data = sm->data;
      f.lParam = 0;
      break;
    case SentMessage::Pack::GetText:
      f.wParam = sm->wParam;
      f.lParam = 0;
      break;
    case SentMessage::Pack::None:
      break;
  }
  // sm is shared so the callback stays valid after the waiter gives up. The done check makes the
  // first completion final and ignores any later one.
  rv::session::Request(pid, std::move(f), [sm](bool delivered, const Frame& r) {
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      if (sm->done) return;
      sm->done = true;
      sm->delivered = delivered && r.status == 1;
      sm->result = sm->delivered ? static_cast<LRESULT>(r.result) : 0;
      sm->textOut = r.data;
    }
    rv::kernel::SignalChanged();
  });
  // After a timeout, a late reply still lands in sm but nobody reads it.
  if (!WaitReply(sm, timeoutMs, block)) {
    SetLastError(ERROR_TIMEOUT);
    return 0;
  }
  // An undelivered frame and a receiver's status 0 both end here.
  if (!sm->delivered) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // Copies textOut into the caller's WM_GETTEXT buffer.
  UnpackReply(*sm, msg, wParam, lParam);
  *ok = true;
  return sm->result;
}

bool PostRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  const DWORD pid = RemoteOwner(hwnd);
  if (!pid) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  Frame f;
  // Operation ids travel as Send frames, because OnPost drops ids above 0xFFFF; the answer is
  // ignored.
  f.kind = msg > 0xFFFF ? FrameKind::Send : FrameKind::Post;
  f.hwnd = FromHwnd(hwnd);
  f.msg = msg;
  f.wParam = wParam;
  f.lParam = lParam;
  f.fromTid = GetCurrentThreadId();
  if (f.kind == FrameKind::Send) {
    // An operation whose answer nobody waits for (SendNotifyMessage).
    rv::session::Request(pid, std::move(f), [](bool, const Frame&) {});
    return true;
  }
  if (!rv::session::Post(pid, std::move(f))) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  return true;
}

bool QueryRemote(HWND hwnd, rv::session::WindowRecord* out) {
  const DWORD pid = RemoteOwner(hwnd);
  if (!pid) return false;
  struct Pending {
    bool done = false;
    bool found = false;
    rv::session::WindowRecord record;
  };
  auto p = std::make_shared<Pending>();
  Frame f;
  f.kind = FrameKind::Query;
  f.hwnd = FromHwnd(hwnd);
  rv::session::Request(pid, std::move(f), [p](bool delivered, const Frame& r) {
    rv::session::WindowRecord rec;
    // A record counts as found only when it was delivered, has status 1 and decodes; decoding
    // happens before the lock is taken.
    bool found = delivered && r.status == 1 && rv::session::DecodeRecord(r.data, &rec);
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      p->found = found;
      p->record = std::move(rec);
      p->done = true;
    }
    rv::kernel::SignalChanged();
  });
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  // Answered by the peer's I/O thread, which never waits for a window procedure; a dead peer
  // answers at once through the session.
  rv::kernel::WaitUntil(lock, INFINITE, [&] { return p->done; });
  // The record is copied out while the kernel lock from the wait is still held.
  if (!p->found) return false;
  *out = p->record;
  return true;
}

}  // namespace rv::window::detail
