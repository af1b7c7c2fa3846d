// The cable's far end across processes: the socket this process offers, and the plug another
// process connects with. The wire format is described in cable_link.h.
//
// Buffering: the peer streams in real time with a small lead, and the capture thread takes
// what is due each period, so a short queue sits between them. It is bounded on both sides
// (a peer that sends faster than anyone records, or a peer that stops reading, costs old
// samples, never memory or a blocked thread).
#include "platform/audio/cable_link.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>

#include "platform/audio/devices.h"
#include "platform/audio/internal.h"
#include "platform/core/core.h"
#include "platform/session/session.h"

namespace rv::audio {

namespace {

constexpr char kHello[] = "CABLE 1\n";
constexpr char kBusy[] = "BUSY\n";
constexpr char kSocketName[] = "cable.sock";
constexpr char kLockName[] = "cable.lock";
constexpr std::size_t kRate = 8000;
constexpr std::size_t kInboxMax = kRate * 300 / 1000;  // from the peer, not yet captured
constexpr std::size_t kOutboxMax = kRate;              // played, not yet sent to the peer
constexpr std::size_t kHeardMax = kRate * 10;          // kept for the plug's owner
constexpr DWORD kPlugPeriodMs = 10;
constexpr DWORD kPlugLeadMs = 40;  // sent ahead, so the capture side never waits mid-tone
constexpr DWORD kRetryOwnMs = 250;
constexpr std::size_t kGapFill = kRate * 80 / 1000;  // silence missing this long is filled in

// A Unix socket path for `name` in the folder; long folders go through the folder's descriptor,
// since socket addresses hold little more than 100 characters.
std::string SocketPath(const std::string& folder, int dirFd, const char* name) {
  std::string direct = folder + "/" + name;
  if (direct.size() < 100) return direct;
  return "/proc/self/fd/" + std::to_string(dirFd) + "/" + name;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

void AppendLe(std::vector<char>& bytes, const std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const auto u = static_cast<std::uint16_t>(samples[i]);
    bytes.push_back(static_cast<char>(u & 0xFF));
    bytes.push_back(static_cast<char>(u >> 8));
  }
}

// Turns received bytes into samples, carrying an odd byte over to the next read.
class SampleReader {
 public:
  void Feed(const char* bytes, std::size_t n, std::vector<std::int16_t>& out) {
    out.clear();
    std::size_t i = 0;
    if (carry_ && n > 0) {
      out.push_back(Make(low_, bytes[0]));
      carry_ = false;
      i = 1;
    }
    for (; i + 1 < n; i += 2) out.push_back(Make(bytes[i], bytes[i + 1]));
    if (i < n) {
      carry_ = true;
      low_ = bytes[i];
    }
  }

 private:
  static std::int16_t Make(char lo, char hi) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint8_t>(lo) |
                                                                (static_cast<std::uint8_t>(hi) << 8)));
  }
  bool carry_ = false;
  char low_ = 0;
};

template <class T>
void TrimFront(std::deque<T>& q, std::size_t max) {
  if (q.size() > max) q.erase(q.begin(), q.begin() + static_cast<std::ptrdiff_t>(q.size() - max));
}

// Sends as much of `bytes` as the socket takes now. False when the peer is gone.
bool Flush(int fd, std::vector<char>& bytes) {
  std::size_t sent = 0;
  bool alive = true;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (n > 0) {
      sent += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    alive = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    break;
  }
  bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(sent));
  return alive;
}

