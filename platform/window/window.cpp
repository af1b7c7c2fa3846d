// Window classes, windows and their state: the in-process model of this layer.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <set>
#include <strings.h>
#include <unistd.h>
#include <unordered_map>

#include "platform/window/controls.h"
#include "platform/window/window_internal.h"

namespace rv::window::detail {
namespace {

// Process-wide model of this layer. Every access in the shown code holds rv::kernel::Mutex(). The
// vectors and maps hold shared_ptrs, so a window or queue copied out under the lock stays alive
// after it leaves the table. `windows` is keyed by the integer form of the handle, and `queues` by
// thread id.
struct State {
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::unordered_map<std::uint64_t, std::shared_ptr<Window>> windows;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
  // Class atoms count up from 0xC000, one per successful RegisterClassEx. An atom freed by
  // UnregisterClass is never handed out again.
  ATOM nextAtom = 0xC000;
  // Counter shared by all windows of the process. Creating or activating a top-level window takes
  // the next value, so a larger `z` sorts nearer the top. HWND_BOTTOM stores the negated next
  // value, which sorts below every positive one.
  std::int64_t localZ = 0;
  HWND localForeground = nullptr;
};

// Callers must hold rv::kernel::Mutex() while they read or change the returned state.
State& S() {
  static State* state = new State;  // outlives threads that still run at exit
  return *state;
}

// Window handles: (block << 16) | 2n, blocks handed out by the session so that handles are
// unique across every process of the desktop, and never reused.
struct Handles {
  // Separate from the kernel mutex and guards every field below. In the shown code it is taken
  // while the kernel mutex is held (IsRemote from DestroyWindow), never the other way round.
  std::mutex lock;
  // Every block this process has drawn, current or used up. IsRemote treats any other block as
  // belonging to another process.
  std::set<std::uint64_t> ownBlocks;
  // 0 means no block yet, which forces the first AllocateHandle to draw one.
  std::uint64_t block = 0;
  // Handles already issued from the current block. The n-th one carries 2n in the low 16 bits.
  std::uint32_t next = 0;
  // Fallback block numbers 1, 2, ... used when the session hands out 0.
  std::uint64_t localBlocks = 0;
  // Caches block → process id answers from the session. A 0 answer is not cached, so it is asked
  // again next time.
  std::unordered_map<std::uint64_t, DWORD> owners;  // blocks of other processes
};
Handles& H() {
  static Handles* h = new Handles;
  return *h;
}

// Issues handles from the current block and draws a new one when it is used up. Example: block 5
// with next 0 gives next 1 and handle (5 << 16) | 2 = 0x50002. Bit 0 is never set, and the largest
// value is 0x7FFF << 1 = 0xFFFE, so a block yields 32767 handles.
HWND AllocateHandle() {
  InstallReceiver();
  Handles& h = H();
  std::lock_guard<std::mutex> lock(h.lock);
  // `next` reaches 0x7FFF after the last handle that still fits in 16 bits, so the next call
  // starts a fresh block.
  if (h.block == 0 || h.next >= 0x7FFF) {
    std::uint64_t block = rv::session::AllocateBlock();
    // A zero block from the session falls back to the local counter. That block is still recorded
    // in ownBlocks, so IsRemote calls its handles our own.
    if (block == 0) block = ++h.localBlocks;
    h.block = block;
    h.next = 0;
    h.ownBlocks.insert(block);
  }
  ++h.next;
  return ToHwnd((h.block << 16) | (static_cast<std::uint64_t>(h.next) << 1));
}

// Removing a thread's queue when the thread ends: whoever waits on it gets 0, and the windows
// the thread left behind go away without further messages, as on Windows.
void ThreadEnded(const std::shared_ptr<Queue>& q);
// Lives in a thread_local, so its destructor runs when the thread ends. It calls ThreadEnded only
// if CurrentQueue created a queue for that thread.
struct QueueHolder {
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (queue) ThreadEnded(queue);
  }
};
thread_local QueueHolder t_queue;

// Both stay 0 until LoadScreenSize runs. They are atomics because GetSystemMetrics and ShowWindow
// read them without the kernel mutex.
std::atomic<int> g_screenWidth{0};
std::atomic<int> g_screenHeight{0};

// Reads RINGVALE_SCREEN once per process; the default is 1024x768. SetScreenSize calls this first,
// so a later first call cannot overwrite an explicit size.
void LoadScreenSize() {
  static std::once_flag once;
  std::call_once(once, [] {
    int w = 1024, h = 768;
    if (const char* env = std::getenv("RINGVALE_SCREEN")) {
      int ew = 0, eh = 0;
      // "1920x1080" gives 1920 and 1080. "800" parses one field and keeps the default. Sizes of 0
      // or above 16384 are rejected the same way.
      if (std::sscanf(env, "%dx%d", &ew, &eh) == 2 && ew > 0 && eh > 0 && ew <= 16384 && eh <= 16384) {
        w = ew;
        h = eh;
      }
    }
    g_screenWidth = w;
    g_screenHeight = h;
  });
}

// strcasecmp folds ASCII case, so "BUTTON" equals "button".
bool EqualNoCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }

// Linear search in registration order. An IS_INTRESOURCE name is compared as an atom and a string
// name is compared without case. Caller holds the kernel mutex.
std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name) {
  if (!name) return nullptr;
  for (auto& c : S().classes) {
    if (IS_INTRESOURCE(name) ? c->atom == static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name))
                             : EqualNoCase(c->name, name))
      return c;
  }
  return nullptr;
}

// Any window without WS_CHILD counts, including popups, owned windows and message-only ones.
// Callers that must skip message-only windows test messageOnly on their own.
bool IsTopLevel(const Window& w) { return !(w.style & WS_CHILD); }

// Frame sizes of the virtual screen's window decoration.
constexpr int kCaption = 19;
constexpr int kMenu = 19;
constexpr int kBorder = 1;
constexpr int kDialogFrame = 3;
// Insets applies only one of these frames: sizing wins over dialog, and dialog wins over a plain
// border.
constexpr int kSizingFrame = 4;

// Thickness of the decoration around the client area on each side. Example: WS_THICKFRAME with a
// full WS_CAPTION and a menu on a top-level window gives 4 on the left, right and bottom, and 4 +
// 19 + 19 = 42 on top.
RECT Insets(const Window& w) {
  RECT r{0, 0, 0, 0};
  int frame = 0;
  if (w.style & WS_THICKFRAME)
    frame = kSizingFrame;
  else if ((w.style & WS_DLGFRAME) || (w.exStyle & WS_EX_DLGMODALFRAME))
    frame = kDialogFrame;
  else if (w.style & WS_BORDER)
    frame = kBorder;
  // The client edge adds 2 to whichever frame was chosen, even when no frame applies.
  if (w.exStyle & WS_EX_CLIENTEDGE) frame += 2;
  r.left = r.right = r.top = r.bottom = frame;
  // All bits of WS_CAPTION must be present. A style with only part of them gets no caption height.
  if ((w.style & WS_CAPTION) == WS_CAPTION) r.top += kCaption;
  // Only top-level windows get a menu row. For children the HMENU argument became the control id
  // and `menu` stays unset.
  if (w.menu && IsTopLevel(w)) r.top += kMenu;
  return r;
}

// Screen position of the top-left corner of a window's client area.
POINT ClientOriginLocked(const Window& w) {
  // Children keep `rect` relative to the parent's client area, and top-level windows keep it in
  // screen coordinates, so the origin is built recursively. Example: parent rect at (100,50) with
  // insets 4/23 has its client origin at (104,73). A borderless child at (10,5) then has its
  // client origin at (114,78). A parent missing from the table is treated as the screen.
  POINT p{w.rect.left, w.rect.top};
  if (w.parent) {
    if (auto parent = FindLocked(w.parent)) {
      POINT o = ClientOriginLocked(*parent);
      p.x += o.x;
      p.y += o.y;
    }
  }
  RECT in = Insets(w);
  p.x += in.left;
  p.y += in.top;
  return p;
}

// Same recursion as ClientOriginLocked, but stops at the outer rectangle: the child's rect is
// shifted by its parent's client origin and its own insets are not added.
RECT ScreenRectLocked(const Window& w) {
  RECT r = w.rect;
  if (w.parent) {
    if (auto parent = FindLocked(w.parent)) {
      POINT o = ClientOriginLocked(*parent);
      r.left += o.x;
      r.right += o.x;
      r.top += o.y;
      r.bottom += o.y;
    }
  }
  return r;
}

