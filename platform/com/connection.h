// Connection points: how an object sends its events to the sinks its hosts advise.
//
// A ConnectionPoint is a member of the object that raises the events (the container). It
// borrows the container's reference count, as a nested object does, so a host holding the
// connection point keeps the container alive and no cycle of references arises.
//
// Advise asks the sink for the event interface, or failing that for IDispatch (events are
// dispatch interfaces), and keeps that reference until Unadvise. Cookies start at 1 and are
// never reused by the same connection point. Fire calls every advised sink once, in the order
// they were advised, on the calling thread: a sink that fails or throws is skipped and the
// others still get the event. Advise and Unadvise may be called from any thread, also from a
// sink while an event is being fired (a sink unadvised during a firing may still receive that
// one event). EnumConnections and EnumConnectionPoints are not offered (E_NOTIMPL, which the
// interfaces allow).
#pragma once

#include <mutex>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/interfaces.h"
#include "platform/com/object.h"

namespace rv::com {

class ConnectionPoint final : public IConnectionPoint {
 public:
  // `container` is the object this point belongs to; it must outlive the point (members do).
  ConnectionPoint(IConnectionPointContainer* container, REFIID eventIid);
  ConnectionPoint(const ConnectionPoint&) = delete;
  ConnectionPoint& operator=(const ConnectionPoint&) = delete;
  ~ConnectionPoint();

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override;
  STDMETHODIMP_(ULONG) AddRef() override;
  STDMETHODIMP_(ULONG) Release() override;
  STDMETHODIMP GetConnectionInterface(IID* iid) override;
  STDMETHODIMP GetConnectionPointContainer(IConnectionPointContainer** container) override;
  STDMETHODIMP Advise(IUnknown* sink, DWORD* cookie) override;
  STDMETHODIMP Unadvise(DWORD cookie) override;
  STDMETHODIMP EnumConnections(IEnumConnections** e) override;

  REFIID EventIid() const { return iid_; }
  // Calls Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, params) on each sink.
  // Returns how many sinks took the event without failing.
  int Fire(DISPID id, DISPPARAMS* params);
  // The same with arguments in declaration order (reversed into rgvarg here). By-reference
  // arguments stay the caller's: a sink may change what they point at.
  int FireEvent(DISPID id, std::vector<Variant>& args);
  // Drops every sink (the container is shutting down).
  void DisconnectAll();
  std::size_t SinkCount() const;

 private:
  IConnectionPointContainer* container_;
  IID iid_;
  mutable std::mutex mutex_;
  std::vector<std::pair<DWORD, ComPtr<IDispatch>>> sinks_;  // in advise order
  DWORD nextCookie_ = 1;
};

// IConnectionPointContainer::FindConnectionPoint over the points of an object:
// CONNECT_E_NOCONNECTION when none serves `iid`.
HRESULT FindConnectionPoint(std::initializer_list<ConnectionPoint*> points, REFIID iid,
                            IConnectionPoint** result);

}  // namespace rv::com
