// Message queues: sending, posting, retrieving and dispatching.
//
// Retrieval order, as on Windows: messages sent by other threads first (handled inside the
// retrieving call), then posted messages in order, then WM_QUIT, then WM_TIMER of due timers.
#include <algorithm>
#include <climits>
#include <cstring>
#include <strings.h>

#include "platform/core/sync_objects.h"
#include "platform/process/process.h"
#include "platform/window/accel.h"
#include "platform/window/window_internal.h"

using namespace rv::window::detail;

namespace rv::window::detail {

// True for messages whose wParam or lParam points into the sender's memory. PostMessage,
// PostThreadMessage and SendNotifyMessage refuse these with ERROR_MESSAGE_SYNC_ONLY, because the
// pointed-to data could be read after the call has returned. Cases written as bare numbers are
// named in their comments.
bool CarriesPointer(UINT msg) {
  switch (msg) {
    case WM_CREATE:
    case WM_SETTEXT:
    case WM_GETTEXT:
    case WM_GETMINMAXINFO:
    case 0x002B:  // WM_DRAWITEM
    case 0x002C:  // WM_MEASUREITEM
    case 0x002D:  // WM_DELETEITEM
    case 0x0039:  // WM_COMPAREITEM
    case WM_WINDOWPOSCHANGING:
    case WM_WINDOWPOSCHANGED:
    case WM_COPYDATA:
    case WM_NOTIFY:
    case 0x0053:  // WM_HELP
    case 0x007C:  // WM_STYLECHANGING
    case 0x007D:  // WM_STYLECHANGED
    case WM_NCCREATE:
    case WM_NCCALCSIZE:
    case 0x0180:  // LB_ADDSTRING
    case 0x0181:  // LB_INSERTSTRING
    case 0x0189:  // LB_GETTEXT
    case 0x0192:  // LB_SETTABSTOPS
    case 0x01A2:  // LB_FINDSTRINGEXACT
      return true;
  }
  return false;
}

// Copies what a cross-thread send needs out of the sender's pointers into `sm`, so the receiver
// reads copies: WM_COPYDATA's block and WM_SETTEXT's text go into sm.data, and WM_GETTEXT records
// only the buffer size, capped at kMaxMessageData. Any other message passes through unchanged and
// returns true. False, with the last error set, rejects the send before it is queued.
bool PackOut(SentMessage& sm, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      // A null struct is invalid, and so is a nonzero size with no data. A zero-size block with a
      // null pointer is accepted.
      if (!cds || (cds->cbData && !cds->lpData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
      }
      // An oversized block is refused, not cut, so a receiver never sees part of one.
      if (cds->cbData > rv::window::kMaxMessageData) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
      }
      sm.pack = SentMessage::Pack::CopyData;
      sm.copyData.dwData = cds->dwData;
      sm.data.assign(static_cast<const char*>(cds->lpData), cds->cbData);
      return true;
    }
    case WM_SETTEXT: {
      // A null lParam is sent as empty text.
      const char* text = lParam ? reinterpret_cast<const char*>(lParam) : "";
      // strnlen stops one past the limit. A text of exactly kMaxMessageData characters passes, and
      // a longer one is detected without scanning the rest of it.
      std::size_t n = strnlen(text, rv::window::kMaxMessageData + 1);
      if (n > rv::window::kMaxMessageData) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
      }
      sm.pack = SentMessage::Pack::Text;
      sm.data.assign(text, n);
      return true;
    }
    case WM_GETTEXT:
      sm.pack = SentMessage::Pack::GetText;
      // wParam is the sender's buffer size. The receiver gets a private buffer one byte larger
      // than this (see Unpack), and the cap bounds that allocation.
      sm.wParam = std::min<WPARAM>(wParam, rv::window::kMaxMessageData);
      return true;
  }
  return true;
}