// True only when the window and every ancestor reached through `parent` carry WS_VISIBLE. An
// ancestor missing from the table makes the chain invisible.
bool VisibleChainLocked(const Window& w) {
  if (!(w.style & WS_VISIBLE)) return false;
  if (w.parent) {
    auto parent = FindLocked(w.parent);
    return parent && VisibleChainLocked(*parent);
  }
  return true;
}

// Follows `parent` links only, not owners, up to the outermost known ancestor. It stops early at a
// parent that is no longer in the table, and returns null for an unknown handle.
HWND RootLocked(HWND hwnd) {
  auto w = FindLocked(hwnd);
  while (w && w->parent) {
    auto p = FindLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w ? w->hwnd : nullptr;
}

// Runs from the thread_local destructor of the ending thread. Under the kernel mutex it marks the
// queue dead, takes its pending sent messages, drops its timers and unregisters it. It then
// removes every window of that thread without sending messages, fixing class counts and the local
// foreground.
void ThreadEnded(const std::shared_ptr<Queue>& q) {
  std::vector<std::shared_ptr<SentMessage>> pending;
  std::vector<HWND> gone;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    q->alive = false;
    pending.assign(q->sent.begin(), q->sent.end());
    q->sent.clear();
    q->timers.clear();
    S().queues.erase(q->tid);
    for (auto it = S().windows.begin(); it != S().windows.end();) {
      auto& w = it->second;
      if (w->tid == q->tid) {
        w->destroyed = true;
        if (w->cls) --w->cls->windows;
        if (IsTopLevel(*w) && !w->messageOnly) gone.push_back(w->hwnd);
        if (S().localForeground == w->hwnd) S().localForeground = nullptr;
        it = S().windows.erase(it);
      } else {
        ++it;
      }
    }
    // Senders waiting on this queue see their message completed with result 0.
    for (auto& sm : pending) {
      sm->done = true;
      sm->result = 0;
    }
  }
  // Done flags are set before SignalChanged, and onDone callbacks run after the mutex is released.
  // A callback that locks rv::kernel::Mutex() would deadlock if called under it.
  rv::kernel::SignalChanged();
  for (auto& sm : pending)
    if (sm->onDone) sm->onDone(*sm);
  // Only top-level, non-message-only windows are retracted from the session.
  for (HWND h : gone) Retract(h);
}

}  // namespace

// Handles are plain integers; these two conversions are the only mapping between an HWND and the
// key of `windows`.
HWND ToHwnd(std::uint64_t v) { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(v)); }
std::uint64_t FromHwnd(HWND h) { return static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(h)); }

// Caller must hold the kernel mutex. The returned shared_ptr keeps the Window object alive after a
// later erase, which is why callers also check `destroyed`.
std::shared_ptr<Window> FindLocked(HWND hwnd) {
  auto& ws = S().windows;
  auto it = ws.find(FromHwnd(hwnd));
  return it == ws.end() ? nullptr : it->second;
}

// True for a descendant at any depth through `parent` links. A window is not its own child, and
// owner links are not followed.
bool IsChildLocked(HWND parent, HWND hwnd) {
  auto w = FindLocked(hwnd);
  while (w && w->parent) {
    if (w->parent == parent) return true;
    w = FindLocked(w->parent);
  }
  return false;
}

std::shared_ptr<Queue> QueueOfLocked(DWORD tid) {
  auto it = S().queues.find(tid);
  return it == S().queues.end() ? nullptr : it->second;
}

// Creates the calling thread's queue on first use and registers it under the kernel mutex. Because
// it is stored in t_queue, the thread's exit later runs ThreadEnded. Later calls return the cached
// pointer without locking.
std::shared_ptr<Queue> CurrentQueue() {
  if (t_queue.queue) return t_queue.queue;
  auto q = std::make_shared<Queue>();
  q->tid = GetCurrentThreadId();
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    S().queues[q->tid] = q;
  }
  t_queue.queue = q;
  return q;
}

// Top-level, non-message-only windows of every thread in this process, hidden ones included. They
// are sorted with topmost windows first, then by larger z, then by smaller handle. Example: A
// topmost with z 1, B with z 5 and C with z 3 sort as A, B, C.
std::vector<std::shared_ptr<Window>> LocalTopLevelLocked() {
  std::vector<std::shared_ptr<Window>> out;
  for (auto& [k, w] : S().windows)
    if (IsTopLevel(*w) && !w->messageOnly) out.push_back(w);
  std::sort(out.begin(), out.end(), [](auto& a, auto& b) {
    bool ta = a->exStyle & WS_EX_TOPMOST, tb = b->exStyle & WS_EX_TOPMOST;
    if (ta != tb) return ta;
    if (a->z != b->z) return a->z > b->z;
    return FromHwnd(a->hwnd) < FromHwnd(b->hwnd);
  });
  return out;
}

// A handle is remote only while the session is connected, its block is nonzero, bit 0 is clear and
// the block is not one of ours. The desktop handle 0x10 has block 0, so it is never remote.
bool IsRemote(HWND hwnd) {
  if (!rv::session::Connected()) return false;
  std::uint64_t v = FromHwnd(hwnd);
  std::uint64_t block = v >> 16;
  if (block == 0 || (v & 1)) return false;
  Handles& h = H();
  std::lock_guard<std::mutex> lock(h.lock);
  return !h.ownBlocks.count(block);
}

// Asks the session only on a cache miss. The session call runs without h.lock, so two threads may
// both ask for the same block; they store the same answer.
DWORD RemoteOwner(HWND hwnd) {
  std::uint64_t block = FromHwnd(hwnd) >> 16;
  Handles& h = H();
  {
    std::lock_guard<std::mutex> lock(h.lock);
    auto it = h.owners.find(block);
    if (it != h.owners.end()) return it->second;
  }
  DWORD pid = rv::session::BlockOwner(block);
  if (pid) {
    std::lock_guard<std::mutex> lock(h.lock);
    h.owners[block] = pid;
  }
  return pid;
}

// Snapshot of a live window for the session. `parent` follows the GetParent rule: the parent, else
// the owner for a WS_POPUP window, else 0. The rectangle is in screen coordinates.
bool RecordLocked(HWND hwnd, rv::session::WindowRecord* r) {
  auto w = FindLocked(hwnd);
  if (!w || w->destroyed) return false;
  r->hwnd = FromHwnd(hwnd);
  r->pid = static_cast<DWORD>(getpid());
  r->tid = w->tid;
  r->className = w->cls ? w->cls->name : "";
  r->title = w->text;
  r->style = w->style;
  r->exStyle = w->exStyle;
  r->messageOnly = w->messageOnly;
  r->parent = FromHwnd(w->parent ? w->parent : (w->style & WS_POPUP) ? w->owner : nullptr);
  r->rect = ScreenRectLocked(*w);
  r->id = w->id;
  r->z = w->z;
  return true;
}

// Child windows are never published. The record is built under the kernel mutex and sent after
// release, and nothing is sent while the session is disconnected.
void Publish(HWND hwnd) {
  rv::session::WindowRecord r;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto w = FindLocked(hwnd);
    if (!w || !IsTopLevel(*w) || !RecordLocked(hwnd, &r)) return;
  }
  if (rv::session::Connected()) rv::session::Publish(r);
}

void Retract(HWND hwnd) {
  if (rv::session::Connected()) rv::session::Retract(FromHwnd(hwnd));
}

bool QueryRemote(HWND hwnd, rv::session::WindowRecord* out);  // window_session.cpp

}  // namespace rv::window::detail

using namespace rv::window::detail;

