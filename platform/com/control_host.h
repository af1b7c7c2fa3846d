// Hosting controls in dialogs: a dialog template item whose class is "{CLSID}" becomes a child
// window that owns an object of that class, created through the registry.
//
// The host window (class "RvControlHost") keeps the object for as long as the window lives and
// releases it when the window is destroyed, so a control lives as long as its dialog (unless
// someone keeps a reference of its own). Siting is what the controls of this runtime use: the
// host window stands for the control's own window, the control is told its size
// (IOleObject::SetExtent, when it has IOleObject), and a control that is invisible at run time
// (OLEMISC_INVISIBLEATRUNTIME) gets a hidden host window. An object that cannot be created
// (class not registered, module missing, creation failing) makes the factory decline: the
// dialog then gets its plain child with the item's id, for which HostedControlDispatch answers
// null. Each hosted control holds a CoInitialize of its thread until its window is destroyed.
//
// Events: EventSink connects to an object's connection point and forwards each event to a
// callback, on whatever thread the object raises it.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "platform/com/interfaces.h"
#include "platform/com/object.h"
#include "platform/core/win_types.h"

namespace rv::com {

// Lets dialog templates create controls named by "{CLSID}" (the application's start calls it
// once, like enabling a control container). Idempotent. COM needs no initialisation of its own
// for this: each hosted control initialises its thread while it lives.
void EnableControlContainer();

// The hosted control's IDispatch for the child window the dialog made for it; null for any
// other window. Borrowed: valid while the window lives (AddRef it to keep it longer).
IDispatch* HostedControlDispatch(HWND controlWindow);

// Creates a hosted control as a child of `parent` outside a dialog template (the factory the
// dialogs use calls this): the object of `clsid` in a host window at `rect` (pixels, client
// coordinates of `parent`) with `id` and `style` (WS_CHILD is always added). Null when the
// object cannot be created; *result (optional) gets the failure.
HWND CreateHostedControl(HWND parent, REFCLSID clsid, const RECT& rect, int id, DWORD style,
                         HRESULT* result = nullptr);

// Forwards the events of one connection point to a callback.
//
// The callback runs on the thread that raises the event, with the DISPID and the arguments
// exactly as the source passed them (rgvarg in reverse order; VARIANTs that may be
// VT_BYREF). Unadvise (and the destructor) disconnect and then wait until no callback is
// running any more, so after they return the callback is never called again. A callback may
// disconnect its own sink: that Unadvise does not wait for the call it is made from. (Waiting
// means the callback must not itself wait for the thread that calls Unadvise.)
struct EventLink;
class EventSink {
 public:
  using Handler = std::function<void(DISPID, const DISPPARAMS&)>;

  EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;
  ~EventSink();

  // Connects to `source`'s connection point for `eventsIid`; false (nothing connected) when the
  // source has none or refuses. A sink already connected is disconnected first.
  bool Advise(IUnknown* source, const IID& eventsIid, Handler onEvent);
  // Safe to call when not connected and more than once.
  void Unadvise();
  bool IsConnected() const;

 private:
  class Receiver;

  mutable std::mutex mutex_;
  std::shared_ptr<EventLink> link_;  // shared with the receiver of this connection
  ComPtr<IConnectionPoint> point_;
  DWORD cookie_ = 0;
};

}  // namespace rv::com