// Reads what is there now into `out` (as samples). False when the peer closed or failed.
bool Drain(int fd, SampleReader& reader, std::vector<std::int16_t>& out) {
  out.clear();
  char buf[4096];
  std::vector<std::int16_t> part;
  for (;;) {
    const ssize_t n = ::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (n > 0) {
      reader.Feed(buf, static_cast<std::size_t>(n), part);
      out.insert(out.end(), part.begin(), part.end());
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
}

// ---- the offering side ------------------------------------------------------------------------

// The link thread's wake-up event. Shared with the peer's end, since the output thread may still
// hold that end (and signal) for a moment after the link has let it go.
class WakeFd {
 public:
  WakeFd() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}
  ~WakeFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  WakeFd(const WakeFd&) = delete;
  WakeFd& operator=(const WakeFd&) = delete;
  int fd() const { return fd_; }
  void Signal() const {
    const std::uint64_t one = 1;
    if (fd_ < 0) return;
    [[maybe_unused]] const ssize_t r = ::write(fd_, &one, sizeof one);
  }
  void Clear() const {
    std::uint64_t v;
    if (fd_ < 0) return;
    [[maybe_unused]] const ssize_t r = ::read(fd_, &v, sizeof v);
  }

 private:
  const int fd_;
};

// The peer as the cable sees it: what it sent waits for the capture thread; what is played
// waits for the link thread to pass it on.
class LinkedEnd final : public PhoneEnd {
 public:
  explicit LinkedEnd(std::shared_ptr<const WakeFd> wake) : wake_(std::move(wake)) {}

  void Send(std::int16_t* out, std::size_t count) override {
    std::lock_guard lock(mutex_);
    const std::size_t n = std::min(count, inbox_.size());
    std::copy_n(inbox_.begin(), n, out);
    inbox_.erase(inbox_.begin(), inbox_.begin() + static_cast<std::ptrdiff_t>(n));
    std::fill(out + n, out + count, std::int16_t{0});
  }

  void Hear(const std::int16_t* samples, std::size_t count) override {
    {
      std::lock_guard lock(mutex_);
      outbox_.insert(outbox_.end(), samples, samples + count);
      TrimFront(outbox_, kOutboxMax);
    }
    wake_->Signal();
  }

  void Arrived(const std::vector<std::int16_t>& samples) {
    std::lock_guard lock(mutex_);
    inbox_.insert(inbox_.end(), samples.begin(), samples.end());
    TrimFront(inbox_, kInboxMax);
  }

  void TakeOutgoing(std::vector<char>& bytes) {
    std::lock_guard lock(mutex_);
    std::vector<std::int16_t> s(outbox_.begin(), outbox_.end());
    outbox_.clear();
    AppendLe(bytes, s.data(), s.size());
  }

 private:
  const std::shared_ptr<const WakeFd> wake_;
  std::mutex mutex_;
  std::deque<std::int16_t> inbox_;
  std::deque<std::int16_t> outbox_;
};

class Link {
 public:
  void Start() {
    if (wake_->fd() < 0) return;
    thread_ = std::thread([this] { Run(); });
  }

  void Stop() {
    quit_.store(true);
    wake_->Signal();
    if (thread_.joinable()) thread_.join();
  }

  bool Offered() const { return offered_.load(); }
  bool Plugged() const { return plugged_.load(); }

 private:
  void Run() {
    const std::string folder = rv::session::Folder();
    if (folder.empty()) return;
    dirFd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
    if (dirFd_ < 0) return;
    path_ = SocketPath(folder, dirFd_, kSocketName);
    while (!quit_.load()) {
      if (listen_ < 0 && !TryOwn()) {
        pollfd p{wake_->fd(), POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(kRetryOwnMs));
        wake_->Clear();
        continue;
      }
      Serve();
    }
    Unplug();
    if (listen_ >= 0) {
      ::close(listen_);
      ::unlinkat(dirFd_, kSocketName, 0);  // still ours: we hold the lock
    }
    offered_.store(false);
    if (lock_ >= 0) ::close(lock_);
    ::close(dirFd_);
  }

  // Takes the session's cable when no other process holds it.
  bool TryOwn() {
    const int fd = ::openat(dirFd_, kLockName, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd);
      return false;
    }
    // A socket file left by a holder that died is ours to replace.
    ::unlinkat(dirFd_, kSocketName, 0);
    const int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    if (s < 0 || !FillAddress(path_, addr) ||
        ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(s, 4) != 0) {
      if (s >= 0) ::close(s);
      ::close(fd);
      return false;
    }
    ::fchmodat(dirFd_, kSocketName, 0600, 0);
    lock_ = fd;
    listen_ = s;
    offered_.store(true);
    return true;
  }

  void Serve() {
    pollfd p[3] = {{wake_->fd(), POLLIN, 0}, {listen_, POLLIN, 0}, {conn_, POLLIN, 0}};
    if (conn_ >= 0 && !outBytes_.empty()) p[2].events |= POLLOUT;
    const nfds_t n = conn_ >= 0 ? 3 : 2;
    if (::poll(p, n, 1000) < 0) return;
    if (p[0].revents) wake_->Clear();
    if (p[1].revents & POLLIN) Accept();
    if (conn_ < 0) return;
    if (p[2].revents & (POLLIN | POLLHUP | POLLERR)) {
      std::vector<std::int16_t> got;
      const bool alive = Drain(conn_, reader_, got);
      if (!got.empty()) end_->Arrived(got);
      if (!alive) {
        Unplug();
        return;
      }
    }
    end_->TakeOutgoing(outBytes_);
    if (outBytes_.size() > kOutboxMax * 2) {
      // The peer stopped reading: keep only the newest second.
      const std::size_t drop = (outBytes_.size() - kOutboxMax * 2) & ~std::size_t{1};
      outBytes_.erase(outBytes_.begin(), outBytes_.begin() + static_cast<std::ptrdiff_t>(drop));
    }
    if (!Flush(conn_, outBytes_)) Unplug();
  }

  void Accept() {
    const int fd = ::accept4(listen_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
      ::close(fd);
      return;
    }
    if (conn_ >= 0 && PeerHungUp()) {
      // The old peer closed its end before this one knocked, but its hang-up is still
      // waiting in this poll round: take what it sent and let the newcomer in.
      std::vector<std::int16_t> got;
      Drain(conn_, reader_, got);
      if (!got.empty()) end_->Arrived(got);
      Unplug();
    }
    if (conn_ >= 0) {
      ::send(fd, kBusy, sizeof kBusy - 1, MSG_DONTWAIT | MSG_NOSIGNAL);
      ::close(fd);
      return;
    }
    if (::send(fd, kHello, sizeof kHello - 1, MSG_DONTWAIT | MSG_NOSIGNAL) != sizeof kHello - 1) {
      ::close(fd);
      return;
    }
    conn_ = fd;
    reader_ = SampleReader{};
    outBytes_.clear();
    end_ = std::make_shared<LinkedEnd>(wake_);
    Cable::Instance()->AttachPhone(end_);
    plugged_.store(true);
  }

  bool PeerHungUp() const {
    pollfd p{conn_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
  }

  void Unplug() {
    if (conn_ < 0) return;
    Cable::Instance()->DetachPhone(end_.get());
    end_.reset();
    ::close(conn_);
    conn_ = -1;
    outBytes_.clear();
    plugged_.store(false);
  }

  std::atomic<bool> quit_{false};
  std::atomic<bool> offered_{false};
  std::atomic<bool> plugged_{false};
  const std::shared_ptr<const WakeFd> wake_ = std::make_shared<const WakeFd>();
  std::thread thread_;
  // Link thread only:
  int dirFd_ = -1;
  int lock_ = -1;
  int listen_ = -1;
  int conn_ = -1;
  std::string path_;
  SampleReader reader_;
  std::vector<char> outBytes_;
  std::shared_ptr<LinkedEnd> end_;
};

std::mutex g_linkMutex;
Link* g_link = nullptr;  // under g_linkMutex; lives until exit

void StopLinkAtExit() {
  std::lock_guard lock(g_linkMutex);
  if (g_link) g_link->Stop();
}

}  // namespace

