// Process objects: starting a Linux program, the reaper that turns a process's end into a
// signalled handle and an exit code, and the calls that work on process handles.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>

#include "platform/process/internal.h"

extern char** environ;

namespace rv::process::detail {
namespace {

// Called through syscall(): the C library's declarations are not usable from C++ everywhere.
int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }
int PidfdKill(int pidfd) { return static_cast<int>(::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0)); }

void CloseFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// The exit code a child reported through its exit channel, if it did.
std::optional<DWORD> ReadExitRecord(int fd, pid_t pid) {
  if (fd < 0) return std::nullopt;
  std::optional<DWORD> code;
  ExitRecord rec;
  // Records are written whole (one write smaller than PIPE_BUF). A grandchild that inherited
  // the channel may have written too; only the child's own record counts.
  for (;;) {
    const ssize_t n = ::read(fd, &rec, sizeof rec);
    if (n != static_cast<ssize_t>(sizeof rec)) break;
    if (rec.pid == pid) code = rec.code;
  }
  return code;
}

// One thread watches the pidfds of every process we hold, reaps our children as they end
// (so no zombie is left, even when nobody waits on the handle), and signals their handles.
class Reaper {
 public:
  void Add(std::shared_ptr<ProcessState> state) {
    std::lock_guard<std::mutex> lock(mutex_);
    watched_.push_back(std::move(state));
    if (!started_) {
      wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
      std::thread([this] { Run(); }).detach();
      started_ = true;
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
  }

 private:
  void Run() {
    std::vector<std::shared_ptr<ProcessState>> states;
    std::vector<pollfd> fds;
    for (;;) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        states = watched_;
      }
      fds.assign(1, pollfd{wake_, POLLIN, 0});
      for (auto& s : states) fds.push_back(pollfd{s->pidfd, POLLIN, 0});
      if (::poll(fds.data(), fds.size(), -1) < 0) continue;  // EINTR
      if (fds[0].revents) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
      }
      for (std::size_t i = 0; i < states.size(); ++i) {
        if (fds[i + 1].revents == 0) continue;
        Finish(*states[i]);
        std::lock_guard<std::mutex> lock(mutex_);
        std::erase(watched_, states[i]);
      }
      states.clear();  // let ended processes go as soon as their handles close
    }
  }

  static void Finish(ProcessState& s) {
    int status = 0;
    bool haveStatus = false;
    if (s.child) {
      // The pidfd says the child has ended, so this does not block. It fails only when the
      // program set SIGCHLD to be ignored and the kernel reaped the child itself.
      pid_t r;
      do r = ::waitpid(s.pid, &status, 0);
      while (r < 0 && errno == EINTR);
      haveStatus = r == s.pid;
    }
    const std::optional<DWORD> reported = ReadExitRecord(s.exitFd, s.pid);

    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    DWORD code = 0;
    if (haveStatus && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL && s.terminated) {
      code = s.terminateCode;
    } else if (reported) {
      code = *reported;
    } else if (haveStatus && WIFEXITED(status)) {
      code = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (haveStatus && WIFSIGNALED(status)) {
      code = 128 + static_cast<DWORD>(WTERMSIG(status));
    } else if (s.terminated) {
      code = s.terminateCode;  // not our child: the code we asked for is the one we know
    }
    s.exitCode = code;
    s.ended = true;
    CloseFd(s.pidfd);
    CloseFd(s.exitFd);
    rv::kernel::SignalChanged();
  }

  std::mutex mutex_;
  std::vector<std::shared_ptr<ProcessState>> watched_;
  int wake_ = -1;
  bool started_ = false;
};

Reaper& TheReaper() {
  static Reaper* reaper = new Reaper;  // its thread runs until the process ends
  return *reaper;
}

// Processes we started, by id, while any handle or the reaper holds them: OpenProcess on such
// an id shares the object, and so the exit code.
std::mutex g_childrenMutex;
std::map<pid_t, std::weak_ptr<ProcessState>> g_children;

