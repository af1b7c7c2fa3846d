// Frames between the processes of a session.
//
// Each process listens on procs/<pid>.sock. To reach process P it opens one connection to P's
// socket and keeps it: its requests and posts to P go there in order, and P's replies come
// back on it. A connection from another user is refused (SO_PEERCRED). One I/O thread per
// process reads every connection and hands frames to the Receiver; writes are queued per
// connection and flushed by whoever writes first or by the I/O thread, so a peer that is slow
// to read never blocks this process's I/O thread.
//
// Wire format, little-endian, one frame:
//   u32 length of what follows
//   u32 kind, u64 seq, u64 hwnd, u32 msg, u64 wParam, i64 lParam, u32 fromPid, u32 fromTid,
//   u32 status, i64 result, then the data bytes (the rest of the frame)
// A frame longer than the largest message data plus its header closes the connection.
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/session/session_internal.h"

namespace rv::session {
namespace detail {
namespace {

constexpr std::size_t kHeader = 4 + 8 + 8 + 4 + 8 + 8 + 4 + 4 + 4 + 8;
constexpr std::size_t kMaxFrame = kHeader + (16u << 20) + 4096;

using OnReply = std::function<void(bool, const Frame&)>;

struct Conn {
  int fd = -1;
  DWORD peer = 0;
  std::mutex lock;  // out, pending, closed, fd
  std::string out;
  bool closed = false;
  std::unordered_map<std::uint64_t, OnReply> pending;
  std::string in;  // I/O thread only
};

struct Io {
  Joined* s = nullptr;
  int wakeFd = -1;
  std::mutex lock;  // conns, byPid
  std::vector<std::shared_ptr<Conn>> conns;
  std::unordered_map<DWORD, std::shared_ptr<Conn>> byPid;
  std::mutex connectLock;  // one connection attempt at a time keeps one connection per peer
  std::atomic<std::uint64_t> seq{0};
};

Io* g_io = nullptr;
std::atomic<Receiver*> g_receiver{nullptr};

template <class T>
void Put(std::string& out, T v) {
  out.append(reinterpret_cast<const char*>(&v), sizeof v);
}
template <class T>
T Get(const char*& p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  p += sizeof v;
  return v;
}

std::string Encode(const Frame& f) {
  std::string out;
  out.reserve(4 + kHeader + f.data.size());
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(kHeader + f.data.size()));
  Put<std::uint32_t>(out, static_cast<std::uint32_t>(f.kind));
  Put(out, f.seq);
  Put(out, f.hwnd);
  Put(out, f.msg);
  Put(out, f.wParam);
  Put(out, f.lParam);
  Put(out, f.fromPid);
  Put(out, f.fromTid);
  Put(out, f.status);
  Put(out, f.result);
  out += f.data;
  return out;
}

Frame Decode(const char* p, std::size_t n) {
  Frame f;
  f.kind = static_cast<FrameKind>(Get<std::uint32_t>(p));
  f.seq = Get<std::uint64_t>(p);
  f.hwnd = Get<std::uint64_t>(p);
  f.msg = Get<std::uint32_t>(p);
  f.wParam = Get<std::uint64_t>(p);
  f.lParam = Get<std::int64_t>(p);
  f.fromPid = Get<std::uint32_t>(p);
  f.fromTid = Get<std::uint32_t>(p);
  f.status = Get<std::uint32_t>(p);
  f.result = Get<std::int64_t>(p);
  f.data.assign(p, n - kHeader);
  return f;
}

void Wake(Io& io) {
  std::uint64_t one = 1;
  ssize_t r = write(io.wakeFd, &one, sizeof one);
  (void)r;
}

// Writes what can be written now; the caller holds c.lock.
void FlushLocked(Conn& c) {
  while (!c.out.empty() && !c.closed) {
    ssize_t n = send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      c.out.erase(0, static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // EAGAIN: the I/O thread goes on when the socket can take more; errors: it closes
    }
  }
}

bool Enqueue(Io& io, Conn& c, const std::string& bytes, std::uint64_t seq = 0, OnReply onReply = nullptr) {
  bool wake;
  {
    std::lock_guard<std::mutex> lock(c.lock);
    if (c.closed) return false;
    if (onReply) c.pending.emplace(seq, std::move(onReply));
    c.out += bytes;
    FlushLocked(c);
    wake = !c.out.empty();
  }
  if (wake) Wake(io);
  return true;
}

void Close(Io& io, const std::shared_ptr<Conn>& c) {
  std::unordered_map<std::uint64_t, OnReply> pending;
  {
    std::lock_guard<std::mutex> lock(c->lock);
    if (c->closed) return;
    c->closed = true;
    pending.swap(c->pending);
    close(c->fd);
  }
  {
    std::lock_guard<std::mutex> lock(io.lock);
    auto& cs = io.conns;
    cs.erase(std::remove(cs.begin(), cs.end(), c), cs.end());
    auto it = io.byPid.find(c->peer);
    if (it != io.byPid.end() && it->second == c) io.byPid.erase(it);
  }
  // Whoever waits for an answer from a peer that is gone gets "not delivered" now.
  Frame none;
  for (auto& [seq, cb] : pending) cb(false, none);
}

void Dispatch(Io& io, const std::shared_ptr<Conn>& c, Frame f) {
  if (f.kind == FrameKind::Reply) {
    OnReply cb;
    {
      std::lock_guard<std::mutex> lock(c->lock);
      auto it = c->pending.find(f.seq);
      if (it == c->pending.end()) return;
      cb = std::move(it->second);
      c->pending.erase(it);
    }
    cb(true, f);
    return;
  }
  f.fromPid = c->peer;  // the kernel's word, not the peer's
  const std::uint64_t seq = f.seq;
  std::weak_ptr<Conn> weak = c;
  ReplyFn reply = [&io, weak, seq](Frame r) {
    if (auto conn = weak.lock()) {
      r.kind = FrameKind::Reply;
      r.seq = seq;
      Enqueue(io, *conn, Encode(r));
    }
  };
  Receiver* receiver = g_receiver.load();
  if (receiver) {
    receiver->OnFrame(std::move(f), std::move(reply));
  } else if (f.kind != FrameKind::Post && f.kind != FrameKind::PostThread) {
    reply(Frame{});
  }
}

// Reads what arrived; false when the connection is finished (closed, broken, or malformed).
bool ReadFrom(Io& io, const std::shared_ptr<Conn>& c) {
  char buf[65536];
  for (;;) {
    ssize_t n = recv(c->fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      c->in.append(buf, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return false;
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) break;
    return false;
  }
  std::size_t pos = 0;
  while (c->in.size() - pos >= 4) {
    std::uint32_t len;
    std::memcpy(&len, c->in.data() + pos, 4);
    if (len < kHeader || len > kMaxFrame) return false;
    if (c->in.size() - pos - 4 < len) break;
    Frame f = Decode(c->in.data() + pos + 4, len);
    pos += 4 + len;
    Dispatch(io, c, std::move(f));
  }
  c->in.erase(0, pos);
  return true;
}

void Accept(Io& io) {
  for (;;) {
    int fd = accept4(io.s->listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid()) {
      close(fd);  // another user's process has no business in this session
      continue;
    }
    auto c = std::make_shared<Conn>();
    c->fd = fd;
    c->peer = static_cast<DWORD>(cred.pid);
    std::lock_guard<std::mutex> lock(io.lock);
    io.conns.push_back(c);
  }
}

void Loop(Io& io) {
  std::vector<pollfd> fds;
  std::vector<std::shared_ptr<Conn>> order;
  for (;;) {
    fds.clear();
    order.clear();
    fds.push_back({io.wakeFd, POLLIN, 0});
    fds.push_back({io.s->listenFd, POLLIN, 0});
    {
      std::lock_guard<std::mutex> lock(io.lock);
      for (auto& c : io.conns) {
        std::lock_guard<std::mutex> cl(c->lock);
        if (c->closed) continue;
        fds.push_back({c->fd, static_cast<short>(POLLIN | (c->out.empty() ? 0 : POLLOUT)), 0});
        order.push_back(c);
      }
    }
    if (poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[0].revents) {
      std::uint64_t v;
      ssize_t r = read(io.wakeFd, &v, sizeof v);
      (void)r;
    }
    if (fds[1].revents & POLLIN) Accept(io);
    for (std::size_t i = 0; i < order.size(); ++i) {
      auto& c = order[i];
      short ev = fds[i + 2].revents;
      if (!ev) continue;
      bool keep = true;
      if (ev & (POLLIN | POLLHUP | POLLERR)) keep = ReadFrom(io, c);
      if (keep && (ev & POLLOUT)) {
        std::lock_guard<std::mutex> lock(c->lock);
        FlushLocked(*c);
      }
      if (!keep) Close(io, c);
    }
  }
}

std::shared_ptr<Conn> Connect(DWORD pid) {
  Io* io = g_io;
  if (!io) return nullptr;
  {
    std::lock_guard<std::mutex> lock(io->lock);
    auto it = io->byPid.find(pid);
    if (it != io->byPid.end()) return it->second;
  }
  std::lock_guard<std::mutex> connecting(io->connectLock);
  {
    std::lock_guard<std::mutex> lock(io->lock);
    auto it = io->byPid.find(pid);
    if (it != io->byPid.end()) return it->second;
  }
  if (!AliveIn(*io->s, pid)) return nullptr;
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = SocketPath(*io->s, "procs/" + std::to_string(pid) + ".sock");
  std::memcpy(addr.sun_path, path.c_str(), std::min(path.size() + 1, sizeof addr.sun_path - 1));
  ucred cred{};
  socklen_t len = sizeof cred;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != getuid() ||
      static_cast<DWORD>(cred.pid) != pid) {
    close(fd);
    return nullptr;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  auto c = std::make_shared<Conn>();
  c->fd = fd;
  c->peer = pid;
  {
    std::lock_guard<std::mutex> lock(io->lock);
    io->conns.push_back(c);
    io->byPid[pid] = c;
  }
  Wake(*io);
  return c;
}

}  // namespace

void StartIo(Joined& s) {
  auto* io = new Io;  // lives as long as the process, like its thread
  io->s = &s;
  io->wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  g_io = io;
  std::thread([io] { Loop(*io); }).detach();
}

}  // namespace detail

void SetReceiver(Receiver* receiver) { detail::g_receiver = receiver; }

void Request(DWORD pid, Frame frame, std::function<void(bool delivered, const Frame& reply)> onReply) {
  std::shared_ptr<detail::Conn> c = Connected() ? detail::Connect(pid) : nullptr;
  if (!c) {
    onReply(false, Frame{});
    return;
  }
  frame.seq = ++detail::g_io->seq;
  if (!detail::Enqueue(*detail::g_io, *c, detail::Encode(frame), frame.seq, onReply)) onReply(false, Frame{});
}

bool Post(DWORD pid, Frame frame) {
  std::shared_ptr<detail::Conn> c = Connected() ? detail::Connect(pid) : nullptr;
  return c && detail::Enqueue(*detail::g_io, *c, detail::Encode(frame));
}

}  // namespace rv::session