namespace {

// Makes the window the top of the z-order and, for `foreground`, the desktop's foreground window.
void Activate(HWND hwnd, bool foreground) {
  // Always works on the root window, so activating a child raises and activates its top-level
  // window.
  HWND previous = nullptr;
  bool notify = false;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    HWND root = RootLocked(hwnd);
    auto w = FindLocked(root);
    if (!w) return;
    hwnd = root;
    // Raising means taking the next z value. The active window is recorded in the queue of the
    // window's own thread, which need not be the calling thread.
    w->z = ++S().localZ;
    if (auto q = QueueOfLocked(w->tid)) q->active = hwnd;
    if (foreground) {
      previous = S().localForeground;
      // WM_ACTIVATE is sent only when the foreground actually changes. Activating the current
      // foreground again still raises it but sends nothing.
      notify = previous != hwnd;
      S().localForeground = hwnd;
    }
  }
  // The session is updated after the local state and outside the kernel mutex.
  if (rv::session::Connected()) {
    if (foreground)
      rv::session::SetForeground(FromHwnd(hwnd));
    else
      rv::session::Raise(FromHwnd(hwnd));
  }
  if (notify) {
    // Posted-like delivery: activation must never block on a busy thread.
    if (previous && IsWindow(previous)) SendNotifyMessage(previous, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(hwnd));
    SendNotifyMessage(hwnd, WM_ACTIVATE, WA_ACTIVE, reinterpret_cast<LPARAM>(previous));
  }
}

// Clears `hwnd` everywhere it is remembered: the local foreground, plus the active and focus slots
// of every thread's queue. The desktop foreground is also cleared when the session reports this
// handle.
void ClearForegroundIf(HWND hwnd) {
  bool wasLocal = false;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (S().localForeground == hwnd) {
      S().localForeground = nullptr;
      wasLocal = true;
    }
    for (auto& [tid, q] : S().queues) {
      if (q->active == hwnd) q->active = nullptr;
      if (q->focus == hwnd) q->focus = nullptr;
    }
  }
  if (rv::session::Connected() && rv::session::Foreground() == FromHwnd(hwnd)) rv::session::SetForeground(0);
  (void)wasLocal;
}

// The session is queried only for handles in other processes' blocks. Local and unknown handles
// fail without a session call.
bool RemoteRecord(HWND hwnd, rv::session::WindowRecord* r) {
  return IsRemote(hwnd) && QueryRemote(hwnd, r);
}

void DestroyTree(const std::shared_ptr<Window>& w);

}  // namespace

// ---- classes ------------------------------------------------------------------------------------

ATOM RegisterClassEx(const WNDCLASSEXA* wc) {
  // Rejects a null or wrongly sized struct, negative extra byte counts, an empty name and any
  // atom-form name. Only classes with string names can be registered.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXA) || !wc->lpszClassName || wc->cbWndExtra < 0 || wc->cbClsExtra < 0 ||
      (!IS_INTRESOURCE(wc->lpszClassName) && !*wc->lpszClassName) || IS_INTRESOURCE(wc->lpszClassName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  // Names compare without case, so registering "Edit" after "EDIT" fails.
  if (FindClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = wc->lpszClassName;
  c->atom = S().nextAtom++;
  c->style = wc->style;
  c->proc = wc->lpfnWndProc;
  c->clsExtra = wc->cbClsExtra;
  c->wndExtra = wc->cbWndExtra;
  c->instance = wc->hInstance;
  c->icon = wc->hIcon;
  c->iconSmall = wc->hIconSm;
  c->cursor = wc->hCursor;
  c->background = wc->hbrBackground;
  // A menu given as a resource id is not kept; only string menu names are stored.
  if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) c->menuName = wc->lpszMenuName;
  S().classes.push_back(c);
  return c->atom;
}

ATOM RegisterClass(const WNDCLASSA* wc) {
  if (!wc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Fills a WNDCLASSEXA with no small icon and forwards it, so both entry points share one set of
  // checks.
  WNDCLASSEXA ex{sizeof(WNDCLASSEXA), wc->style, wc->lpfnWndProc, wc->cbClsExtra, wc->cbWndExtra, wc->hInstance,
                 wc->hIcon, wc->hCursor, wc->hbrBackground, wc->lpszMenuName, wc->lpszClassName, nullptr};
  return RegisterClassEx(&ex);
}

// The instance argument is ignored. The class is found by name or atom, and removal is refused
// while the class's window count is above zero.
BOOL UnregisterClass(LPCSTR className, HINSTANCE) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  auto& cs = S().classes;
  cs.erase(std::remove(cs.begin(), cs.end(), c), cs.end());
  return TRUE;
}

BOOL GetClassInfo(HINSTANCE, LPCSTR className, WNDCLASSA* wc) {
  // Registers the standard controls first, so their classes can be looked up before any window
  // exists.
  rv::controls::RegisterClasses();
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto c = FindClassLocked(className);
  if (!c || !wc) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  *wc = WNDCLASSA{c->style, c->proc, c->clsExtra, c->wndExtra, c->instance, c->icon, c->cursor, c->background,
                  nullptr, c->name.c_str()};
  return TRUE;
}

// ---- creation and destruction -------------------------------------------------------------------

HWND CreateWindowEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // Makes sure the creating thread has a queue, so its windows are cleaned up by ThreadEnded when
  // the thread ends.
  CurrentQueue();
  rv::controls::RegisterClasses();  // the standard controls exist before any window
  LoadScreenSize();
  const bool child = style & WS_CHILD;
  const bool messageOnly = parent == HWND_MESSAGE;
  std::shared_ptr<WindowClass> cls;
  HWND owner = nullptr;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    cls = FindClassLocked(className);
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    // A WS_CHILD window needs a real parent; HWND_MESSAGE does not count as one.
    if (child && (!parent || messageOnly)) {
      SetLastError(ERROR_TLW_WITH_WSCHILD);
      return nullptr;
    }
    // The parent must be a window of this process. A non-child window given a parent gets that
    // parent's root as owner and keeps a null `parent`.
    if (parent && !messageOnly) {
      if (!FindLocked(parent)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (!child) owner = RootLocked(parent);
    }
  }
  // Default placement for overlapped windows, cascaded like a fresh desktop would.
  if (!child && !(style & WS_POPUP)) {
    // A default x also forces y to 0, whatever y was passed.
    if (x == CW_USEDEFAULT) {
      x = 0;
      y = 0;
    }
    if (width == CW_USEDEFAULT) {
      // Three quarters of the screen: 1024x768 gives 768x576.
      width = g_screenWidth.load() * 3 / 4;
      height = g_screenHeight.load() * 3 / 4;
    }
  } else {
    // Children and popups have no cascade; default position and size become zero.
    if (x == CW_USEDEFAULT) x = y = 0;
    if (width == CW_USEDEFAULT) width = height = 0;
  }

  // The handle is drawn outside the kernel mutex, because AllocateHandle takes only the handle
  // lock.
  HWND hwnd = AllocateHandle();
  auto w = std::make_shared<Window>();
  w->hwnd = hwnd;
  w->cls = cls;
  w->proc = cls->proc;
  w->tid = GetCurrentThreadId();
  w->parent = child ? parent : nullptr;
  w->owner = owner;
  w->messageOnly = messageOnly;
  // WS_VISIBLE is held back so the window stays hidden through WM_NCCREATE and WM_CREATE. It is
  // shown at the end through ShowWindow or SetWindowPos, which send the usual show messages.
  const bool wantVisible = style & WS_VISIBLE;
  w->style = style & ~WS_VISIBLE;
  if (!child) w->style |= WS_CLIPSIBLINGS;
  w->exStyle = exStyle;
  // Negative sizes become 0, so a width of -5 gives right == x.
  w->rect = RECT{x, y, x + std::max(0, width), y + std::max(0, height)};
  w->normal = w->rect;
  w->instance = instance;
  // For a child the HMENU argument carries the control id.
  if (child)
    w->id = static_cast<LONG_PTR>(reinterpret_cast<ULONG_PTR>(menu));
  else
    w->menu = menu;
  // cbWndExtra zero bytes, which GetWindowLongPtr and SetWindowLongPtr address by byte offset.
  w->extra.assign(static_cast<std::size_t>(cls->wndExtra), 0);
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // The window is in the table before WM_NCCREATE, so creation handlers can pass the handle to
    // any function here.
    S().windows[FromHwnd(hwnd)] = w;
    ++cls->windows;
    if (child) FindLocked(parent)->children.push_back(hwnd);
    if (!child) w->z = ++S().localZ;
  }

  // Field order of CREATESTRUCTA puts cy, cx, y, x before the style. The style still includes
  // WS_VISIBLE as requested, and the class name is null when given as an atom.
  CREATESTRUCTA cs{param,  instance,         menu,
                   parent, height,           width,
                   y,      x,                static_cast<LONG>(style),
                   windowName, IS_INTRESOURCE(className) ? nullptr : className, exStyle};
  // A zero from WM_NCCREATE aborts creation. DestroyTree is called directly, so no hide or
  // owned-window handling happens, but WM_DESTROY and WM_NCDESTROY are still sent.
  if (!CallProc(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    DestroyTree(w);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Only -1 from WM_CREATE counts as failure; any other value continues.
  if (CallProc(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;  // destroyed by its own creation handlers
  // Published after the creation handlers, so the record carries the title stored during
  // WM_NCCREATE.
  if (!child) Publish(hwnd);
  RECT rc{};
  GetClientRect(hwnd, &rc);
  // WM_SIZE carries the client size. Example: 768x576 with insets 4 on three sides and 42 on top
  // gives 760x530.
  CallProc(w, WM_SIZE, SIZE_RESTORED, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom))));
  // WM_MOVE carries the x and y that were passed (after defaults), each truncated to 16 bits.
  CallProc(w, WM_MOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y))));
  // The WM_SIZE and WM_MOVE handlers may have destroyed the window, so it is checked again before
  // showing.
  if (wantVisible && IsWindow(hwnd)) {
    if (child)
      SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    else
      ShowWindow(hwnd, SW_SHOW);
  }
  return IsWindow(hwnd) ? hwnd : nullptr;
}

