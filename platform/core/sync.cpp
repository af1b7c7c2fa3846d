/*
 * Implements events, mutexes and critical sections on the shared kernel-object model. Set, Release
 * and Abandon change state under the kernel lock, then call SignalChanged so waiters re-check;
 * waits call Acquire under that lock and then TrackOwnership. A thread-local list abandons, at
 * thread exit, the mutexes that thread still holds. Named objects live in a process-local map of
 * weak references, except named mutexes when a session provider is installed.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/core/sync_objects.h"

namespace rv::kernel {
namespace {

// Mutexes owned by the current thread, so that they can be abandoned when it ends.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexObject>> list;
  ~OwnedMutexes() {
    const DWORD tid = GetCurrentThreadId();
    for (auto& w : list)
      if (auto m = w.lock()) m->Abandon(tid);
  }
};
// Its destructor runs as each thread ends; Abandon checks the owner, so entries for mutexes the
// thread no longer holds do nothing.
thread_local OwnedMutexes t_owned;

NamedObjectProvider* g_provider = nullptr;

// Names without a session provider live in this process only.
std::mutex g_namesLock;
// Entries are never erased; an expired one is overwritten by the next create of that name.
std::map<std::string, std::weak_ptr<Object>>& Names() {
  static std::map<std::string, std::weak_ptr<Object>> names;
  return names;
}

}  // namespace

void Event::Set() {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    signaled_ = true;
  }
  SignalChanged();
}

// No SignalChanged here: clearing the signal can satisfy no waiter.
void Event::Reset() {
  std::lock_guard<std::mutex> lock(Mutex());
  signaled_ = false;
}

// `initialOwner` is a thread id, with 0 meaning an unowned mutex.
MutexObject::MutexObject(DWORD initialOwner) {
  if (initialOwner) {
    owner_ = initialOwner;
    count_ = 1;
  }
}

MutexObject::~MutexObject() = default;

// Runs under the kernel lock once a wait is satisfied. A re-entry by the owner only raises the
// count; the next owner after an abandon gets WAIT_ABANDONED once.
DWORD MutexObject::Acquire(DWORD tid) {
  if (owner_ == tid) {
    ++count_;
    return WAIT_OBJECT_0;
  }
  owner_ = tid;
  count_ = 1;
  if (abandoned_) {
    abandoned_ = false;
    return WAIT_ABANDONED;
  }
  return WAIT_OBJECT_0;
}

bool MutexObject::Release(DWORD tid) {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    if (owner_ != tid || count_ == 0) {
      SetLastError(ERROR_NOT_OWNER);
      return false;
    }
    // Ownership ends only when releases match acquisitions: taken twice, the count goes 2, 1, 0
    // and only then is owner_ cleared.
    if (--count_ == 0) owner_ = 0;
  }
  SignalChanged();
  return true;
}

void MutexObject::Abandon(DWORD tid) {
  {
    std::lock_guard<std::mutex> lock(Mutex());
    // Only the owner's own end abandons; any recursion count it held is dropped.
    if (owner_ != tid) return;
    owner_ = 0;
    count_ = 0;
    abandoned_ = true;
  }
  SignalChanged();
}

void SetNamedObjectProvider(NamedObjectProvider* provider) { g_provider = provider; }

// Remembers that the calling thread may own `m`, so it is abandoned if the thread ends holding it.
void TrackOwnership(const std::shared_ptr<MutexObject>& m) {
  // Expired entries are pruned and duplicates skipped, so the list holds only live, distinct
  // mutexes.
  auto& list = t_owned.list;
  list.erase(std::remove_if(list.begin(), list.end(), [](auto& w) { return w.expired(); }), list.end());
  for (auto& w : list)
    if (w.lock() == m) return;
  list.push_back(m);
}

}  // namespace rv::kernel

using rv::kernel::Event;
using rv::kernel::MutexObject;

namespace {

// A live object under the name is shared through a new handle with ERROR_ALREADY_EXISTS and `make`
// is not called; a live object of another type gives NULL with ERROR_INVALID_HANDLE.
template <class T>
HANDLE CreateNamedLocal(const char* name, const std::function<std::shared_ptr<T>()>& make) {
  std::lock_guard<std::mutex> lock(rv::kernel::g_namesLock);
  auto& names = rv::kernel::Names();
  auto it = names.find(name);
  if (it != names.end()) {
    if (auto existing = it->second.lock()) {
      if (!std::dynamic_pointer_cast<T>(existing)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
      }
      HANDLE h = rv::kernel::Insert(existing);
      SetLastError(ERROR_ALREADY_EXISTS);
      return h;
    }
  }
  auto object = make();
  names[name] = object;
  HANDLE h = rv::kernel::Insert(object);
  SetLastError(ERROR_SUCCESS);
  return h;
}

template <class T>
HANDLE OpenNamedLocal(const char* name) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::g_namesLock);
  auto& names = rv::kernel::Names();
  auto it = names.find(name);
  // A name whose object is gone counts as absent, giving ERROR_FILE_NOT_FOUND.
  std::shared_ptr<rv::kernel::Object> existing = it == names.end() ? nullptr : it->second.lock();
  if (!existing) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  if (!std::dynamic_pointer_cast<T>(existing)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return rv::kernel::Insert(existing);
}

}  // namespace

HANDLE CreateEvent(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  auto make = [&] { return std::make_shared<Event>(manualReset != FALSE, initialState != FALSE); };
  if (name && *name) return CreateNamedLocal<Event>(name, make);
  SetLastError(ERROR_SUCCESS);
  return rv::kernel::Insert(make());
}

HANDLE OpenEvent(DWORD, BOOL, LPCSTR name) { return OpenNamedLocal<Event>(name); }

BOOL SetEvent(HANDLE h) {
  auto e = rv::kernel::GetAs<Event>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set();
  return TRUE;
}

BOOL ResetEvent(HANDLE h) {
  auto e = rv::kernel::GetAs<Event>(h);
  if (!e) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Reset();
  return TRUE;
}

HANDLE CreateMutex(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  if (name && *name && rv::kernel::g_provider) return rv::kernel::g_provider->CreateMutex(initialOwner, name);
  const DWORD tid = GetCurrentThreadId();
  std::shared_ptr<MutexObject> created;
  auto make = [&] {
    created = std::make_shared<MutexObject>(initialOwner ? tid : 0);
    return created;
  };
  HANDLE h;
  if (name && *name) {
    h = CreateNamedLocal<MutexObject>(name, make);
  } else {
    h = rv::kernel::Insert(make());
    SetLastError(ERROR_SUCCESS);
  }
  // `created` is set only when a fresh mutex was made, so opening an existing named mutex with
  // initialOwner grants no ownership and tracks nothing.
  if (h && created && initialOwner) rv::kernel::TrackOwnership(created);
  return h;
}

HANDLE OpenMutex(DWORD, BOOL, LPCSTR name) {
  if (name && *name && rv::kernel::g_provider) return rv::kernel::g_provider->OpenMutex(name);
  return OpenNamedLocal<MutexObject>(name);
}

BOOL ReleaseMutex(HANDLE h) {
  auto m = rv::kernel::GetAs<MutexObject>(h);
  if (!m) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return m->Release(GetCurrentThreadId()) ? TRUE : FALSE;
}

// ---- critical sections ----------------------------------------------------------------------

void InitializeCriticalSection(LPCRITICAL_SECTION cs) {
  cs->impl = std::make_unique<std::recursive_mutex>().release();
}

void DeleteCriticalSection(LPCRITICAL_SECTION cs) {
  // Adopted back so it is freed at scope end; with impl nulled, a second Delete is a no-op.
  std::unique_ptr<std::recursive_mutex> owned(static_cast<std::recursive_mutex*>(cs->impl));
  cs->impl = nullptr;
}

void EnterCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->lock(); }

BOOL TryEnterCriticalSection(LPCRITICAL_SECTION cs) {
  return static_cast<std::recursive_mutex*>(cs->impl)->try_lock() ? TRUE : FALSE;
}

void LeaveCriticalSection(LPCRITICAL_SECTION cs) { static_cast<std::recursive_mutex*>(cs->impl)->unlock(); }