// After a cross-thread WM_GETTEXT, copies the receiver's text back into the sender's buffer, cut
// to wParam - 1 characters and zero-terminated. For example, wParam 4 with the reply "hello"
// writes "hel". A null or zero-size buffer gets nothing, and other messages are left alone.
void UnpackReply(const SentMessage& sm, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg != WM_GETTEXT || !lParam || wParam == 0) return;
  auto* buf = reinterpret_cast<char*>(lParam);
  std::size_t n = std::min<std::size_t>(sm.textOut.size(), wParam - 1);
  std::memcpy(buf, sm.textOut.data(), n);
  buf[n] = 0;
}

namespace {

// The lParam the receiving procedure sees for a packed message.
LPARAM Unpack(SentMessage& sm) {
  switch (sm.pack) {
    case SentMessage::Pack::CopyData:
      // A zero byte after the block (not counted in cbData) keeps a receiver that treats the
      // bytes as a C string inside the buffer even when the sender sent none.
      sm.data.push_back('\0');
      // cbData is taken from the size before the added terminator, so the receiver sees the count
      // the sender gave.
      sm.copyData.cbData = static_cast<DWORD>(sm.data.size() - 1);
      // A zero-length block reaches the receiver with a null lpData.
      sm.copyData.lpData = sm.copyData.cbData ? sm.data.data() : nullptr;
      return reinterpret_cast<LPARAM>(&sm.copyData);
    case SentMessage::Pack::Text:
      return reinterpret_cast<LPARAM>(sm.data.c_str());
    case SentMessage::Pack::GetText:
      // The extra byte keeps a zero after the text even when the procedure fills all wParam
      // characters, so the strnlen in HandleSent always finds an end.
      sm.textOut.assign(sm.wParam + 1, '\0');
      return reinterpret_cast<LPARAM>(sm.textOut.data());
    case SentMessage::Pack::None:
      break;
  }
  // Messages that were not packed keep the sender's own lParam.
  return sm.lParam;
}

}  // namespace

// Marks a sent message finished only once. A second call, such as the handler returning after
// ReplyMessage, is ignored, so the first result stands. The waiting sender is woken through
// SignalChanged, and onDone runs after the lock is released.
void Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (sm->done) return;
    sm->done = true;
    sm->result = result;
  }
  rv::kernel::SignalChanged();
  if (sm->onDone) sm->onDone(*sm);
}

// Runs a message sent by another thread, on the receiving thread. While it runs it sits on
// `handling`, which InSendMessage and ReplyMessage read. A send that arrives during the procedure
// stacks on top of it.
void HandleSent(const std::shared_ptr<SentMessage>& sm) {
  auto q = CurrentQueue();
  std::shared_ptr<Window> w;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    w = FindLocked(sm->hwnd);
    q->handling.push_back(sm);
  }
  LRESULT r = 0;
  // Ids above 0xFFFF go to HandleOperation instead of a window procedure.
  if (sm->msg > 0xFFFF) {
    r = HandleOperation(sm->hwnd, sm->msg, sm->wParam, sm->lParam, *sm);
  } else if (w && w->tid == q->tid) {
    LPARAM lp = Unpack(*sm);
    r = CallProc(w, sm->msg, sm->wParam, lp);
    // The reply is trimmed at its first zero, and the result is clamped to 0..length. For example,
    // a procedure that writes "abc" and returns 10 yields 3.
    if (sm->pack == SentMessage::Pack::GetText) {
      std::size_t n = strnlen(sm->textOut.data(), sm->textOut.size());
      sm->textOut.resize(n);
      r = static_cast<LRESULT>(std::min<std::size_t>(static_cast<std::size_t>(std::max<LRESULT>(r, 0)), n));
    }
  } else {
    sm->delivered = false;
  }
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // This happens before Complete, so by the time the sender is woken this thread no longer
    // counts as inside the send.
    q->handling.pop_back();
  }
  Complete(sm, r);
}