void OfferCableEnd() {
  std::lock_guard lock(g_linkMutex);
  if (g_link) return;
  static Link link;  // stopped by the exit handler before statics go
  g_link = &link;
  link.Start();
  std::atexit(StopLinkAtExit);
}

bool CableEndOffered() {
  std::lock_guard lock(g_linkMutex);
  return g_link && g_link->Offered();
}

bool CableEndPlugged() {
  std::lock_guard lock(g_linkMutex);
  return g_link && g_link->Plugged();
}

// ---- the plug -----------------------------------------------------------------------------------

class CablePlug::Impl {
 public:
  explicit Impl(int fd) : fd_(fd) { worker_.Start([this] { Run(); }); }
  ~Impl() {
    worker_.Stop();
    ::close(fd_);
  }

  void Queue(const std::vector<std::int16_t>& samples) {
    std::lock_guard lock(mutex_);
    toSend_.insert(toSend_.end(), samples.begin(), samples.end());
  }
  std::size_t Pending() const {
    std::lock_guard lock(mutex_);
    return toSend_.size();
  }
  std::vector<std::int16_t> TakeHeard() {
    std::lock_guard lock(mutex_);
    std::vector<std::int16_t> out(heard_.begin(), heard_.end());
    heard_.clear();
    return out;
  }
  bool Connected() const { return connected_.load(); }

