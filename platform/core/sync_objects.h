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

class MutexObject final : public Object {
 public:
  explicit MutexObject(DWORD initialOwner);
  ~MutexObject() override;
  bool IsSignaled(DWORD tid) const override { return owner_ == 0 || owner_ == tid; }
  DWORD Acquire(DWORD tid) override;
  // False (ERROR_NOT_OWNER) when the calling thread does not own it.
  bool Release(DWORD tid);
  // The owning thread ended without releasing: the next waiter gets WAIT_ABANDONED.
  void Abandon(DWORD tid);

 private:
  DWORD owner_ = 0;  // all under Mutex()
  DWORD count_ = 0;
  bool abandoned_ = false;
};

// Remembers that the calling thread now owns `m`, so it is abandoned if the thread ends holding it.
void TrackOwnership(const std::shared_ptr<MutexObject>& m);

}  // namespace rv::kernel