// Waits until `sm` is completed or timeoutMs has passed (INFINITE waits forever). Unless `block`
// (SMTO_BLOCK) is set, messages sent to this thread meanwhile are handled here, so two threads
// sending to each other both make progress. Returns true when completed and false on time-out.
bool WaitReply(const std::shared_ptr<SentMessage>& sm, DWORD timeoutMs, bool block) {
  auto q = CurrentQueue();
  // UINT64_MAX stands for no deadline.
  const std::uint64_t deadline = timeoutMs == INFINITE ? UINT64_MAX : rv::clock::NowMs() + timeoutMs;
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  for (;;) {
    if (sm->done) return true;
    if (!block && !q->sent.empty()) {
      auto incoming = q->sent.front();
      q->sent.pop_front();
      lock.unlock();
      HandleSent(incoming);
      lock.lock();
      continue;
    }
    DWORD ms = INFINITE;
    if (deadline != UINT64_MAX) {
      std::uint64_t now = rv::clock::NowMs();
      if (now >= deadline) return false;
      // The remaining time is capped below INFINITE, so a finite deadline never becomes an endless
      // wait.
      ms = static_cast<DWORD>(std::min<std::uint64_t>(deadline - now, INFINITE - 1));
    }
    rv::kernel::WaitUntil(lock, ms, [&] { return sm->done || (!block && !q->sent.empty()); });
  }
}

}  // namespace rv::window::detail

