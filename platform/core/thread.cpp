// Threads with Windows semantics: created suspended or running, waitable until they end, an
// exit code, and priorities asked of Linux as nice values.
#include <dirent.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <thread>

#include "platform/core/kernel_object.h"

namespace {

// Unwinds a thread that calls ExitThread back to its start routine's frame.
struct ThreadExit {
  DWORD code;
};

class ThreadObject final : public rv::kernel::Object {
 public:
  ThreadObject(LPTHREAD_START_ROUTINE start, LPVOID param, bool suspended)
      : start_(start), param_(param), suspendCount_(suspended ? 1 : 0) {}

  bool IsSignaled(DWORD) const override { return finished_; }

  // Blocks the new thread until it is resumed, or until its last handle goes away before it
  // ever ran: then the routine is never called and the thread ends quietly.
  void Run(const std::shared_ptr<ThreadObject>& self) {
    {
      std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
      tid_ = static_cast<DWORD>(syscall(SYS_gettid));
      rv::kernel::SignalChanged();
      rv::kernel::WaitUntil(lock, INFINITE, [&] { return suspendCount_ == 0 || abandonedBeforeStart_; });
      if (abandonedBeforeStart_) {
        finished_ = true;
        exitCode_ = 0;
        rv::kernel::SignalChanged();
        return;
      }
      started_ = true;
    }
    DWORD code = 0;
    try {
      code = start_(param_);
    } catch (const ThreadExit& e) {
      code = e.code;
    }
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      exitCode_ = code;
      finished_ = true;
    }
    rv::kernel::SignalChanged();
    (void)self;
  }

  DWORD WaitForTid() {
    std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
    // The real clock is used here on purpose: a thread's start must not depend on virtual time.
    while (tid_ == 0) {
      lock.unlock();
      std::this_thread::yield();
      lock.lock();
    }
    return tid_;
  }

  DWORD Resume() {
    DWORD previous;
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      previous = suspendCount_;
      if (suspendCount_ > 0) --suspendCount_;
    }
    rv::kernel::SignalChanged();
    return previous;
  }

  void OnHandleClosed(std::size_t remaining) override {
    if (remaining != 0) return;
    {
      std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
      if (started_ || finished_) return;
      abandonedBeforeStart_ = true;
    }
    rv::kernel::SignalChanged();
  }

  bool ExitCode(DWORD* code) const {
    std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
    *code = finished_ ? exitCode_ : STILL_ACTIVE;
    return true;
  }

  DWORD tid() const { return tid_; }
  int priority = THREAD_PRIORITY_NORMAL;

 private:
  LPTHREAD_START_ROUTINE start_;
  LPVOID param_;
  DWORD suspendCount_;  // the rest under the kernel lock
  DWORD tid_ = 0;
  bool started_ = false;
  bool finished_ = false;
  bool abandonedBeforeStart_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

HANDLE const kCurrentProcess = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1));
HANDLE const kCurrentThread = reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2));

std::atomic<DWORD> g_priorityClass{NORMAL_PRIORITY_CLASS};
std::mutex g_priorityLock;
std::map<DWORD, int>& ThreadPriorities() {  // tid -> THREAD_PRIORITY_*
  static std::map<DWORD, int> m;
  return m;
}

int ClassNice(DWORD cls) {
  switch (cls) {
    case IDLE_PRIORITY_CLASS: return 10;
    case BELOW_NORMAL_PRIORITY_CLASS: return 5;
    case ABOVE_NORMAL_PRIORITY_CLASS: return -5;
    case HIGH_PRIORITY_CLASS: return -10;
    case REALTIME_PRIORITY_CLASS: return -15;
    default: return 0;
  }
}

int ThreadNiceOffset(int priority) {
  switch (priority) {
    case THREAD_PRIORITY_IDLE: return 19;
    case THREAD_PRIORITY_LOWEST: return 4;
    case THREAD_PRIORITY_BELOW_NORMAL: return 2;
    case THREAD_PRIORITY_ABOVE_NORMAL: return -2;
    case THREAD_PRIORITY_HIGHEST: return -4;
    case THREAD_PRIORITY_TIME_CRITICAL: return -20;
    default: return 0;
  }
}

// Linux refuses higher priorities to ordinary users; that is not an error for the program.
void ApplyNice(DWORD tid, int priority) {
  int nice = std::clamp(ClassNice(g_priorityClass) + ThreadNiceOffset(priority), -20, 19);
  (void)setpriority(PRIO_PROCESS, static_cast<id_t>(tid), nice);
}

bool IsValidThreadPriority(int p) {
  switch (p) {
    case THREAD_PRIORITY_IDLE: case THREAD_PRIORITY_LOWEST: case THREAD_PRIORITY_BELOW_NORMAL:
    case THREAD_PRIORITY_NORMAL: case THREAD_PRIORITY_ABOVE_NORMAL: case THREAD_PRIORITY_HIGHEST:
    case THREAD_PRIORITY_TIME_CRITICAL:
      return true;
    default:
      return false;
  }
}

