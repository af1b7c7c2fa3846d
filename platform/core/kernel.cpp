// Handle table, the kernel lock, and the waits every waitable object shares.
#include <condition_variable>
#include <chrono>
#include <unordered_map>
#include <vector>

#include "platform/core/kernel_object.h"
#include "platform/core/sync_objects.h"

namespace rv::kernel {
namespace {

std::condition_variable& Condition() {
  // Never destroyed: threads still running at exit (a process reaper, a device thread) may
  // signal a change while static destructors run.
  static std::condition_variable* cv = new std::condition_variable;
  return *cv;
}

struct HandleTable {
  std::mutex lock;
  std::unordered_map<ULONG_PTR, std::shared_ptr<Object>> objects;
  ULONG_PTR next = 0x100;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives threads still running at exit
  return *table;
}

}  // namespace

std::mutex& Mutex() {
  static std::mutex m;
  return m;
}

void SignalChanged() { Condition().notify_all(); }

HANDLE Insert(std::shared_ptr<Object> object) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.lock);
  // Handle values are multiples of 4, as on Windows, and never reused while open.
  ULONG_PTR value;
  do {
    t.next += 4;
    if (t.next >= 0x7FFFFFF0) t.next = 0x100;
    value = t.next;
  } while (t.objects.count(value));
  ++object->handleCount_;
  t.objects.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<Object> Get(HANDLE h) {
  HandleTable& t = Table();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(h));
  return it == t.objects.end() ? nullptr : it->second;
}

bool Remove(HANDLE h) {
  std::shared_ptr<Object> object;
  std::size_t remaining = 0;
  {
    HandleTable& t = Table();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.objects.find(reinterpret_cast<ULONG_PTR>(h));
    if (it == t.objects.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return false;
    }
    object = std::move(it->second);
    t.objects.erase(it);
    remaining = --object->handleCount_;
  }
  object->OnHandleClosed(remaining);
  return true;
}

bool WaitUntil(std::unique_lock<std::mutex>& lock, DWORD ms, const std::function<bool()>& ready) {
  if (ready()) return true;
  if (ms == 0) return false;
  std::condition_variable& cv = Condition();
  if (ms == INFINITE) {
    while (!ready()) cv.wait(lock);
    return true;
  }
  const std::uint64_t deadline = rv::clock::NowMs() + ms;
  for (;;) {
    if (ready()) return true;
    const std::uint64_t now = rv::clock::NowMs();
    if (now >= deadline) return false;
    if (rv::clock::IsVirtual()) {
      // Virtual time moves only under this lock, and every move wakes us.
      cv.wait(lock);
    } else {
      cv.wait_for(lock, std::chrono::milliseconds(deadline - now));
    }
  }
}

}  // namespace rv::kernel

namespace {

DWORD WaitOn(const std::vector<std::shared_ptr<rv::kernel::Object>>& objects, bool waitAll, DWORD ms) {
  const DWORD tid = GetCurrentThreadId();
  std::unique_lock<std::mutex> lock(rv::kernel::Mutex());
  DWORD result = WAIT_TIMEOUT;
  auto satisfied = [&] {
    if (waitAll) {
      for (auto& o : objects)
        if (!o->IsSignaled(tid)) return false;
      bool abandoned = false;
      for (auto& o : objects) abandoned |= o->Acquire(tid) == WAIT_ABANDONED;
      result = abandoned ? WAIT_ABANDONED_0 : WAIT_OBJECT_0;
      return true;
    }
    for (std::size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->IsSignaled(tid)) {
        result = objects[i]->Acquire(tid) + static_cast<DWORD>(i);
        return true;
      }
    }
    return false;
  };
  if (!rv::kernel::WaitUntil(lock, ms, satisfied)) return WAIT_TIMEOUT;
  lock.unlock();
  for (auto& o : objects)
    if (auto m = std::dynamic_pointer_cast<rv::kernel::MutexObject>(o)) rv::kernel::TrackOwnership(m);
  // Consuming a signal (an auto-reset event, a mutex) may let other waiters on the same set go.
  rv::kernel::SignalChanged();
  return result;
}

}  // namespace

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || handles == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<rv::kernel::Object>> objects;
  objects.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    auto o = rv::kernel::Get(handles[i]);
    if (!o) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    if (waitAll) {
      for (auto& seen : objects)
        if (seen == o) {  // the same object twice cannot be waited for with waitAll
          SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
    }
    objects.push_back(std::move(o));
  }
  return WaitOn(objects, waitAll != FALSE, ms);
}

DWORD WaitForSingleObjectEx(HANDLE h, DWORD ms, BOOL /*alertable*/) {
  return WaitForMultipleObjects(1, &h, FALSE, ms);
}

DWORD WaitForSingleObject(HANDLE h, DWORD ms) { return WaitForSingleObjectEx(h, ms, FALSE); }

BOOL CloseHandle(HANDLE h) {
  if (h == GetCurrentProcess() || h == GetCurrentThread()) return TRUE;
  return rv::kernel::Remove(h) ? TRUE : FALSE;
}