namespace {

// The windows HWND_BROADCAST reaches. With a session connected, these are the non-message-only
// windows it lists; otherwise they are this process's own top-level windows. The returned list is
// a copy taken once.
std::vector<HWND> BroadcastTargets() {
  std::vector<HWND> out;
  if (rv::session::Connected()) {
    for (auto& r : rv::session::Windows())
      if (!r.messageOnly) out.push_back(ToHwnd(r.hwnd));
    return out;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  for (auto& w : LocalTopLevelLocked()) out.push_back(w->hwnd);
  return out;
}

// One send with the rules of SendMessageTimeout. False (with the last error) when the window
// does not exist, its owner is gone, or the time ran out.
bool SendCore(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool block, LRESULT* result) {
  *result = 0;
  // A broadcast always reports success, even when sends fail or time out. Each target gets the
  // full timeout, so the total wait can be a multiple of it.
  if (hwnd == HWND_BROADCAST) {
    // Each top-level window in turn; the individual results are discarded.
    for (HWND h : BroadcastTargets()) {
      LRESULT ignored;
      SendCore(h, msg, wParam, lParam, timeoutMs, block, &ignored);
    }
    *result = TRUE;
    return true;
  }
  const DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w) {
    lock.unlock();
    // A handle unknown here may be a remote window; that send goes through SendRemote with the
    // same timeout and block rules.
    if (IsRemote(hwnd)) {
      bool ok = false;
      *result = SendRemote(hwnd, msg, wParam, lParam, timeoutMs, block, &ok);
      return ok;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  // On the same thread the procedure is called directly, as a nested call, with no packing and no
  // timeout.
  if (w->tid == self) {
    lock.unlock();
    if (msg > 0xFFFF) {
      SentMessage direct;
      direct.hwnd = hwnd;
      *result = HandleOperation(hwnd, msg, wParam, lParam, direct);
    } else {
      *result = CallProc(w, msg, wParam, lParam);
    }
    return true;
  }
  // The owning thread's queue must still be alive; if that thread is gone, the send fails at once.
  auto q = QueueOfLocked(w->tid);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->senderTid = self;
  // If PackOut fails, its last error stands and nothing has been queued.
  if (!PackOut(*sm, msg, wParam, lParam)) return false;
  q->sent.push_back(sm);
  lock.unlock();
  // This wakes the receiving thread if it is waiting on the kernel mutex's condition.
  rv::kernel::SignalChanged();
  if (!WaitReply(sm, timeoutMs, block)) {
    // Not yet taken: withdraw it, so the receiver never sees the sender's stale pointers.
    std::lock_guard<std::mutex> relock(rv::kernel::Mutex());
    auto& s = q->sent;
    s.erase(std::remove(s.begin(), s.end(), sm), s.end());
    SetLastError(ERROR_TIMEOUT);
    return false;
  }
  // The message was handled, but by then its window was gone or belonged to another thread (see
  // HandleSent).
  if (!sm->delivered) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  UnpackReply(*sm, msg, wParam, lParam);
  *result = sm->result;
  return true;
}

// The GetMessage/PeekMessage filter. A min and max of 0 accept every message; otherwise the range
// is inclusive. A filter of (HWND)-1 takes only thread messages (null hwnd), a null filter takes
// all, and a window takes itself and the windows IsChildLocked relates to it.
bool MatchesLocked(const MSG& m, HWND filter, UINT min, UINT max) {
  if (min || max) {
    if (m.message < min || m.message > max) return false;
  }
  if (filter == reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) return m.hwnd == nullptr;
  if (filter && m.hwnd != filter && !IsChildLocked(filter, m.hwnd)) return false;
  return true;
}

// The core of GetMessage and PeekMessage.
bool Retrieve(LPMSG out, HWND filter, UINT min, UINT max, UINT remove, bool wait) {
  auto q = CurrentQueue();
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  // After a sent message is handled, each pass starts again from the top, because its procedure
  // may have posted, quit or set timers.
  for (;;) {
    if (!q->sent.empty()) {
      auto sm = q->sent.front();
      q->sent.pop_front();
      lock.unlock();
      HandleSent(sm);
      lock.lock();
      continue;
    }
    // The first matching posted message is taken; earlier ones that the filter skips stay queued
    // in order.
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (!MatchesLocked(*it, filter, min, max)) continue;
      *out = *it;
      // Without PM_REMOVE the message is only copied: it stays queued and the key state is not
      // updated.
      if (remove & PM_REMOVE) {
        q->posted.erase(it);
        rv::keyboard::NoteMessage(*out);  // the thread's key state follows what it has read
      }
      q->lastMessageTime = out->time;
      return true;
    }
    // WM_QUIT comes only when no posted message matches, and it ignores the filter.
    if (q->quit) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, GetTickCount(), {0, 0}};
      if (remove & PM_REMOVE) q->quit = false;
      return true;
    }
    // Timers are looked at only when the range includes WM_TIMER, or there is no range.
    if ((!min && !max) || (min <= WM_TIMER && WM_TIMER <= max)) {
      if (TakeTimerLocked(*q, filter, remove & PM_REMOVE, out)) {
        q->lastMessageTime = out->time;
        return true;
      }
    }
    if (!wait) return false;
    // Snapshots of the post counter and timer generation let any new post or timer change end the
    // wait, even one the filter rejects; the loop then checks again.
    const std::uint64_t posts = q->postCount;
    const std::uint64_t generation = q->timerGeneration;
    const std::uint64_t due = NextTimerDueLocked(*q);
    DWORD ms = INFINITE;
    if (due != UINT64_MAX) {
      std::uint64_t now = rv::clock::NowMs();
      ms = due <= now ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(due - now, INFINITE - 1));
    }
    rv::kernel::WaitUntil(lock, ms, [&] {
      return !q->sent.empty() || q->postCount != posts || q->quit || q->timerGeneration != generation ||
             (due != UINT64_MAX && rv::clock::NowMs() >= due);
    });
  }
}

}  // namespace

// ---- sending ------------------------------------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // SendMessage has no way to report failure; the result stays 0 when the send fails.
  SendCore(hwnd, msg, wParam, lParam, INFINITE, false, &result);
  return result;
}

