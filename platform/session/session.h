// The session: what the processes of one desktop share.
//
// A session is a folder readable and writable by its owner only. RINGVALE_SESSION names it
// ("none" runs every process on its own, as unit tests do); without it the folder is
// $XDG_RUNTIME_DIR/ringvale, or /tmp/ringvale-<uid> when there is no runtime directory.
//
// Inside it:
//   session.db        SQLite: registered message names, handle blocks, the top-level windows of
//                     every process, the notification area, open message boxes
//   procs/<pid>.lock  held locked (flock) by a live process; a lock that can be taken belongs
//                     to a process that died, whose entries are then removed
//   procs/<pid>.sock  the process's Unix stream socket; peers connect to it to send and post
//                     messages; a peer of another user is refused (SO_PEERCRED)
//   mutex/<name>      named mutexes: a shared lock while a process holds a handle, an exclusive
//                     one while a thread of it owns the mutex; both vanish with the process
//
// Every process joins on first use (a window created, a message registered, a named mutex)
// and has one I/O thread that turns incoming frames into calls of the installed Receiver.
// The session knows nothing of window procedures; platform/window gives frames their meaning.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::session {

// ---- joining ------------------------------------------------------------------------------------
// Joins the session on first call; false when this process runs without one (RINGVALE_SESSION
// "none", or the folder cannot be used safely: the reason is written to stderr once).
bool Connected();
// The session folder, empty when not connected.
std::string Folder();
// Chooses the folder before the first use (tests); "" means no session.
void UseFolder(const std::string& path);

// ---- shared numbers -----------------------------------------------------------------------------
// A fresh block of window handles for this process: handles (block << 16) | 2n. 0 when not
// connected.
std::uint64_t AllocateBlock();
// The process that owns a block, 0 when unknown.
DWORD BlockOwner(std::uint64_t block);
// 0xC000..0xFFFF for a name (compared without case), the same in every process; 0 on failure.
UINT RegisterName(const std::string& name);
// The next value of the session's activation counter (z-order of top-level windows).
std::int64_t NextZ();

// ---- published top-level windows ----------------------------------------------------------------
struct WindowRecord {
  std::uint64_t hwnd = 0;
  DWORD pid = 0;
  DWORD tid = 0;
  std::string className;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  bool messageOnly = false;
  std::uint64_t parent = 0;  // children only (records answered by a process, never published)
  LONG_PTR id = 0;
  RECT rect{};
  std::int64_t z = 0;
};
void Publish(const WindowRecord& record);
void Retract(std::uint64_t hwnd);
// Windows of live processes: topmost first, then the most recently activated.
std::vector<WindowRecord> Windows();
// Moves a window to the top of the z-order; SetForeground does that too.
void Raise(std::uint64_t hwnd);
void SetForeground(std::uint64_t hwnd);
std::uint64_t Foreground();

// ---- frames between processes ------------------------------------------------------------------
enum class FrameKind : std::uint32_t {
  Send = 1,   // a message sent to a window; answered by a Reply
  Post = 2,   // a message posted to a window
  PostThread = 3,
  Query = 4,  // the state of a window; answered by a Reply carrying an encoded WindowRecord
  Reply = 5,
  Call = 6,   // a named service of the receiving process (message boxes ...); answered by a Reply
};

struct Frame {
  FrameKind kind = FrameKind::Send;
  std::uint64_t seq = 0;
  std::uint64_t hwnd = 0;
  std::uint32_t msg = 0;
  std::uint64_t wParam = 0;
  std::int64_t lParam = 0;
  std::uint32_t fromPid = 0;
  std::uint32_t fromTid = 0;
  std::uint32_t status = 0;  // Reply: 1 when the receiver handled it
  std::int64_t result = 0;   // Reply: the LRESULT
  std::string data;          // marshalled data (WM_COPYDATA bytes, texts, records)
};

using ReplyFn = std::function<void(Frame reply)>;

// Gets every frame addressed to this process, on the I/O thread; must not block. Send, Query
// and Call frames are answered by calling `reply` exactly once, from any thread.
class Receiver {
 public:
  virtual ~Receiver() = default;
  virtual void OnFrame(Frame frame, ReplyFn reply) = 0;
};
void SetReceiver(Receiver* receiver);

// Sends a Send/Query/Call frame to process `pid`. `onReply` runs once: with delivered = true and
// the reply, or with delivered = false as soon as the peer is known to be gone (at once when it
// is already dead). It may run on the I/O thread or on the calling thread.
void Request(DWORD pid, Frame frame, std::function<void(bool delivered, const Frame& reply)> onReply);
// Posts a frame; false when the peer is gone.
bool Post(DWORD pid, Frame frame);
bool ProcessAlive(DWORD pid);

// Encoding of a WindowRecord inside a frame's data.
std::string EncodeRecord(const WindowRecord& record);
bool DecodeRecord(const std::string& data, WindowRecord* record);

// ---- the notification area -----------------------------------------------------------------------
struct TrayIcon {
  std::uint64_t hwnd = 0;
  UINT id = 0;
  DWORD pid = 0;
  UINT callbackMessage = 0;
  std::uint64_t icon = 0;
  std::string tip;
};
// Returns false when the icon (hwnd, id) already exists (add) or does not exist (modify, remove).
bool AddTrayIcon(const TrayIcon& icon);
bool ModifyTrayIcon(const TrayIcon& icon, bool setMessage, bool setIcon, bool setTip);
bool RemoveTrayIcon(std::uint64_t hwnd, UINT id);
std::vector<TrayIcon> TrayIcons();

// ---- open message boxes -------------------------------------------------------------------------
struct MessageBoxRecord {
  std::uint64_t id = 0;
  DWORD pid = 0;
  DWORD tid = 0;
  std::uint64_t owner = 0;
  std::string text;
  std::string caption;
  UINT flags = 0;
};
// Publishes a box; returns its session-wide id (0 when not connected).
std::uint64_t PublishBox(const MessageBoxRecord& box);
void RetractBox(std::uint64_t id);
std::vector<MessageBoxRecord> Boxes();

}  // namespace rv::session
