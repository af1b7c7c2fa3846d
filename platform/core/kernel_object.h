// The kernel-object model the runtime areas share: a handle table, one lock and one condition
// for every waitable object, and timed waits that follow the process clock.
//
// Any area that makes a waitable object (a process handle, a named mutex of the session, a
// wave device's event) derives from rv::kernel::Object, inserts it into the handle table, and
// calls SignalChanged() after changing what IsSignaled reports. WaitForSingleObject and
// WaitForMultipleObjects then work on it with no further code.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/core/core.h"

namespace rv::kernel {

class Object;
HANDLE Insert(std::shared_ptr<Object> object);
bool Remove(HANDLE h);

class Object {
 public:
  Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() = default;

  // Both called with the kernel lock held.
  // Whether a wait by thread `tid` would be satisfied now.
  virtual bool IsSignaled(DWORD tid) const = 0;
  // The wait by `tid` is satisfied: consume the signal (auto-reset events reset, mutexes get an
  // owner). Returns WAIT_OBJECT_0, or WAIT_ABANDONED for a mutex whose owner died holding it.
  virtual DWORD Acquire(DWORD tid) { return WAIT_OBJECT_0; }
  // Called without the kernel lock after a handle to this object was closed; `remaining` is the
  // number of handles still open (the object itself may live on in other references).
  virtual void OnHandleClosed(std::size_t remaining) {}

 private:
  friend HANDLE Insert(std::shared_ptr<Object> object);
  friend bool Remove(HANDLE h);
  std::size_t handleCount_ = 0;  // written under the handle table's lock
};

// The one lock that guards the signal state of every object.
std::mutex& Mutex();
// Wake every waiter to re-check its objects. Call after a change of signal state, with or
// without the lock held.
void SignalChanged();

// Handle table. Insert returns a fresh handle (never NULL, never a pseudo-handle).
HANDLE Insert(std::shared_ptr<Object> object);
std::shared_ptr<Object> Get(HANDLE h);
template <class T>
std::shared_ptr<T> GetAs(HANDLE h) {
  return std::dynamic_pointer_cast<T>(Get(h));
}
// Removes the handle; false (and ERROR_INVALID_HANDLE) when it is not in the table.
bool Remove(HANDLE h);

// Blocks until `ready()` holds or `ms` milliseconds of the process clock have passed
// (INFINITE waits without end). `lock` must hold Mutex(); `ready` is evaluated under it.
// Returns true when ready() held.
bool WaitUntil(std::unique_lock<std::mutex>& lock, DWORD ms, const std::function<bool()>& ready);

// Named objects: the session layer installs a provider so names reach across processes.
// Without one, names are kept in this process.
class NamedObjectProvider {
 public:
  virtual ~NamedObjectProvider() = default;
  // Returns the handle, or NULL with the last error set; sets ERROR_ALREADY_EXISTS as Windows does.
  virtual HANDLE CreateMutex(BOOL initialOwner, const char* name) = 0;
  virtual HANDLE OpenMutex(const char* name) = 0;
};
void SetNamedObjectProvider(NamedObjectProvider* provider);

}  // namespace rv::kernel