LRESULT SendMessageTimeout(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                           PDWORD_PTR result) {
  LRESULT r = 0;
  // SMTO_BLOCK is the only flag bit read here. It stops the sender from handling incoming sends
  // while it waits.
  bool ok = SendCore(hwnd, msg, wParam, lParam, timeoutMs, (flags & SMTO_BLOCK) != 0, &r);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? TRUE : FALSE;
}

// Sends without waiting for the result. A window of this thread is called at once, as SendMessage
// would do. For another thread, the message is queued with noReply set and TRUE is returned
// immediately. Pointer-carrying messages below 0x10000 are refused.
BOOL SendNotifyMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) SendNotifyMessage(h, msg, wParam, lParam);
    return TRUE;
  }
  if (msg <= 0xFFFF && CarriesPointer(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w) {
    lock.unlock();
    if (IsRemote(hwnd)) return PostRemote(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->tid == GetCurrentThreadId()) {
    lock.unlock();
    LRESULT ignored;
    SendCore(hwnd, msg, wParam, lParam, INFINITE, false, &ignored);
    return TRUE;
  }
  auto q = QueueOfLocked(w->tid);
  if (!q || !q->alive) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  auto sm = std::make_shared<SentMessage>();
  sm->hwnd = hwnd;
  sm->msg = msg;
  sm->wParam = wParam;
  sm->lParam = lParam;
  sm->senderTid = GetCurrentThreadId();
  sm->noReply = true;
  q->sent.push_back(sm);
  lock.unlock();
  rv::kernel::SignalChanged();
  return TRUE;
}

// TRUE while this thread is handling a message sent from another thread. Same-thread sends call
// the procedure directly and are not counted.
BOOL InSendMessage() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  return q->handling.empty() ? FALSE : TRUE;
}

// Answers the innermost cross-thread message early, so its sender resumes while the procedure
// keeps running. Complete then ignores the procedure's later return value. Returns FALSE outside
// such a message or when it has already been answered.
BOOL ReplyMessage(LRESULT result) {
  auto q = CurrentQueue();
  std::shared_ptr<SentMessage> sm;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (q->handling.empty() || q->handling.back()->done) return FALSE;
    sm = q->handling.back();
  }
  Complete(sm, result);
  return TRUE;
}

// ---- posting ------------------------------------------------------------------------------------

namespace {
// A queue holds at most this many posted messages; further posts fail with ERROR_NOT_ENOUGH_QUOTA.
constexpr std::size_t kPostLimit = 10000;

bool PostToQueueLocked(Queue& q, const MSG& m) {
  if (q.posted.size() >= kPostLimit) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return false;
  }
  q.posted.push_back(m);
  // postCount only grows, so a waiter comparing it with a snapshot notices a post even if the
  // queue was emptied meanwhile.
  ++q.postCount;
  return true;
}
}  // namespace

// Internal and pointer-carrying messages are refused. A null hwnd posts a thread message to the
// caller's own queue, and HWND_BROADCAST reports TRUE whatever the individual posts return.
BOOL PostMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg > 0xFFFF || CarriesPointer(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) PostMessage(h, msg, wParam, lParam);
    return TRUE;
  }
  if (!hwnd) return PostThreadMessage(GetCurrentThreadId(), msg, wParam, lParam);
  bool ok;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto w = FindLocked(hwnd);
    if (w) {
      auto q = QueueOfLocked(w->tid);
      if (!q || !q->alive) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
      }
      ok = PostToQueueLocked(*q, MSG{hwnd, msg, wParam, lParam, GetTickCount(), {0, 0}});
    } else {
      ok = false;
    }
    // For a local window the result is final. Only a handle unknown here goes on to the remote
    // check, after the lock is released.
    if (w) {
      if (ok) rv::kernel::SignalChanged();
      return ok ? TRUE : FALSE;
    }
  }
  if (IsRemote(hwnd)) return PostRemote(hwnd, msg, wParam, lParam) ? TRUE : FALSE;
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL PostThreadMessage(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg > 0xFFFF || CarriesPointer(msg)) {
    SetLastError(ERROR_MESSAGE_SYNC_ONLY);
    return FALSE;
  }
  // The current queue is fetched first when posting to oneself, so QueueOfLocked can find this
  // thread's queue.
  if (threadId == GetCurrentThreadId()) CurrentQueue();
  bool ok;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto q = QueueOfLocked(threadId);
    if (!q || !q->alive) {
      SetLastError(ERROR_INVALID_THREAD_ID);
      return FALSE;
    }
    ok = PostToQueueLocked(*q, MSG{nullptr, msg, wParam, lParam, GetTickCount(), {0, 0}});
  }
  if (ok) rv::kernel::SignalChanged();
  return ok ? TRUE : FALSE;
}