namespace {

// WM_DESTROY to the window, then its children, then WM_NCDESTROY; finally the window leaves
// the table. A procedure that destroys the window again meanwhile is ignored.
void DestroyTree(const std::shared_ptr<Window>& w) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // The destroying flag, set under the lock, makes re-entrant destruction from inside WM_DESTROY
    // handlers return at once.
    if (w->destroying) return;
    w->destroying = true;
  }
  CallProc(w, WM_DESTROY, 0, 0);
  std::vector<HWND> children;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // The children list is copied because handlers called in the loop may change it.
    children = w->children;
  }
  for (HWND c : children) {
    std::shared_ptr<Window> cw;
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      // Each child is looked up again, because an earlier handler may already have destroyed it.
      cw = FindLocked(c);
    }
    if (cw) DestroyTree(cw);
  }
  CallProc(w, WM_NCDESTROY, 0, 0);
  bool top;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // `destroyed` tells code still holding this shared_ptr, such as SetWindowPos, that the window
    // is gone.
    w->destroyed = true;
    S().windows.erase(FromHwnd(w->hwnd));
    if (w->cls) --w->cls->windows;
    if (w->parent) {
      if (auto p = FindLocked(w->parent)) {
        auto& ch = p->children;
        ch.erase(std::remove(ch.begin(), ch.end(), w->hwnd), ch.end());
      }
    }
    // Timers of the window are dropped from the queue of its own thread.
    if (auto q = QueueOfLocked(w->tid)) DropTimersOfLocked(*q, w->hwnd);
    top = IsTopLevel(*w) && !w->messageOnly;
  }
  ClearForegroundIf(w->hwnd);
  if (top) Retract(w->hwnd);
}

}  // namespace

// Only the creating thread may destroy a window. A remote handle fails with access denied rather
// than invalid handle. A window already being destroyed returns TRUE and nothing more happens.
BOOL DestroyWindow(HWND hwnd) {
  std::shared_ptr<Window> w;
  std::vector<std::shared_ptr<Window>> owned;
  bool visibleTop;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    w = FindLocked(hwnd);
    if (!w) {
      SetLastError(IsRemote(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    if (w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    if (w->destroying) return TRUE;
    // Owned windows of other threads are left alone; owned windows of the same thread are
    // destroyed first, recursively.
    for (auto& [k, o] : S().windows)
      if (o->owner == hwnd && o->tid == w->tid) owned.push_back(o);
    visibleTop = IsTopLevel(*w) && (w->style & WS_VISIBLE);
  }
  for (auto& o : owned) DestroyWindow(o->hwnd);
  // A visible top-level window is hidden first through SetWindowPos, so its procedure still sees
  // the position change messages before WM_DESTROY.
  if (visibleTop)
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  ClearForegroundIf(hwnd);
  DestroyTree(w);
  return TRUE;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // A window without a procedure behaves as if DefWindowProc were its procedure.
  if (!proc) return DefWindowProc(hwnd, msg, wParam, lParam);
  return proc(hwnd, msg, wParam, lParam);
}

namespace rv::window::detail {
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam) {
  WNDPROC proc;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // The procedure pointer is read under the lock but called without it, so the procedure may
    // call any function here that takes the kernel mutex.
    proc = w->proc;
  }
  return CallWindowProc(proc, w->hwnd, msg, wParam, lParam);
}
}  // namespace rv::window::detail

LRESULT DefWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    // Stores the initial title from CREATESTRUCTA; atom-form names are ignored. Returning TRUE
    // lets creation continue.
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) {
        std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
        if (auto w = FindLocked(hwnd)) w->text = cs->lpszName;
      }
      return TRUE;
    }
    // A null lParam sets an empty title. Top-level windows are republished so other processes see
    // the new title.
    case WM_SETTEXT: {
      bool top = false;
      {
        std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
        auto w = FindLocked(hwnd);
        if (!w) return FALSE;
        w->text = lParam ? reinterpret_cast<LPCSTR>(lParam) : "";
        top = IsTopLevel(*w);
      }
      if (top) Publish(hwnd);
      return TRUE;
    }
    case WM_GETTEXT: {
      // wParam is the buffer size including the terminating zero. Example: text "Hello" with
      // wParam 4 copies "Hel" and returns 3. A size of 0 or a null buffer returns 0 without
      // writing.
      if (wParam == 0 || !lParam) return 0;
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto w = FindLocked(hwnd);
      auto* buf = reinterpret_cast<char*>(lParam);
      if (!w) {
        buf[0] = 0;
        return 0;
      }
      std::size_t n = std::min<std::size_t>(w->text.size(), wParam - 1);
      std::memcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto w = FindLocked(hwnd);
      return w ? static_cast<LRESULT>(w->text.size()) : 0;
    }
    // The default WM_CLOSE destroys the window. A procedure that handles WM_CLOSE itself can keep
    // it.
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits of wParam are masked off before matching. SC_CLOSE goes through
      // WM_CLOSE, so the window procedure still gets the chance to refuse.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE:
          SendMessage(hwnd, WM_CLOSE, 0, 0);
          return 0;
        case SC_MINIMIZE:
          ShowWindow(hwnd, SW_MINIMIZE);
          return 0;
        case SC_MAXIMIZE:
          ShowWindow(hwnd, SW_MAXIMIZE);
          return 0;
        case SC_RESTORE:
          ShowWindow(hwnd, SW_RESTORE);
          return 0;
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    // The whole window counts as client area for hit tests.
    case WM_NCHITTEST:
      return HTCLIENT;
    // ICON_BIG selects the big slot; any other wParam selects the small one. The previous icon is
    // returned.
    case WM_SETICON: {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto w = FindLocked(hwnd);
      if (!w) return 0;
      HICON& slot = wParam == ICON_BIG ? w->iconBig : w->iconSmall;
      HICON old = slot;
      slot = reinterpret_cast<HICON>(lParam);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_GETICON: {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto w = FindLocked(hwnd);
      if (!w) return 0;
      return reinterpret_cast<LRESULT>(wParam == ICON_BIG ? w->iconBig : w->iconSmall);
    }
    // Turns a position change into WM_MOVE and WM_SIZE for the window itself. WM_MOVE carries the
    // new window position from WINDOWPOS, not the client origin.
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE)) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        SendMessage(hwnd, WM_MOVE, 0, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(wp->x), static_cast<WORD>(wp->y))));
      }
      if (!(wp->flags & SWP_NOSIZE)) {
        RECT rc{};
        GetClientRect(hwnd, &rc);
        // The size kind follows the minimize and maximize style bits, which ShowWindow has already
        // set by the time this runs.
        WPARAM kind = IsIconic(hwnd) ? SIZE_MINIMIZED : IsZoomed(hwnd) ? SIZE_MAXIMIZED : SIZE_RESTORED;
        SendMessage(hwnd, WM_SIZE, kind, static_cast<LPARAM>(MAKELONG(static_cast<WORD>(rc.right), static_cast<WORD>(rc.bottom))));
      }
      return 0;
    }
    default:
      return 0;
  }
}

