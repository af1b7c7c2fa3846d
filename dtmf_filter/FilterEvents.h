// What the filter engine tells its host: the nine events of the key filter, and the few things
// it asks of the host.
#pragma once

#include <string>

#include "platform/core/win_types.h"

// The events, in the order of their dispatch identifiers (Detected = 1 .. PowerOff = 9). All of
// them are raised on the capture thread while the engine lock is held, one at a time; a handler
// must not wait for a thread that may be inside Start or Stop. A handler may call Clear or read
// the collected keys (the engine lock is re-entrant).
//
// `number` is the host's own copy: changing it does not change what the engine keeps.
// A handler that throws is reported ("Error Listen") and the block goes on.
class IFilterEvents {
 public:
  virtual ~IFilterEvents() = default;
  virtual void Detected(std::string& number) {}
  virtual void CallCommand(std::string& number) {}
  virtual void EndCallCommand() {}
  virtual void AcceptCall() {}
  virtual void RejectCall() {}
  virtual void Offhook() {}
  virtual void Switch() {}
  virtual void PowerOn() {}
  virtual void PowerOff() {}
};

class IFilterHost {
 public:
  virtual ~IFilterHost() = default;
  // The window that owns the "Error Start", "Error Stop" and "Error Run" boxes (none: null).
  virtual HWND MessageOwner() { return nullptr; }
  // The caption of boxes that name none of their own.
  virtual const char* MessageCaption() { return "Tonesift"; }
  // Start, step 3: read the stored threshold and apply it, before the device opens.
  virtual void ApplyStoredThreshold() {}
};