// Sets a flag instead of posting, so WM_QUIT is not limited by kPostLimit and is retrieved after
// every posted message. A second call only replaces the exit code.
void PostQuitMessage(int exitCode) {
  auto q = CurrentQueue();
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    q->quit = true;
    q->quitCode = exitCode;
  }
  rv::kernel::SignalChanged();
}

// ---- retrieving ---------------------------------------------------------------------------------

BOOL GetMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  // Returns -1 for a null MSG or an unknown window filter, FALSE when WM_QUIT was taken, and TRUE
  // otherwise. (HWND)-1 is the thread-message filter and is not looked up.
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd && hwnd != reinterpret_cast<HWND>(static_cast<LONG_PTR>(-1))) {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (!FindLocked(hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return -1;
    }
  }
  // This is noted on every call, before any wait.
  rv::process::NoteInputIdle();
  Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  return msg->message == WM_QUIT ? FALSE : TRUE;
}

// Never blocks; removeMsg decides whether the message leaves the queue. Messages sent to this
// thread are still handled inside the call.
BOOL PeekMessage(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeMsg) {
  if (!msg) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  rv::process::NoteInputIdle();
  return Retrieve(msg, hwnd, filterMin, filterMax, removeMsg, false) ? TRUE : FALSE;
}

// Handles sent messages itself and returns once a posted message, quit or due timer is present. If
// input is already queued, it returns at once.
BOOL WaitMessage() {
  auto q = CurrentQueue();
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  for (;;) {
    if (!q->sent.empty()) {
      auto sm = q->sent.front();
      q->sent.pop_front();
      lock.unlock();
      HandleSent(sm);
      lock.lock();
      continue;
    }
    if (HasInputLocked(*q, QS_ALLINPUT)) return TRUE;
    const std::uint64_t due = NextTimerDueLocked(*q);
    const std::uint64_t posts = q->postCount, generation = q->timerGeneration;
    DWORD ms = INFINITE;
    if (due != UINT64_MAX) {
      std::uint64_t now = rv::clock::NowMs();
      ms = due <= now ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(due - now, INFINITE - 1));
    }
    rv::kernel::WaitUntil(lock, ms, [&] {
      return !q->sent.empty() || q->postCount != posts || q->quit || q->timerGeneration != generation ||
             (due != UINT64_MAX && rv::clock::NowMs() >= due);
    });
  }
}