void RememberChild(const std::shared_ptr<ProcessState>& state) {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  std::erase_if(g_children, [](const auto& entry) { return entry.second.expired(); });
  g_children[state->pid] = state;
}

std::shared_ptr<ProcessState> FindChild(pid_t pid) {
  std::lock_guard<std::mutex> lock(g_childrenMutex);
  auto it = g_children.find(pid);
  return it == g_children.end() ? nullptr : it->second.lock();
}

std::shared_ptr<ProcessState> SelfState() {
  static std::shared_ptr<ProcessState> self = std::make_shared<ProcessState>(::getpid(), -1, false, -1);
  return self;
}

// The process behind a handle, GetCurrentProcess() included; sets ERROR_INVALID_HANDLE.
std::shared_ptr<ProcessState> StateOf(HANDLE h, DWORD* access) {
  if (h == GetCurrentProcess()) {
    *access = PROCESS_ALL_ACCESS;
    return SelfState();
  }
  auto handle = rv::kernel::GetAs<ProcessHandle>(h);
  if (!handle) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  *access = handle->access();
  return handle->state();
}

}  // namespace

ProcessState::~ProcessState() {
  CloseFd(pidfd);
  CloseFd(exitFd);
  if (idleFd >= 0) ::close(idleFd);
}

DWORD ErrorFromErrno(int err) {
  switch (err) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
    case ELOOP: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case ETXTBSY:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOEXEC: return ERROR_BAD_EXE_FORMAT;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case E2BIG: return ERROR_INVALID_PARAMETER;
    case EMFILE:
    case ENFILE: return 4;  // ERROR_TOO_MANY_OPEN_FILES
    default: return ERROR_NOT_ENOUGH_MEMORY;
  }
}

HANDLE NewProcessHandle(std::shared_ptr<ProcessState> state, DWORD access) {
  return rv::kernel::Insert(std::make_shared<ProcessHandle>(std::move(state), access));
}

DWORD Spawn(const std::string& program, const std::vector<std::string>& argv, std::vector<std::string> env,
            const std::optional<std::string>& directory, std::shared_ptr<ProcessState>* state) {
  int channel[2];
  if (::pipe2(channel, O_CLOEXEC | O_NONBLOCK) != 0) return ErrorFromErrno(errno);
  int idle[2];
  if (::pipe2(idle, O_CLOEXEC | O_NONBLOCK) != 0) {
    const int err = errno;
    ::close(channel[0]);
    ::close(channel[1]);
    return ErrorFromErrno(err);
  }
  // dup2 onto itself would keep close-on-exec, and one channel must not land on the other's
  // number before it is moved: take both write ends above the numbers the child gets.
  for (int* end : {&channel[1], &idle[1]}) {
    if (*end > kChildIdleFd) continue;
    const int moved = ::fcntl(*end, F_DUPFD_CLOEXEC, kChildIdleFd + 1);
    ::close(*end);
    *end = moved;
  }
  auto inodeOf = [](int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return std::to_string(static_cast<unsigned long long>(st.st_ino));
  };
  env.push_back(std::string(kExitChannelVar) + "=" + std::to_string(kChildExitFd) + ":" + inodeOf(channel[1]));
  env.push_back(std::string(kIdleChannelVar) + "=" + std::to_string(kChildIdleFd) + ":" + inodeOf(idle[1]));

  std::vector<char*> argvPtrs;
  for (const auto& a : argv) argvPtrs.push_back(const_cast<char*>(a.c_str()));
  argvPtrs.push_back(nullptr);
  std::vector<char*> envPtrs;
  for (const auto& e : env) envPtrs.push_back(const_cast<char*>(e.c_str()));
  envPtrs.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, channel[1], kChildExitFd);
  posix_spawn_file_actions_adddup2(&actions, idle[1], kChildIdleFd);
  // The child gets standard input, output and error and its two channels, nothing else of ours.
  posix_spawn_file_actions_addclosefrom_np(&actions, kChildIdleFd + 1);
  if (directory) posix_spawn_file_actions_addchdir_np(&actions, directory->c_str());

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // A fresh program starts with no blocked and no ignored signals, whatever the caller set.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, &attr, argvPtrs.data(), envPtrs.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  ::close(channel[1]);
  ::close(idle[1]);
  if (rc != 0) {
    ::close(channel[0]);
    ::close(idle[0]);
    return ErrorFromErrno(rc);
  }

  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    // Without a pidfd we could not watch it; do not leave it running unwatched.
    const int err = errno;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(channel[0]);
    ::close(idle[0]);
    return ErrorFromErrno(err);
  }
  *state = std::make_shared<ProcessState>(pid, pidfd, true, channel[0], idle[0]);
  RememberChild(*state);
  TheReaper().Add(*state);
  return 0;
}

}  // namespace rv::process::detail