bool IsValidClass(DWORD c) {
  switch (c) {
    case NORMAL_PRIORITY_CLASS: case IDLE_PRIORITY_CLASS: case HIGH_PRIORITY_CLASS:
    case REALTIME_PRIORITY_CLASS: case BELOW_NORMAL_PRIORITY_CLASS: case ABOVE_NORMAL_PRIORITY_CLASS:
      return true;
    default:
      return false;
  }
}

// Resolves a thread handle (or the pseudo-handle) to its Linux thread id.
DWORD TidOf(HANDLE h) {
  if (h == kCurrentThread) return GetCurrentThreadId();
  auto t = rv::kernel::GetAs<ThreadObject>(h);
  return t ? t->tid() : 0;
}

}  // namespace

DWORD GetCurrentThreadId() {
  thread_local DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
  return tid;
}

HANDLE GetCurrentThread() { return kCurrentThread; }
HANDLE GetCurrentProcess() { return kCurrentProcess; }

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                    LPVOID param, DWORD flags, LPDWORD threadId) {
  if (!start) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto thread = std::make_shared<ThreadObject>(start, param, (flags & CREATE_SUSPENDED) != 0);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (stackSize >= 65536) pthread_attr_setstacksize(&attr, stackSize);
  // Handed to the new thread, which takes ownership once it runs.
  auto arg = std::make_unique<std::shared_ptr<ThreadObject>>(thread);
  pthread_t pt;
  int rc = pthread_create(
      &pt, &attr,
      [](void* p) -> void* {
        std::unique_ptr<std::shared_ptr<ThreadObject>> self(static_cast<std::shared_ptr<ThreadObject>*>(p));
        (*self)->Run(*self);
        return nullptr;
      },
      arg.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  arg.release();
  HANDLE h = rv::kernel::Insert(thread);
  DWORD tid = thread->WaitForTid();
  if (threadId) *threadId = tid;
  SetLastError(ERROR_SUCCESS);
  return h;
}

DWORD ResumeThread(HANDLE h) {
  auto t = rv::kernel::GetAs<ThreadObject>(h);
  if (!t) {
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
  }
  return t->Resume();
}

BOOL GetExitCodeThread(HANDLE h, LPDWORD code) {
  auto t = rv::kernel::GetAs<ThreadObject>(h);
  if (!t || !code) {
    SetLastError(t ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return t->ExitCode(code) ? TRUE : FALSE;
}

void ExitThread(DWORD code) { throw ThreadExit{code}; }

BOOL SetThreadPriority(HANDLE h, int priority) {
  DWORD tid = TidOf(h);
  if (!tid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!IsValidThreadPriority(priority)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  {
    std::lock_guard<std::mutex> lock(g_priorityLock);
    ThreadPriorities()[tid] = priority;
  }
  ApplyNice(tid, priority);
  return TRUE;
}

int GetThreadPriority(HANDLE h) {
  DWORD tid = TidOf(h);
  if (!tid) {
    SetLastError(ERROR_INVALID_HANDLE);
    return THREAD_PRIORITY_ERROR_RETURN;
  }
  std::lock_guard<std::mutex> lock(g_priorityLock);
  auto it = ThreadPriorities().find(tid);
  return it == ThreadPriorities().end() ? THREAD_PRIORITY_NORMAL : it->second;
}

BOOL SetPriorityClass(HANDLE process, DWORD cls) {
  if (process != kCurrentProcess && process != nullptr) {
    // Other processes' classes are not ours to change from here.
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!IsValidClass(cls)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Without the privilege to raise to real time, Windows grants the high class instead.
  g_priorityClass = cls == REALTIME_PRIORITY_CLASS ? HIGH_PRIORITY_CLASS : cls;
  std::map<DWORD, int> priorities;
  {
    std::lock_guard<std::mutex> lock(g_priorityLock);
    priorities = ThreadPriorities();
  }
  // Linux keeps a nice value per thread: re-apply the class to every thread of the process.
  if (DIR* dir = opendir("/proc/self/task")) {
    while (dirent* e = readdir(dir)) {
      DWORD tid = static_cast<DWORD>(std::strtoul(e->d_name, nullptr, 10));
      if (!tid) continue;
      auto it = priorities.find(tid);
      ApplyNice(tid, it == priorities.end() ? THREAD_PRIORITY_NORMAL : it->second);
    }
    closedir(dir);
  }
  return TRUE;
}

DWORD GetPriorityClass(HANDLE process) {
  if (process != kCurrentProcess && process != nullptr) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  return g_priorityClass;
}