// Waits for the handles (any one of them, or all of them with waitAll) or for queue input in
// wakeMask. Returns the value from Acquire plus the index for a handle, WAIT_OBJECT_0 + count for
// input, WAIT_TIMEOUT, or WAIT_FAILED for a bad count or handle.
DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD wakeMask) {
  // One wait slot is left for the queue, so at most MAXIMUM_WAIT_OBJECTS - 1 handles are accepted.
  if (count > MAXIMUM_WAIT_OBJECTS - 1 || (count && !handles)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<rv::kernel::Object>> objects;
  for (DWORD i = 0; i < count; ++i) {
    auto o = rv::kernel::Get(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objects.push_back(std::move(o));
  }
  auto q = CurrentQueue();
  const DWORD tid = GetCurrentThreadId();
  const std::uint64_t deadline = ms == INFINITE ? UINT64_MAX : rv::clock::NowMs() + ms;
  DWORD result = WAIT_TIMEOUT;
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  auto ready = [&] {
    // With waitAll, nothing is acquired until every object is signalled at the same moment, and
    // then all of them are acquired. Until then, only input can end the wait.
    if (waitAll && count) {
      for (auto& o : objects)
        if (!o->IsSignaled(tid)) goto input;
      for (auto& o : objects) o->Acquire(tid);
      result = WAIT_OBJECT_0;
      return true;
    }
    // Without waitAll the lowest signalled index wins. For example, with handles 0 and 2 both
    // signalled, only handle 0 is acquired.
    for (DWORD i = 0; i < count; ++i) {
      if (objects[i]->IsSignaled(tid)) {
        result = objects[i]->Acquire(tid) + i;
        return true;
      }
    }
  input:
    if (HasInputLocked(*q, wakeMask)) {
      result = WAIT_OBJECT_0 + count;
      return true;
    }
    return false;
  };
  for (;;) {
    // A timer's due time matters only with QS_TIMER in wakeMask. The wait is cut to the earlier of
    // that time and the deadline.
    const std::uint64_t due = (wakeMask & QS_TIMER) ? NextTimerDueLocked(*q) : UINT64_MAX;
    const std::uint64_t until = std::min(deadline, due);
    DWORD wait = INFINITE;
    if (until != UINT64_MAX) {
      std::uint64_t now = rv::clock::NowMs();
      wait = until <= now ? 0 : static_cast<DWORD>(std::min<std::uint64_t>(until - now, INFINITE - 1));
    }
    const std::uint64_t generation = q->timerGeneration;
    // A change in timer generation also ends the wait, so a newly set timer's due time is
    // recomputed before waiting again.
    if (rv::kernel::WaitUntil(lock, wait, [&] { return ready() || q->timerGeneration != generation; }) &&
        result != WAIT_TIMEOUT)
      break;
    // At the deadline the objects and input are checked once more, so something ready exactly at
    // the time-out still wins.
    if (deadline != UINT64_MAX && rv::clock::NowMs() >= deadline) {
      if (ready()) break;
      return WAIT_TIMEOUT;
    }
  }
  lock.unlock();
  // Each mutex among the handles is passed to TrackOwnership after the lock is released.
  for (auto& o : objects)
    if (auto m = std::dynamic_pointer_cast<rv::kernel::MutexObject>(o)) rv::kernel::TrackOwnership(m);
  rv::kernel::SignalChanged();
  return result;
}

// Both halves of the result hold the current status, masked by `flags`. A pending quit counts as a
// posted message.
DWORD GetQueueStatus(UINT flags) {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  DWORD status = 0;
  if (!q->sent.empty()) status |= QS_SENDMESSAGE;
  if (!q->posted.empty() || q->quit) status |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  // With no timer, NextTimerDueLocked gives UINT64_MAX, which is never at or before now.
  if (NextTimerDueLocked(*q) <= rv::clock::NowMs()) status |= QS_TIMER;
  status &= flags;
  return MAKELONG(static_cast<WORD>(status), static_cast<WORD>(status));
}

// The time of the last posted or timer message Retrieve returned, including one that was only
// peeked. WM_QUIT does not change it.
DWORD GetMessageTime() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  return q->lastMessageTime;
}

namespace rv::window::detail {
// The caller holds the kernel mutex. It applies the same tests as GetQueueStatus to the bits in
// mask.
bool HasInputLocked(const Queue& q, DWORD mask) {
  if ((mask & QS_SENDMESSAGE) && !q.sent.empty()) return true;
  if ((mask & (QS_POSTMESSAGE | QS_ALLPOSTMESSAGE)) && (!q.posted.empty() || q.quit)) return true;
  if ((mask & QS_TIMER) && NextTimerDueLocked(q) <= rv::clock::NowMs()) return true;
  return false;
}
}  // namespace rv::window::detail

// ---- translating and dispatching ------------------------------------------------------------------

BOOL TranslateMessage(const MSG* msg) {
  // Posts WM_CHAR (WM_SYSCHAR for WM_SYSKEYDOWN) for the key-down of a digit, letter, space,
  // Enter, Esc, Backspace or Tab, reusing the key-down's lParam. Shift state is not read. Returns
  // TRUE for any key message, even one that yields no character.
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN && msg->message != WM_KEYUP &&
      msg->message != WM_SYSKEYUP)
    return FALSE;
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    const WPARAM vk = msg->wParam;
    int ch = -1;
    // For example, VK 'Q' (0x51) gives 'q' (0x71), and 0x0D is passed through as is.
    if (vk >= '0' && vk <= '9') ch = static_cast<int>(vk);
    else if (vk >= 'A' && vk <= 'Z') ch = static_cast<int>(vk - 'A' + 'a');
    else if (vk == 0x20 || vk == 0x0D || vk == 0x1B || vk == 0x08 || vk == 0x09) ch = static_cast<int>(vk);
    if (ch >= 0) {
      UINT charMsg = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
      if (msg->hwnd)
        PostMessage(msg->hwnd, charMsg, static_cast<WPARAM>(ch), msg->lParam);
      else
        PostThreadMessage(GetCurrentThreadId(), charMsg, static_cast<WPARAM>(ch), msg->lParam);
    }
  }
  return TRUE;
}

