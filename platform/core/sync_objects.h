// Event and mutex objects, shared with the session layer, which gives them names across
// processes. Internal to the runtime.
#pragma once

#include <string>

#include "platform/core/kernel_object.h"

namespace rv::kernel {

class Event final : public Object {
 public:
  Event(bool manualReset, bool initialState) : manual_(manualReset), signaled_(initialState) {}
  bool IsSignaled(DWORD) const override { return signaled_; }
  DWORD Acquire(DWORD) override {
    if (!manual_) signaled_ = false;
    return WAIT_OBJECT_0;
  }
  // Both take the kernel lock themselves.
  void Set();
  void Reset();

 private:
  const bool manual_;
  bool signaled_;  // under Mutex()
};

// Open for the session layer, whose named mutexes add ownership across processes.
class MutexObject : public Object {
 public:
  explicit MutexObject(DWORD initialOwner);
  ~MutexObject() override;
  bool IsSignaled(DWORD tid) const override { return owner_ == 0 || owner_ == tid; }
  DWORD Acquire(DWORD tid) override;
  // False (ERROR_NOT_OWNER) when the calling thread does not own it. Takes the kernel lock.
  virtual bool Release(DWORD tid);
  // The owning thread ended without releasing: the next waiter gets WAIT_ABANDONED.
  virtual void Abandon(DWORD tid);

 protected:
  // Under Mutex().
  DWORD owner() const { return owner_; }
  DWORD count() const { return count_; }

 private:
  DWORD owner_ = 0;  // all under Mutex()
  DWORD count_ = 0;
  bool abandoned_ = false;
};

// Remembers that the calling thread now owns `m`, so it is abandoned if the thread ends holding it.
void TrackOwnership(const std::shared_ptr<MutexObject>& m);

}  // namespace rv::kernel
