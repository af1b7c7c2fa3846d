// The dialer's receiver of the key filter control's events.
#pragma once

#include <string>

#include "dialer/controls/control_wrappers.h"
#include "platform/com/control_host.h"

// Called on the control's capture thread: keep the work short (post to the window's thread).
class IDtmfEvents {
 public:
  virtual void OnDetected(const std::string& number) = 0;     // one key was recognised
  virtual void OnCallCommand(const std::string& number) = 0;  // "<number>#": place a call
  virtual void OnEndCallCommand() = 0;                        // end the current call
  virtual void OnAcceptCall() = 0;
  virtual void OnRejectCall() = 0;

 protected:
  ~IDtmfEvents() = default;
};

// Connects a handler to the control's event interface. The control's other events (off-hook,
// switch, power) are not the dialer's business and are dropped here.
class CDtmfEventSink {
 public:
  CDtmfEventSink() = default;
  CDtmfEventSink(const CDtmfEventSink&) = delete;
  CDtmfEventSink& operator=(const CDtmfEventSink&) = delete;
  ~CDtmfEventSink() { Disconnect(); }

  // False when the control is not attached, has no such events or `handler` is null.
  bool Connect(CRODEZerozAdader& control, IDtmfEvents* handler);
  // Safe to call twice; after it returns no handler call is in flight and none follows.
  // From inside a handler it disconnects without waiting for that handler call.
  void Disconnect();
  bool IsConnected() const { return m_sink.IsConnected(); }

 private:
  rv::com::EventSink m_sink;
};
