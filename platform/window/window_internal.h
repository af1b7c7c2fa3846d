// What the window, message and timer parts of this layer share. Internal to the runtime.
//
// Locking: every window, class and queue below is guarded by the kernel lock
// (rv::kernel::Mutex()), so message waits can use rv::kernel::WaitUntil and follow the process
// clock. No window procedure, session call or other outside code runs with that lock held.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/kernel_object.h"
#include "platform/session/session.h"
#include "platform/window/window.h"

namespace rv::window::detail {

struct WindowClass {
  std::string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::string menuName;
  int windows = 0;  // live windows of the class
};

struct Window {
  HWND hwnd = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  DWORD tid = 0;
  HWND parent = nullptr;  // children only
  HWND owner = nullptr;   // owned top-level windows
  bool messageOnly = false;
  std::vector<HWND> children;  // creation order
  DWORD style = 0;
  DWORD exStyle = 0;
  std::string text;
  RECT rect{};    // parent-client coordinates (screen for top-level windows)
  RECT normal{};  // the restored rectangle while minimised or maximised
  POINT minPos{-1, -1};
  POINT maxPos{-1, -1};
  LONG_PTR id = 0;  // GWL_ID (a child's control id)
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  std::vector<BYTE> extra;
  std::map<std::string, HANDLE> props;
  HICON iconBig = nullptr;
  HICON iconSmall = nullptr;
  // Layered-window attributes, valid while `layered` is set.
  bool layered = false;
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 255;
  DWORD layeredFlags = 0;
  bool destroying = false;
  bool destroyed = false;
  std::int64_t z = 0;  // activation order of top-level windows in this process
};

// A message sent to a window of another thread (or arriving from another process), waiting in
// the receiver's queue until the receiving thread takes it.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  DWORD senderTid = 0;   // 0 for messages from another process
  bool noReply = false;  // SendNotifyMessage: nobody waits
  bool done = false;     // under the kernel lock; set once, by the receiver or when it is gone
  bool delivered = true; // false when the receiver was gone
  LRESULT result = 0;
  // How the data travels: the receiver sees pointers into `data` / `textOut`, never the
  // sender's memory, so a sender that stopped waiting leaves nothing dangling.
  enum class Pack { None, CopyData, Text, GetText } pack = Pack::None;
  // Data marshalled from another process, valid while the message is handled.
  std::string data;
  COPYDATASTRUCT copyData{};
  std::string textOut;  // WM_GETTEXT answer for a remote sender
  // Called once, without the kernel lock, after the message was handled or dropped.
  std::function<void(SentMessage&)> onDone;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  std::uint64_t due = 0;  // rv::clock::NowMs() of the next expiry
  TIMERPROC proc = nullptr;
};

struct Queue {
  DWORD tid = 0;
  bool alive = true;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<MSG> posted;
  std::uint64_t postCount = 0;  // grows with every post, so waiters notice new ones
  bool quit = false;
  int quitCode = 0;
  std::vector<Timer> timers;
  std::uint64_t timerGeneration = 0;  // changes whenever a timer is set or killed
  UINT_PTR nextThreadTimerId = 0x7FFF;
  HWND active = nullptr;
  HWND focus = nullptr;
  std::vector<std::shared_ptr<SentMessage>> handling;  // sent messages being handled (nested)
  DWORD lastMessageTime = 0;
};

// ---- state (all under the kernel lock) ----
std::shared_ptr<Window> FindLocked(HWND hwnd);
bool IsChildLocked(HWND parent, HWND hwnd);
std::shared_ptr<Queue> QueueOfLocked(DWORD tid);
// The calling thread's queue, created on first use.
std::shared_ptr<Queue> CurrentQueue();
bool HasInputLocked(const Queue& q, DWORD wakeMask);
std::uint64_t NextTimerDueLocked(const Queue& q);
// Local top-level windows (not message-only), most recently activated first.
std::vector<std::shared_ptr<Window>> LocalTopLevelLocked();

// ---- messages ----
// Calls the window's procedure on the calling thread (no lock held).
LRESULT CallProc(const std::shared_ptr<Window>& w, UINT msg, WPARAM wParam, LPARAM lParam);
// Handles one sent message taken from the calling thread's queue.
void HandleSent(const std::shared_ptr<SentMessage>& sm);
// Marks a sent message answered (once) and tells whoever waits for it.
void Complete(const std::shared_ptr<SentMessage>& sm, LRESULT result);
// Waits until `sm` is answered, handling messages sent to the calling thread meanwhile unless
// `block`. False when `timeoutMs` passed first.
bool WaitReply(const std::shared_ptr<SentMessage>& sm, DWORD timeoutMs, bool block);
// Copies what a sender passes by pointer into `sm` (false: the data is unusable).
bool PackOut(SentMessage& sm, UINT msg, WPARAM wParam, LPARAM lParam);
// Gives a WM_GETTEXT answer back to the sender's buffer.
void UnpackReply(const SentMessage& sm, UINT msg, WPARAM wParam, LPARAM lParam);
// Operations on windows of this process asked by another process (message ids above 0xFFFF).
LRESULT HandleOperation(HWND hwnd, UINT op, WPARAM wParam, LPARAM lParam, SentMessage& sm);
void DropTimersOfLocked(Queue& q, HWND hwnd);
// Finds and consumes (when `remove`) a due timer matching the filter; fills `out`.
bool TakeTimerLocked(Queue& q, HWND filter, bool remove, MSG* out);
bool IsTimerProcValidLocked(const Queue& q, HWND hwnd, UINT_PTR id, TIMERPROC proc);

// ---- session glue ----
bool IsRemote(HWND hwnd);
DWORD RemoteOwner(HWND hwnd);
// The state of a window of this process as other processes see it.
bool RecordLocked(HWND hwnd, rv::session::WindowRecord* record);
// Services other processes call through Call frames (message boxes ...), answered on the
// session's I/O thread.
using Service = std::function<void(const rv::session::Frame& frame, rv::session::ReplyFn reply)>;
void SetService(std::uint32_t id, Service service);
// Publishes (or withdraws) a local top-level window's state in the session.
void Publish(HWND hwnd);
void Retract(HWND hwnd);
// A remote window's record, fresh from its process; false when it does not exist.
bool QueryRemote(HWND hwnd, rv::session::WindowRecord* out);
// A send to a window of another process, with the waiting rules of a cross-thread send. `ok`
// is false (last error set) when the window or its process is gone or the time ran out.
LRESULT SendRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool block, bool* ok);
bool PostRemote(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void InstallReceiver();

// Internal operation ids (above the 16-bit message space, so no program message collides).
constexpr UINT kOpShowWindow = 0x10001;
constexpr UINT kOpSetForeground = 0x10002;
constexpr UINT kOpGetDlgItem = 0x10003;
constexpr UINT kOpSetWindowPos = 0x10004;
constexpr UINT kOpEnableWindow = 0x10005;
// Automation acting as a person on the owner thread: a scroll bar moved (wParam = the SB_ code,
// lParam = the position), a menu-bar command chosen (wParam = the id).
constexpr UINT kOpScroll = 0x10006;
constexpr UINT kOpChooseCommand = 0x10007;

// Messages below WM_USER whose parameters are pointers the receiver must not see raw when the
// message crosses a process, and which may never be posted.
bool CarriesPointer(UINT msg);

HWND ToHwnd(std::uint64_t v);
std::uint64_t FromHwnd(HWND h);

}  // namespace rv::window::detail