// Calls the procedure of the message's window, which must exist and belong to this thread. A
// thread message (null hwnd) that is not a valid timer callback goes nowhere and returns 0.
LRESULT DispatchMessage(const MSG* msg) {
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    // Only the procedure of a live timer of this thread is called: a WM_TIMER posted with a
    // made-up lParam (possibly from another process) must never become a call to that address.
    auto q = CurrentQueue();
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    bool valid;
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      valid = IsTimerProcValidLocked(*q, msg->hwnd, msg->wParam, proc);
    }
    if (valid) {
      proc(msg->hwnd, WM_TIMER, msg->wParam, GetTickCount());
      return 0;
    }
    // A WM_TIMER whose lParam is not a live procedure, but which has a window, goes to that
    // window's procedure like any other message.
    if (!msg->hwnd) return 0;
  }
  if (!msg->hwnd) return 0;
  std::shared_ptr<Window> w;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    w = FindLocked(msg->hwnd);
  }
  if (!w || w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return CallProc(w, msg->message, msg->wParam, msg->lParam);
}

// ---- registered messages ------------------------------------------------------------------------

namespace {
// The registered names used when no session is connected, shared by the whole process. The object
// is allocated once and never freed.
struct LocalNames {
  std::mutex lock;
  std::vector<std::string> names;  // index i is id 0xC000 + i
};
LocalNames& Names() {
  static LocalNames* n = new LocalNames;
  return *n;
}
}  // namespace

// Names are compared case-insensitively, so "Foo" and "FOO" share one id. Local ids start at
// 0xC000, and the 0x4000-name limit keeps them at or below 0xFFFF. With a session connected, the
// session assigns the id.
UINT RegisterWindowMessage(LPCSTR name) {
  if (!name || !*name || std::strlen(name) > 255) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  InstallReceiver();
  if (rv::session::Connected()) return rv::session::RegisterName(name);
  LocalNames& n = Names();
  std::lock_guard<std::mutex> lock(n.lock);
  for (std::size_t i = 0; i < n.names.size(); ++i)
    if (strcasecmp(n.names[i].c_str(), name) == 0) return static_cast<UINT>(0xC000 + i);
  if (n.names.size() >= 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  n.names.push_back(name);
  return static_cast<UINT>(0xC000 + n.names.size() - 1);
}