 private:
  void Run() {
    std::vector<char> out;
    std::vector<std::int16_t> chunk(kPlugLeadMs * kRate / 1000, 0);
    AppendLe(out, chunk.data(), chunk.size());
    Elapsed elapsed;
    std::uint64_t next = rv::clock::NowMs();
    std::vector<std::int16_t> got;
    // The cable's side sends only while something plays; the time between is silence, filled
    // in here once it is clearly overdue, so the heard stream keeps pace with the clock.
    std::uint64_t due = 0, heardCount = 0;
    do {
      const std::size_t n = elapsed.Take() * kRate / 1000;
      due += n;
      chunk.assign(n, 0);
      {
        std::lock_guard lock(mutex_);
        const std::size_t take = std::min(n, toSend_.size());
        std::copy_n(toSend_.begin(), take, chunk.begin());
        toSend_.erase(toSend_.begin(), toSend_.begin() + static_cast<std::ptrdiff_t>(take));
      }
      AppendLe(out, chunk.data(), chunk.size());
      if (out.size() > kOutboxMax * 2) out.erase(out.begin(), out.end() - kOutboxMax * 2);
      const bool sent = Flush(fd_, out);
      const bool read = Drain(fd_, reader_, got);
      heardCount += got.size();
      if (due > heardCount + kGapFill) {
        got.resize(got.size() + (due - heardCount - kGapFill / 2), 0);
        heardCount = due - kGapFill / 2;
      }
      if (!got.empty()) {
        std::lock_guard lock(mutex_);
        heard_.insert(heard_.end(), got.begin(), got.end());
        TrimFront(heard_, kHeardMax);
      }
      if (!sent || !read) {
        connected_.store(false);
        return;
      }
    } while (worker_.Pace(next, kPlugPeriodMs));
  }

  const int fd_;
  mutable std::mutex mutex_;
  std::deque<std::int16_t> toSend_;
  std::deque<std::int16_t> heard_;
  std::atomic<bool> connected_{true};
  SampleReader reader_;  // worker thread only
  Worker worker_;        // last: the thread starts after everything it uses exists
};

CablePlug::CablePlug(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
CablePlug::~CablePlug() = default;
void CablePlug::Queue(const std::vector<std::int16_t>& samples) { impl_->Queue(samples); }
std::size_t CablePlug::Pending() const { return impl_->Pending(); }
std::vector<std::int16_t> CablePlug::TakeHeard() { return impl_->TakeHeard(); }
bool CablePlug::Connected() const { return impl_->Connected(); }

namespace {

// Reads the greeting line, waiting at most `ms`.
std::string ReadGreeting(int fd, int ms) {
  std::string line;
  while (line.size() < 16 && (line.empty() || line.back() != '\n')) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, ms) <= 0) break;
    char c;
    const ssize_t n = ::recv(fd, &c, 1, 0);
    if (n <= 0) break;
    line.push_back(c);
  }
  return line;
}

}  // namespace

std::unique_ptr<CablePlug> CablePlug::Connect(DWORD timeoutMs, std::string* why) {
  std::string reason;
  const std::string folder = rv::session::Folder();
  if (folder.empty()) {
    if (why) *why = "this process has no session";
    return nullptr;
  }
  const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (dirFd < 0) {
    if (why) *why = "cannot open the session folder " + folder;
    return nullptr;
  }
  sockaddr_un addr{};
  FillAddress(SocketPath(folder, dirFd, kSocketName), addr);
  const std::uint64_t deadline = rv::clock::NowMs() + timeoutMs;
  int fd = -1;
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    if (fd >= 0) ::close(fd);
    fd = -1;
    if (rv::clock::NowMs() >= deadline) break;
    Sleep(100);
  }
  ::close(dirFd);
  if (fd < 0) {
    if (why) *why = "no process offers the cable in " + folder;
    return nullptr;
  }
  const std::string greeting = ReadGreeting(fd, 2000);
  if (greeting != kHello) {
    ::close(fd);
    if (why) *why = greeting == kBusy ? "the cable is in use: another peer is plugged in"
                                      : "the cable did not answer";
    return nullptr;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  return std::unique_ptr<CablePlug>(new CablePlug(std::make_unique<Impl>(fd)));
}

}  // namespace rv::audio