// ---- relations ----------------------------------------------------------------------------------

BOOL IsWindow(HWND hwnd) {
  // Local windows are found without the session; only handles from other processes' blocks reach
  // RemoteRecord.
  if (!hwnd) return FALSE;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (FindLocked(hwnd)) return TRUE;
  }
  rv::session::WindowRecord r;
  return RemoteRecord(hwnd, &r) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  return IsChildLocked(parent, hwnd) ? TRUE : FALSE;
}

// A child returns its parent and a WS_POPUP window its owner. An owned overlapped window returns
// null. Remote windows use the same rule, stored in their record's parent field.
HWND GetParent(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (auto w = FindLocked(hwnd)) return w->parent ? w->parent : (w->style & WS_POPUP) ? w->owner : nullptr;
  }
  rv::session::WindowRecord r;
  if (RemoteRecord(hwnd, &r)) return ToHwnd(r.parent);
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// Only the parent link and the children lists change; style and owner stay as they are. The
// previous parent is returned, or the desktop handle when there was none.
HWND SetParent(HWND child, HWND newParent) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(child);
  auto p = newParent ? FindLocked(newParent) : nullptr;
  if (!w || (newParent && !p)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  HWND old = w->parent;
  if (old) {
    if (auto op = FindLocked(old)) {
      auto& ch = op->children;
      ch.erase(std::remove(ch.begin(), ch.end(), child), ch.end());
    }
  }
  w->parent = newParent;
  if (p) p->children.push_back(child);
  return old ? old : GetDesktopWindow();
}

// 0x10 has block 0, so it never matches an allocated handle (blocks start at 1) and IsRemote never
// treats it as remote.
HWND GetDesktopWindow() { return ToHwnd(0x10); }

// GW_CHILD returns the first entry of the children list, in creation or SetParent order. Siblings
// of a child follow its parent's list; siblings of a top-level window follow the local z-order. A
// window absent from its sibling list, such as a message-only one, has no next or previous.
HWND GetWindow(HWND hwnd, UINT relation) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front();
  if (relation == GW_OWNER) return w->owner;
  std::vector<HWND> siblings;
  if (w->parent) {
    if (auto p = FindLocked(w->parent)) siblings = p->children;
  } else {
    for (auto& t : LocalTopLevelLocked()) siblings.push_back(t->hwnd);
  }
  if (siblings.empty()) return nullptr;
  auto it = std::find(siblings.begin(), siblings.end(), hwnd);
  switch (relation) {
    case GW_HWNDFIRST:
      return siblings.front();
    case GW_HWNDLAST:
      return siblings.back();
    case GW_HWNDNEXT:
      return (it == siblings.end() || it + 1 == siblings.end()) ? nullptr : *(it + 1);
    case GW_HWNDPREV:
      return (it == siblings.end() || it == siblings.begin()) ? nullptr : *(it - 1);
  }
  // A relation that matches none of the cases fails with ERROR_INVALID_PARAMETER.
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

// Searches direct children only and returns the first one with a matching id. For a window of
// another process the owner is asked through kOpGetDlgItem, and a zero answer means not found.
HWND GetDlgItem(HWND dialog, int id) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (auto w = FindLocked(dialog)) {
      for (HWND c : w->children) {
        auto cw = FindLocked(c);
        if (cw && cw->id == id) return c;
      }
      SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
      return nullptr;
    }
  }
  if (IsRemote(dialog)) {
    HWND found = ToHwnd(static_cast<std::uint64_t>(SendMessage(dialog, kOpGetDlgItem, static_cast<WPARAM>(id), 0)));
    if (found) return found;
    SetLastError(ERROR_CONTROL_ID_NOT_FOUND);
    return nullptr;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return nullptr;
}

// The id read through GWL_ID is truncated to int.
int GetDlgCtrlID(HWND hwnd) { return static_cast<int>(GetWindowLongPtr(hwnd, GWL_ID)); }

DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (auto w = FindLocked(hwnd)) {
      if (processId) *processId = static_cast<DWORD>(getpid());
      return w->tid;
    }
  }
  rv::session::WindowRecord r;
  if (RemoteRecord(hwnd, &r)) {
    if (processId) *processId = r.pid;
    return r.tid;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

namespace {
// Copies at most size - 1 bytes and always terminates. Example: "Button" into a buffer of size 4
// gives "But" and returns 3. A null buffer or a size ≤ 0 writes nothing.
int CopyOut(const std::string& s, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  int n = static_cast<int>(std::min<std::size_t>(s.size(), static_cast<std::size_t>(size - 1)));
  std::memcpy(buffer, s.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}
}  // namespace

// An empty name, from a missing window or from a window without a class, goes on to the session
// lookup. Local handles fail there with ERROR_INVALID_WINDOW_HANDLE.
int GetClassName(HWND hwnd, LPSTR buffer, int size) {
  std::string name;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (auto w = FindLocked(hwnd)) name = w->cls ? w->cls->name : "";
  }
  if (name.empty()) {
    rv::session::WindowRecord r;
    if (!RemoteRecord(hwnd, &r)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = r.className;
  }
  return CopyOut(name, buffer, size);
}

// ---- text ---------------------------------------------------------------------------------------

BOOL SetWindowText(HWND hwnd, LPCSTR text) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The change goes through WM_SETTEXT so a subclassed procedure sees it. A null text becomes an
  // empty string.
  return SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowText(HWND hwnd, LPSTR buffer, int size) {
  bool local;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) {
    if (!buffer || size <= 0) return 0;
    // The buffer is cleared first, so a procedure that ignores WM_GETTEXT leaves an empty string.
    buffer[0] = 0;
    return static_cast<int>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  }
  rv::session::WindowRecord r;
  if (!RemoteRecord(hwnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    if (buffer && size > 0) buffer[0] = 0;
    return 0;
  }
  // Remote titles come from the published record, and no message is sent to the owner.
  return CopyOut(r.title, buffer, size);
}

int GetWindowTextLength(HWND hwnd) {
  bool local;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) return static_cast<int>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
  rv::session::WindowRecord r;
  if (!RemoteRecord(hwnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(r.title.size());
}

// ---- window longs and properties ------------------------------------------------------------------

LONG_PTR GetWindowLongPtr(HWND hwnd, int index) {
  {
    // The named indexes are negative constants and are tested first. Any non-negative index is a
    // byte offset into the extra bytes. Example with 16 extra bytes and an 8-byte LONG_PTR: index
    // 8 reads bytes 8 to 15, and index 12 fails.
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (auto w = FindLocked(hwnd)) {
      switch (index) {
        case GWL_WNDPROC:
          return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_HINSTANCE:
          return reinterpret_cast<LONG_PTR>(w->instance);
        case GWL_HWNDPARENT:
          // A child returns its parent, anything else its owner, including owned windows without
          // WS_POPUP.
          return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
        case GWL_ID:
          return w->id;
        case GWL_STYLE:
          return static_cast<LONG_PTR>(static_cast<LONG>(w->style));
        case GWL_EXSTYLE:
          return static_cast<LONG_PTR>(static_cast<LONG>(w->exStyle));
        case GWL_USERDATA:
          return w->userData;
      }
      // Any offset that fits is allowed, aligned or not, because the value is copied with memcpy.
      if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
        LONG_PTR v;
        std::memcpy(&v, w->extra.data() + index, sizeof v);
        return v;
      }
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
  }
  // Windows of other processes expose only the four fields carried in their session record; other
  // indexes fail with access denied.
  rv::session::WindowRecord r;
  if (RemoteRecord(hwnd, &r)) {
    switch (index) {
      case GWL_STYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(r.style));
      case GWL_EXSTYLE:
        return static_cast<LONG_PTR>(static_cast<LONG>(r.exStyle));
      case GWL_ID:
        return r.id;
      case GWL_HWNDPARENT:
        return static_cast<LONG_PTR>(r.parent);
    }
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return 0;
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value) {
  LONG_PTR old = 0;
  bool republish = false;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto w = FindLocked(hwnd);
    if (!w) {
      SetLastError(IsRemote(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    SetLastError(ERROR_SUCCESS);  // so that a previous value of 0 can be told from failure
    switch (index) {
      case GWL_WNDPROC:
        old = reinterpret_cast<LONG_PTR>(w->proc);
        w->proc = reinterpret_cast<WNDPROC>(value);
        return old;
      case GWL_HINSTANCE:
        old = reinterpret_cast<LONG_PTR>(w->instance);
        w->instance = reinterpret_cast<HINSTANCE>(value);
        return old;
      case GWL_HWNDPARENT:
        old = reinterpret_cast<LONG_PTR>(w->owner);
        // A child keeps its owner unchanged, but the call still returns the old owner and
        // succeeds.
        if (!w->parent) w->owner = reinterpret_cast<HWND>(value);
        return old;
      case GWL_ID:
        old = w->id;
        w->id = value;
        return old;
      case GWL_STYLE:
        old = static_cast<LONG>(w->style);
        w->style = static_cast<DWORD>(value);
        // Only the style word changes; no messages are sent. Top-level windows are republished
        // after the lock is released.
        republish = IsTopLevel(*w);
        break;
      case GWL_EXSTYLE:
        old = static_cast<LONG>(w->exStyle);
        // Taking WS_EX_LAYERED away forgets the layered attributes, as on Windows.
        if ((w->exStyle & WS_EX_LAYERED) && !(static_cast<DWORD>(value) & WS_EX_LAYERED)) {
          w->layered = false;
          w->layeredAlpha = 255;
          w->layeredFlags = 0;
          w->layeredKey = 0;
        }
        w->exStyle = static_cast<DWORD>(value);
        republish = IsTopLevel(*w);
        break;
      case GWL_USERDATA:
        old = w->userData;
        w->userData = value;
        return old;
      default:
        if (index >= 0 && static_cast<std::size_t>(index) + sizeof(LONG_PTR) <= w->extra.size()) {
          std::memcpy(&old, w->extra.data() + index, sizeof old);
          std::memcpy(w->extra.data() + index, &value, sizeof value);
          return old;
        }
        SetLastError(ERROR_INVALID_INDEX);
        return 0;
    }
  }
  // Publish takes the kernel mutex itself, so it must run after the scope above has released it.
  if (republish) Publish(hwnd);
  return old;
}

LONG GetWindowLong(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtr(hwnd, index)); }
// Non-negative indexes write 4 bytes at that byte offset. Example: with 8 extra bytes, index 4
// writes bytes 4 to 7 and index 6 fails. Negative indexes are forwarded to SetWindowLongPtr.
LONG SetWindowLong(HWND hwnd, int index, LONG value) {
  // 32-bit reads of the extra bytes use 4-byte slots.
  if (index >= 0) {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (static_cast<std::size_t>(index) + sizeof(LONG) > w->extra.size()) {
      SetLastError(ERROR_INVALID_INDEX);
      return 0;
    }
    LONG old;
    std::memcpy(&old, w->extra.data() + index, sizeof old);
    std::memcpy(w->extra.data() + index, &value, sizeof value);
    SetLastError(ERROR_SUCCESS);
    return old;
  }
  return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

// A null name is reported as an invalid window handle. Setting an existing name replaces its
// value.
BOOL SetProp(HWND hwnd, LPCSTR name, HANDLE data) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w || !name) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->props[name] = data;
  return TRUE;
}

// A missing property and a property stored as null both return null.
HANDLE GetProp(HWND hwnd, LPCSTR name) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND hwnd, LPCSTR name) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w || !name) return nullptr;
  auto it = w->props.find(name);
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}

