// Named mutexes across the processes of a session.
//
// Two lock files per name in mutex/ (the name hex-encoded, as names may hold any character):
//   <hex>.ref  every process with a handle open holds a shared lock on it: the mutex exists
//              while any such lock is held, and vanishes with the last process, dead or alive
//   <hex>.own  the process one of whose threads owns the mutex holds an exclusive lock and
//              writes its pid into it; the pid is wiped on release, so a pid found there by the
//              next owner means its previous owner died holding it: WAIT_ABANDONED
// Creating and opening are serialised by an exclusive lock on mutex/.guard, so two processes
// never both believe they created the same mutex. Inside one process, all handles to a name
// share one object, whose thread ownership follows the core's mutex rules.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>

#include "platform/core/sync_objects.h"
#include "platform/session/session_internal.h"

namespace rv::session::detail {
namespace {

std::atomic<int> g_contended{0};

// While a wait on a mutex held by another process is in progress nothing in this process
// would notice its release, so waiters are woken to look again every few milliseconds.
void StartPoller() {
  static std::once_flag once;
  std::call_once(once, [] {
    std::thread([] {
      for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (g_contended.exchange(0)) rv::kernel::SignalChanged();
      }
    }).detach();
  });
}

class SessionMutex final : public rv::kernel::MutexObject {
 public:
  SessionMutex(int refFd, int ownFd) : MutexObject(0), refFd_(refFd), ownFd_(ownFd) {}
  ~SessionMutex() override {
    close(ownFd_);  // releases the process's ownership if it still had it
    close(refFd_);
  }

  bool IsSignaled(DWORD tid) const override {
    if (!MutexObject::IsSignaled(tid)) return false;
    if (processHolds_) return true;
    if (flock(ownFd_, LOCK_EX | LOCK_NB) != 0) {
      ++g_contended;
      return false;
    }
    processHolds_ = true;
    char buf[16] = {};
    ssize_t n = pread(ownFd_, buf, sizeof buf - 1, 0);
    abandonedByProcess_ = n > 0 && std::atoi(buf) != 0;
    return true;
  }

  DWORD Acquire(DWORD tid) override {
    const bool first = owner() == 0;
    DWORD r = MutexObject::Acquire(tid);
    if (first) {
      std::string pid = std::to_string(getpid());
      if (ftruncate(ownFd_, 0) == 0 && pwrite(ownFd_, pid.data(), pid.size(), 0) < 0) {
      }
      if (abandonedByProcess_) {
        abandonedByProcess_ = false;
        r = WAIT_ABANDONED;
      }
    }
    return r;
  }

  bool Release(DWORD tid) override {
    if (!MutexObject::Release(tid)) return false;
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (owner() == 0 && processHolds_) {
      if (ftruncate(ownFd_, 0) != 0) {
      }
      flock(ownFd_, LOCK_UN);
      processHolds_ = false;
    }
    return true;
  }

  void Abandon(DWORD tid) override {
    MutexObject::Abandon(tid);
    // The pid stays in the file: the next owner in another process sees the abandonment too.
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (owner() == 0 && processHolds_) {
      flock(ownFd_, LOCK_UN);
      processHolds_ = false;
    }
  }

  // Taken at creation by a creator that asked for ownership.
  bool TakeInitially(DWORD tid) {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    if (!IsSignaled(tid)) return false;
    Acquire(tid);
    return true;
  }

 private:
  const int refFd_;
  const int ownFd_;
  mutable bool processHolds_ = false;        // under Mutex()
  mutable bool abandonedByProcess_ = false;  // under Mutex()
};

std::string Hex(const char* name) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) {
    out += digits[*p >> 4];
    out += digits[*p & 15];
  }
  return out;
}

class Provider final : public rv::kernel::NamedObjectProvider {
 public:
  HANDLE CreateMutex(BOOL initialOwner, const char* name) override { return Make(name, true, initialOwner != FALSE); }
  HANDLE OpenMutex(const char* name) override { return Make(name, false, false); }

 private:
  HANDLE Make(const char* name, bool create, bool initialOwner) {
    if (!name || std::strlen(name) > MAX_PATH) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    Joined* s = Session();
    if (!s) return Local(name, create, initialOwner);
    std::lock_guard<std::mutex> local(lock_);
    if (auto it = objects_.find(name); it != objects_.end()) {
      if (auto existing = it->second.lock()) {
        HANDLE h = rv::kernel::Insert(existing);
        SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
      }
    }
    const std::string base = "mutex/" + Hex(name);
    int guard = openat(s->dirFd, "mutex/.guard", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (guard < 0 || flock(guard, LOCK_EX) != 0) {
      if (guard >= 0) close(guard);
      SetLastError(ERROR_ACCESS_DENIED);
      return nullptr;
    }
    int ref = openat(s->dirFd, (base + ".ref").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int own = openat(s->dirFd, (base + ".own").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool exists = false;
    bool ok = ref >= 0 && own >= 0;
    if (ok) {
      exists = flock(ref, LOCK_EX | LOCK_NB) != 0;  // someone holds a shared lock: it exists
      ok = flock(ref, LOCK_SH) == 0;
      if (ok && !exists && create) {
        // A fresh mutex: whatever an earlier generation of it left in the owner file is gone.
        if (ftruncate(own, 0) != 0) {
        }
      }
    }
    close(guard);
    if (!ok || (!exists && !create)) {
      if (ref >= 0) close(ref);
      if (own >= 0) close(own);
      SetLastError(ok ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
      return nullptr;
    }
    auto m = std::make_shared<SessionMutex>(ref, own);
    objects_[name] = m;
    HANDLE h = rv::kernel::Insert(m);
    if (create && !exists && initialOwner && m->TakeInitially(GetCurrentThreadId()))
      rv::kernel::TrackOwnership(m);
    StartPoller();
    SetLastError(exists && create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
  }

  // Without a session, names stay in this process (the core's own rules).
  HANDLE Local(const char* name, bool create, bool initialOwner) {
    std::lock_guard<std::mutex> local(lock_);
    if (auto it = objects_.find(name); it != objects_.end()) {
      if (auto existing = it->second.lock()) {
        HANDLE h = rv::kernel::Insert(existing);
        SetLastError(create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
        return h;
      }
    }
    if (!create) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
    auto m = std::make_shared<rv::kernel::MutexObject>(initialOwner ? GetCurrentThreadId() : 0);
    objects_[name] = m;
    HANDLE h = rv::kernel::Insert(m);
    if (initialOwner) rv::kernel::TrackOwnership(m);
    SetLastError(ERROR_SUCCESS);
    return h;
  }

  std::mutex lock_;
  std::map<std::string, std::weak_ptr<rv::kernel::MutexObject>> objects_;
};

}  // namespace

void InstallMutexProvider() {
  static Provider* provider = new Provider;
  rv::kernel::SetNamedObjectProvider(provider);
}

// Every program that links the session gets session-wide names from its first instruction on.
namespace {
struct InstallAtStart {
  InstallAtStart() { InstallMutexProvider(); }
} g_installAtStart;
}  // namespace

}  // namespace rv::session::detail