using rv::process::detail::ProcessState;

BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode) {
  DWORD access = 0;
  auto state = rv::process::detail::StateOf(process, &access);
  if (!state) return FALSE;
  if (!(access & (PROCESS_QUERY_INFORMATION | PROCESS_QUERY_LIMITED_INFORMATION))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (exitCode == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  *exitCode = state->ended ? state->exitCode : STILL_ACTIVE;
  return TRUE;
}

DWORD GetProcessId(HANDLE process) {
  DWORD access = 0;
  auto state = rv::process::detail::StateOf(process, &access);
  return state ? static_cast<DWORD>(state->pid) : 0;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }

HANDLE OpenProcess(DWORD desiredAccess, BOOL /*inheritHandle*/, DWORD processId) {
  using namespace rv::process::detail;
  const pid_t pid = static_cast<pid_t>(processId);
  if (pid <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (pid == ::getpid()) return NewProcessHandle(SelfState(), desiredAccess);
  if (auto state = FindChild(pid)) {
    bool ended;
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      ended = state->ended;
    }
    // Once reaped, Linux may give the id to a new process; that one is meant then.
    if (!ended || ::kill(pid, 0) != 0) return NewProcessHandle(std::move(state), desiredAccess);
  }
  const int pidfd = PidfdOpen(pid);
  if (pidfd < 0) {
    SetLastError(errno == ESRCH || errno == EINVAL ? ERROR_INVALID_PARAMETER : ErrorFromErrno(errno));
    return nullptr;
  }
  auto state = std::make_shared<ProcessState>(pid, pidfd, false, -1);
  TheReaper().Add(state);
  return NewProcessHandle(std::move(state), desiredAccess);
}

BOOL TerminateProcess(HANDLE process, UINT exitCode) {
  using namespace rv::process::detail;
  DWORD access = 0;
  auto state = StateOf(process, &access);
  if (!state) return FALSE;
  if (!(access & PROCESS_TERMINATE)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (state->pid == ::getpid()) EndProcess(exitCode, false);
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  if (state->ended) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (PidfdKill(state->pidfd) != 0) {
    // ESRCH: it has just ended and the reaper is about to say so; the kill is moot but the
    // call did nothing wrong.
    if (errno != ESRCH) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    return TRUE;
  }
  if (!state->terminated) {
    state->terminated = true;
    state->terminateCode = exitCode;
  }
  return TRUE;
}

DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds) {
  DWORD access = 0;
  auto state = rv::process::detail::StateOf(process, &access);
  if (!state) return WAIT_FAILED;
  // A process we did not start has no channel to tell us; treat it as ready.
  if (state->idleFd < 0) return 0;
  pollfd p{state->idleFd, POLLIN, 0};
  const DWORD start = GetTickCount();
  for (;;) {
    const DWORD spent = GetTickCount() - start;
    const DWORD left = milliseconds == INFINITE ? INFINITE : milliseconds - std::min(spent, milliseconds);
    // Slices keep a virtual clock's time-outs working as well as the real clock's.
    const int n = ::poll(&p, 1, static_cast<int>(std::min<DWORD>(100, left)));
    if (n > 0) return 0;  // the byte, or the end of the channel: the program waits for input or is gone
    if (left == 0) return WAIT_TIMEOUT;
    if (n < 0 && errno != EINTR) return WAIT_FAILED;
  }
}