// ---- showing, activation ----------------------------------------------------------------------------

BOOL ShowWindow(HWND hwnd, int cmd) {
  // Windows of other processes get the command forwarded as kOpShowWindow. Local windows change
  // their minimize and maximize state under the lock, then move and show through SetWindowPos. The
  // return value is the previous visibility.
  std::shared_ptr<Window> w;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    w = FindLocked(hwnd);
  }
  if (!w) {
    if (IsRemote(hwnd)) return SendMessage(hwnd, kOpShowWindow, static_cast<WPARAM>(cmd), 0) ? TRUE : FALSE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  LoadScreenSize();
  bool wasVisible, show = true, activate = false;
  UINT flags = SWP_NOZORDER;
  RECT target{};
  bool moveTo = false;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    wasVisible = w->style & WS_VISIBLE;
    const bool iconic = w->style & WS_MINIMIZE;
    const bool zoomed = w->style & WS_MAXIMIZE;
    // Style bits change before SetWindowPos runs, so handlers of the resulting WM_SIZE already see
    // the new state. With minimize or maximize set, SetWindowPos also leaves `normal` alone.
    auto restore = [&] {
      if (iconic || zoomed) {
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        target = w->normal;
        moveTo = true;
      }
    };
    // The normal rectangle is saved only from the normal state, so minimizing a maximized window
    // keeps the rectangle from before it was maximized.
    auto minimize = [&] {
      if (!iconic) {
        if (!zoomed) w->normal = w->rect;
        w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
        // Minimized windows are parked off screen at (-32000, -32000) with a size of 160x31.
        target = RECT{-32000, -32000, -32000 + 160, -32000 + 31};
        moveTo = true;
      }
    };
    switch (cmd) {
      case SW_HIDE:
        show = false;
        break;
      case SW_SHOWNORMAL:
      case SW_RESTORE:
      case SW_SHOWDEFAULT:
        restore();
        activate = true;
        break;
      case SW_SHOWNOACTIVATE:
        restore();
        break;
      case SW_SHOWMINIMIZED:
        minimize();
        activate = true;
        break;
      case SW_MINIMIZE:
      case SW_SHOWMINNOACTIVE:
      case SW_FORCEMINIMIZE:
        minimize();
        break;
      case SW_SHOWMAXIMIZED:
        if (!zoomed) {
          if (!iconic) w->normal = w->rect;
          w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
          // Maximizing fills the whole virtual screen, for example 0,0,1024,768, with no room kept
          // for decoration.
          target = RECT{0, 0, g_screenWidth.load(), g_screenHeight.load()};
          moveTo = true;
        }
        activate = true;
        break;
      case SW_SHOW:
        activate = true;
        break;
      case SW_SHOWNA:
        break;
      // Unknown commands fail before any state has changed.
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  }
  // Hiding a window that is already hidden sends nothing and returns FALSE.
  if (!show && !wasVisible) return FALSE;
  // WM_SHOWWINDOW goes out only when visibility actually changes, and before the position change.
  if (show != wasVisible) SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
  flags |= show ? SWP_SHOWWINDOW : SWP_HIDEWINDOW;
  if (!activate) flags |= SWP_NOACTIVATE;
  if (!moveTo) flags |= SWP_NOMOVE | SWP_NOSIZE;
  if (moveTo) flags |= SWP_FRAMECHANGED;
  // Without moveTo, SWP_NOMOVE|SWP_NOSIZE make the zero target values irrelevant.
  SetWindowPos(hwnd, nullptr, target.left, target.top, target.right - target.left, target.bottom - target.top, flags);
  if (!show) ClearForegroundIf(hwnd);
  return wasVisible ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // A local window counts as visible only when its whole parent chain is visible. A remote
    // window reports just its own WS_VISIBLE bit.
    if (auto w = FindLocked(hwnd)) return VisibleChainLocked(*w) ? TRUE : FALSE;
  }
  rv::session::WindowRecord r;
  return RemoteRecord(hwnd, &r) && (r.style & WS_VISIBLE) ? TRUE : FALSE;
}

// Both go through GetWindowLong, so they also work on remote windows through their session
// records.
BOOL IsIconic(HWND hwnd) { return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_MAXIMIZE) ? TRUE : FALSE; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  bool wasDisabled;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    // Returns the previous disabled state. When nothing changes, no WM_ENABLE is sent and nothing
    // is republished; Publish ignores children anyway.
    wasDisabled = w->style & WS_DISABLED;
    if (enable)
      w->style &= ~WS_DISABLED;
    else
      w->style |= WS_DISABLED;
  }
  // Example: a disabled window with enable FALSE gives true == true, so the call returns TRUE at
  // once.
  if (wasDisabled == !enable) return wasDisabled ? TRUE : FALSE;
  SendMessage(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  Publish(hwnd);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  return IsWindow(hwnd) && !(static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_DISABLED) ? TRUE : FALSE;
}

BOOL OpenIcon(HWND hwnd) {
  ShowWindow(hwnd, SW_SHOWNORMAL);
  return IsWindow(hwnd);
}

BOOL CloseWindow(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // "Closing" here minimizes with activation and does not destroy the window.
  ShowWindow(hwnd, SW_SHOWMINIMIZED);
  return TRUE;
}

// With the session connected, the desktop-wide foreground counts, but only while that window still
// exists. Otherwise the value last set by Activate is returned.
HWND GetForegroundWindow() {
  if (rv::session::Connected()) {
    std::uint64_t f = rv::session::Foreground();
    return f && IsWindow(ToHwnd(f)) ? ToHwnd(f) : nullptr;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  return S().localForeground;
}

BOOL SetForegroundWindow(HWND hwnd) {
  bool local;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    local = FindLocked(hwnd) != nullptr;
  }
  if (local) {
    Activate(hwnd, true);
    return TRUE;
  }
  rv::session::WindowRecord r;
  if (!RemoteRecord(hwnd, &r)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The owner is told so that its thread's active window follows; the desktop's foreground
  // changes at once even when that thread is busy.
  rv::session::SetForeground(FromHwnd(hwnd));
  // The owner process gets a notify message, so this call does not wait for it.
  SendNotifyMessage(hwnd, kOpSetForeground, 0, 0);
  return TRUE;
}

BOOL BringWindowToTop(HWND hwnd) {
  // Without SWP_NOACTIVATE, SetWindowPos activates a visible top-level window and raises a hidden
  // one.
  return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

HWND GetActiveWindow() {
  // Reads the calling thread's queue, creating it on first use. Other threads' active windows are
  // not seen.
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  return q->active;
}

HWND SetActiveWindow(HWND hwnd) {
  // The previous active window is read before Activate runs, which also makes the window the
  // foreground.
  HWND old = GetActiveWindow();
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  Activate(hwnd, true);
  return old;
}

HWND GetFocus() {
  auto q = CurrentQueue();
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  return q->focus;
}

// Only windows of the calling thread can take focus, and a null handle clears it. WM_KILLFOCUS
// goes to the old window before WM_SETFOCUS goes to the new one, both after the lock is released
// and only when the focus changed.
HWND SetFocus(HWND hwnd) {
  auto q = CurrentQueue();
  HWND old;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    old = q->focus;
    if (hwnd) {
      auto w = FindLocked(hwnd);
      if (!w || w->tid != q->tid) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
    }
    q->focus = hwnd;
  }
  if (old != hwnd) {
    if (old && IsWindow(old)) SendMessage(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (hwnd) SendMessage(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  }
  return old;
}

// ---- geometry ---------------------------------------------------------------------------------------

BOOL GetWindowRect(HWND hwnd, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (auto w = FindLocked(hwnd)) {
      *rect = ScreenRectLocked(*w);
      return TRUE;
    }
  }
  rv::session::WindowRecord r;
  if (RemoteRecord(hwnd, &r)) {
    *rect = r.rect;
    return TRUE;
  }
  SetLastError(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

BOOL GetClientRect(HWND hwnd, LPRECT rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Client size is the window size minus the insets, never below zero. Example: a 100x30 window
  // with WS_BORDER has a 98x28 client area. Only local windows are supported.
  RECT in = Insets(*w);
  rect->left = rect->top = 0;
  rect->right = std::max<LONG>(0, (w->rect.right - w->rect.left) - in.left - in.right);
  rect->bottom = std::max<LONG>(0, (w->rect.bottom - w->rect.top) - in.top - in.bottom);
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL) {
  // The repaint argument is ignored because nothing is painted.
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// For local windows, WM_WINDOWPOSCHANGING may edit the request. The rectangle, visibility and z
// changes are applied under the lock, the window is published, and WM_WINDOWPOSCHANGED follows.
// Activation or raising comes last.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  std::shared_ptr<Window> w;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    w = FindLocked(hwnd);
  }
  if (!w) {
    if (IsRemote(hwnd)) {
      // Packed for the owner process: position in lParam, size and flags in wParam.
      std::uint64_t wp = (static_cast<std::uint64_t>(static_cast<std::uint16_t>(cx)) << 48) |
                         (static_cast<std::uint64_t>(static_cast<std::uint16_t>(cy)) << 32) | flags;
      // Example: cx 300, cy 200 give wParam (300 << 48) | (200 << 32) | flags. x = -5 puts
      // 0xFFFFFFFB in the high half of lParam and y in the low half. Bits 16 and 17 of wParam mark
      // TOPMOST and NOTOPMOST.
      std::int64_t lp = (static_cast<std::int64_t>(static_cast<std::uint32_t>(x)) << 32) | static_cast<std::uint32_t>(y);
      if (!(flags & SWP_NOZORDER)) {
        if (insertAfter == HWND_TOPMOST) wp |= 1ull << 16;
        if (insertAfter == HWND_NOTOPMOST) wp |= 1ull << 17;
      }
      return SendMessage(hwnd, kOpSetWindowPos, static_cast<WPARAM>(wp), static_cast<LPARAM>(lp)) ? TRUE : FALSE;
    }
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WINDOWPOS wp{hwnd, insertAfter, x, y, cx, cy, flags};
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // NOMOVE and NOSIZE fill in the current values, so the WM_WINDOWPOSCHANGING handler sees a
    // complete rectangle.
    if (flags & SWP_NOMOVE) {
      wp.x = w->rect.left;
      wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
      wp.cx = w->rect.right - w->rect.left;
      wp.cy = w->rect.bottom - w->rect.top;
    }
  }
  if (!(flags & SWP_NOSENDCHANGING)) SendMessage(hwnd, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
  // Flags are read back from the structure, so the handler can add or remove SWP bits.
  flags = wp.flags;
  bool top, visibleNow;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // A handler that destroyed the window makes the call fail without touching the stale object.
    if (w->destroyed) return FALSE;
    if (!(flags & SWP_NOMOVE) || !(flags & SWP_NOSIZE)) {
      int nx = (flags & SWP_NOMOVE) ? w->rect.left : wp.x;
      int ny = (flags & SWP_NOMOVE) ? w->rect.top : wp.y;
      int ncx = (flags & SWP_NOSIZE) ? w->rect.right - w->rect.left : std::max(0, wp.cx);
      int ncy = (flags & SWP_NOSIZE) ? w->rect.bottom - w->rect.top : std::max(0, wp.cy);
      w->rect = RECT{nx, ny, nx + ncx, ny + ncy};
      // `normal` follows moves only in the normal state; minimized and maximized windows keep the
      // rectangle to restore.
      if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normal = w->rect;
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    if (!(flags & SWP_NOZORDER)) {
      if (wp.hwndInsertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
      if (wp.hwndInsertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
      // HWND_BOTTOM gets a negative z below every raised window. HWND_TOP and window handles
      // change no z value here; Activate raises below.
      if (wp.hwndInsertAfter == HWND_BOTTOM) w->z = -(++S().localZ);
    }
    top = IsTopLevel(*w);
    visibleNow = w->style & WS_VISIBLE;
  }
  // Published before WM_WINDOWPOSCHANGED, which DefWindowProc turns into WM_MOVE and WM_SIZE.
  if (top) Publish(hwnd);
  SendMessage(hwnd, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&wp));
  // A visible top-level window becomes the foreground unless NOACTIVATE or HIDEWINDOW is set.
  // Otherwise a z-order change, except to the bottom, only raises it. Children are never activated
  // here.
  if (top && visibleNow && !(flags & SWP_NOACTIVATE) && !(flags & SWP_HIDEWINDOW))
    Activate(hwnd, true);
  else if (top && !(flags & SWP_NOZORDER) && wp.hwndInsertAfter != HWND_BOTTOM)
    Activate(hwnd, false);
  return TRUE;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
  if (!wp) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  wp->length = sizeof(WINDOWPLACEMENT);
  wp->flags = 0;
  // showCmd follows the style bits. The normal rectangle comes from `normal` only while the window
  // is minimized or maximized, since in the normal state `rect` is current.
  wp->showCmd = (w->style & WS_MINIMIZE) ? SW_SHOWMINIMIZED : (w->style & WS_MAXIMIZE) ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL;
  wp->ptMinPosition = w->minPos;
  wp->ptMaxPosition = w->maxPos;
  wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normal : w->rect;
  return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
  if (!wp || wp->length != sizeof(WINDOWPLACEMENT)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  bool normalState;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto w = FindLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    w->normal = wp->rcNormalPosition;
    // The minimized position is taken only with WPF_SETMINPOSITION; the maximized position is
    // always stored.
    if (wp->flags & WPF_SETMINPOSITION) w->minPos = wp->ptMinPosition;
    w->maxPos = wp->ptMaxPosition;
    normalState = !(w->style & (WS_MINIMIZE | WS_MAXIMIZE));
  }
  const RECT& r = wp->rcNormalPosition;
  // Only a window in the normal state moves at once. A minimized or maximized one picks up
  // `normal` when ShowWindow restores it.
  if (normalState)
    SetWindowPos(hwnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
  // A failing ShowWindow, for example an unknown showCmd, still leaves this function returning
  // TRUE.
  ShowWindow(hwnd, static_cast<int>(wp->showCmd));
  return TRUE;
}

BOOL ClientToScreen(HWND hwnd, LPPOINT p) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w || !p) return FALSE;
  // Both directions use the client origin, which includes the insets of the window and of all its
  // ancestors.
  POINT o = ClientOriginLocked(*w);
  p->x += o.x;
  p->y += o.y;
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, LPPOINT p) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w || !p) return FALSE;
  POINT o = ClientOriginLocked(*w);
  p->x -= o.x;
  p->y -= o.y;
  return TRUE;
}

int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  POINT a{0, 0}, b{0, 0};
  // A null or desktop handle stands for screen coordinates with origin (0,0); any other unknown
  // handle returns 0.
  if (from && from != GetDesktopWindow()) {
    auto w = FindLocked(from);
    if (!w) return 0;
    a = ClientOriginLocked(*w);
  }
  if (to && to != GetDesktopWindow()) {
    auto w = FindLocked(to);
    if (!w) return 0;
    b = ClientOriginLocked(*w);
  }
  LONG dx = a.x - b.x, dy = a.y - b.y;
  for (UINT i = 0; i < count; ++i) {
    points[i].x += dx;
    points[i].y += dy;
  }
  SetLastError(ERROR_SUCCESS);
  // The offset is packed as low and high words. Example: from a client origin at (114,78) to the
  // desktop gives dx 114 and dy 78, so the result is MAKELONG(114, 78).
  return static_cast<int>(MAKELONG(static_cast<WORD>(dx), static_cast<WORD>(dy)));
}

int GetSystemMetrics(int index) {
  LoadScreenSize();
  switch (index) {
    case SM_CXSCREEN:
    case SM_CXVIRTUALSCREEN:
    case SM_CXFULLSCREEN:
      return g_screenWidth;
    case SM_CYSCREEN:
    case SM_CYVIRTUALSCREEN:
      return g_screenHeight;
    case SM_CYFULLSCREEN:
      // Full-screen height leaves out one caption row: 768 - 19 = 749.
      return g_screenHeight - kCaption;
    case SM_XVIRTUALSCREEN:
    case SM_YVIRTUALSCREEN:
      return 0;
    case SM_CMONITORS:
      return 1;
    case SM_CXVSCROLL:
    case SM_CYHSCROLL:
      return 16;
    case SM_CYCAPTION:
      return kCaption;
    case SM_CYMENU:
      return kMenu;
    case SM_CXBORDER:
    case SM_CYBORDER:
      return kBorder;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
      return kDialogFrame;
    case SM_CXFRAME:
    case SM_CYFRAME:
      return kSizingFrame;
    case SM_CXICON:
    case SM_CYICON:
    case SM_CXCURSOR:
    case SM_CYCURSOR:
      return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
      return 16;
  }
  // Metrics not listed here are reported as 0.
  return 0;
}

// Nothing is painted, so these only report whether the handle is valid; InvalidateRect also
// accepts a null handle.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL) { return hwnd == nullptr || IsWindow(hwnd); }
BOOL UpdateWindow(HWND hwnd) { return IsWindow(hwnd); }

namespace rv::window {
// Loads the environment value first, so its once-only read cannot later overwrite this size.
// Non-positive sizes are ignored, and existing windows keep their rectangles.
void SetScreenSize(int width, int height) {
  LoadScreenSize();
  if (width > 0 && height > 0) {
    g_screenWidth = width;
    g_screenHeight = height;
  }
}
}  // namespace rv::window

// ---- enumeration and search -------------------------------------------------------------------------

namespace {

// Class name and title are copied, so callbacks can run after the lock is released.
struct Listed {
  HWND hwnd;
  std::string className;
  std::string title;
};

// Top-level windows of the desktop (or the message-only ones), in z-order.
std::vector<Listed> TopLevelWindows(bool messageOnly) {
  std::vector<Listed> out;
  // With the session connected, windows of every process on the desktop are listed in the
  // session's order. Otherwise only this process's windows are listed.
  if (rv::session::Connected()) {
    for (auto& r : rv::session::Windows())
      if (r.messageOnly == messageOnly) out.push_back({ToHwnd(r.hwnd), r.className, r.title});
    return out;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  if (messageOnly) {
    // Message-only windows are listed in the hash table's order, not in z-order.
    for (auto& [k, w] : S().windows)
      if (w->messageOnly) out.push_back({w->hwnd, w->cls ? w->cls->name : "", w->text});
    return out;
  }
  for (auto& w : LocalTopLevelLocked()) out.push_back({w->hwnd, w->cls ? w->cls->name : "", w->text});
  return out;
}

// Null criteria match anything. An atom class name is resolved through this process's class table,
// so an atom unknown here matches nothing. Titles must match completely, compared without case.
bool Matches(const Listed& l, LPCSTR className, LPCSTR title) {
  if (className) {
    if (IS_INTRESOURCE(className)) {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      auto c = FindClassLocked(className);
      if (!c || !EqualNoCase(c->name, l.className.c_str())) return false;
    } else if (!EqualNoCase(l.className, className)) {
      return false;
    }
  }
  if (title && !EqualNoCase(l.title, title)) return false;
  return true;
}

}  // namespace

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (!proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The list is a snapshot taken before any callback runs. A callback returning FALSE stops the
  // walk and makes the result FALSE.
  for (auto& l : TopLevelWindows(false))
    if (!proc(l.hwnd, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> all;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // Depth-first: each child is followed by all its descendants before its next sibling. The
    // parent itself is not listed, and an unknown parent gives an empty walk that returns TRUE.
    std::function<void(HWND)> walk = [&](HWND h) {
      auto w = FindLocked(h);
      if (!w) return;
      for (HWND c : w->children) {
        all.push_back(c);
        walk(c);
      }
    };
    walk(parent);
  }
  for (HWND h : all)
    if (!proc(h, lParam)) return FALSE;
  return TRUE;
}

BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM lParam) {
  std::vector<HWND> list;
  {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    // Only top-level, non-message-only windows of this process are considered, in z-order.
    for (auto& w : LocalTopLevelLocked())
      if (w->tid == threadId) list.push_back(w->hwnd);
  }
  for (HWND h : list)
    if (!proc(h, lParam)) return FALSE;
  return TRUE;
}

HWND FindWindowEx(HWND parent, HWND childAfter, LPCSTR className, LPCSTR title) {
  std::vector<Listed> candidates;
  // Null, the desktop handle and HWND_MESSAGE search top-level or message-only windows. Any other
  // parent must be a local window whose direct children are searched.
  if (!parent || parent == GetDesktopWindow() || parent == HWND_MESSAGE) {
    candidates = TopLevelWindows(parent == HWND_MESSAGE);
  } else {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    auto p = FindLocked(parent);
    if (!p) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    for (HWND c : p->children)
      if (auto cw = FindLocked(c)) candidates.push_back({c, cw->cls ? cw->cls->name : "", cw->text});
  }
  // Matching starts after `childAfter`. If that window is not among the candidates, nothing
  // matches.
  bool started = childAfter == nullptr;
  for (auto& l : candidates) {
    if (!started) {
      started = l.hwnd == childAfter;
      continue;
    }
    if (Matches(l, className, title)) return l.hwnd;
  }
  // No match reports ERROR_FILE_NOT_FOUND.
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

HWND FindWindow(LPCSTR className, LPCSTR title) { return FindWindowEx(nullptr, nullptr, className, title); }
