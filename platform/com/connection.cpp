/*
 * Keeps advised sinks as cookie and IDispatch pairs under one mutex. Advise appends and Unadvise
 * erases under the lock. Fire copies the list and DisconnectAll moves it out, and both then work
 * with the lock released, so a sink's Invoke or Release may call back into the point.
 * FindConnectionPoint picks, by event IID, among the points an object passes in.
 */
#include "platform/com/connection.h"

#include <exception>

namespace rv::com {

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID eventIid)
    : container_(container), iid_(eventIid) {}

ConnectionPoint::~ConnectionPoint() { DisconnectAll(); }

STDMETHODIMP ConnectionPoint::QueryInterface(REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IConnectionPoint)) return E_NOINTERFACE;
  *ppv = static_cast<IConnectionPoint*>(this);
  AddRef();
  return S_OK;
}

// The point lives inside its container: references to it are references to the container.
STDMETHODIMP_(ULONG) ConnectionPoint::AddRef() { return container_->AddRef(); }
STDMETHODIMP_(ULONG) ConnectionPoint::Release() { return container_->Release(); }

STDMETHODIMP ConnectionPoint::GetConnectionInterface(IID* iid) {
  if (iid == nullptr) return E_POINTER;
  *iid = iid_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
  if (container == nullptr) return E_POINTER;
  container_->AddRef();
  *container = container_;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
  if (cookie == nullptr) return E_POINTER;
  *cookie = 0;
  if (sink == nullptr) return E_POINTER;
  ComPtr<IDispatch> events;
  // If the sink answers for iid_, that pointer is kept as IDispatch; only when it does not is
  // plain IDispatch asked for.
  if (FAILED(sink->QueryInterface(iid_, events.PutVoid())) &&
      FAILED(sink->QueryInterface(IID_IDispatch, events.PutVoid()))) {
    return CONNECT_E_CANNOTCONNECT;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  DWORD c = nextCookie_++;
  // 0 is what *cookie holds after a failure, so when the counter wraps past its maximum it skips 0
  // and goes on from 1.
  if (nextCookie_ == 0) nextCookie_ = 1;
  sinks_.emplace_back(c, std::move(events));
  *cookie = c;
  return S_OK;
}

STDMETHODIMP ConnectionPoint::Unadvise(DWORD cookie) {
  ComPtr<IDispatch> released;  // let go of the sink after the lock: its Release may call us
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->first == cookie) {
        released = std::move(it->second);
        sinks_.erase(it);
        // The lock belongs to the inner scope, so it is released before `released` drops the sink.
        return S_OK;
      }
    }
  }
  return CONNECT_E_NOCONNECTION;
}

STDMETHODIMP ConnectionPoint::EnumConnections(IEnumConnections** e) {
  if (e != nullptr) *e = nullptr;
  return E_NOTIMPL;
}

int ConnectionPoint::Fire(DISPID id, DISPPARAMS* params) {
  std::vector<ComPtr<IDispatch>> targets;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    targets.reserve(sinks_.size());
    // The copies hold their own references, so a sink unadvised during the firing stays alive
    // until the loop has called it.
    for (const auto& s : sinks_) targets.push_back(s.second);
  }
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  int delivered = 0;
  for (const ComPtr<IDispatch>& sink : targets) {
    EXCEPINFO excep{};
    UINT argErr = 0;
    HRESULT hr = E_FAIL;
    try {
      hr = sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD,
                        params != nullptr ? params : &none, nullptr, &excep, &argErr);
    } catch (...) {
      // A sink's failure is its own business; the other sinks still hear the event.
      hr = E_FAIL;
    }
    // Only the count of successes is reported, so any strings a sink put into excep are freed
    // here, once for each sink.
    ClearExcepInfo(&excep);
    if (SUCCEEDED(hr)) ++delivered;
  }
  return delivered;
}

int ConnectionPoint::FireEvent(DISPID id, std::vector<Variant>& args) {
  // With args {a, b}, rgvarg becomes {b, a}, the last-first order Invoke expects. dp points into
  // `reversed`, so it is used only within this call.
  std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());  // borrowed copies
  DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(), nullptr,
                static_cast<UINT>(reversed.size()), 0};
  return Fire(id, &dp);
}

void ConnectionPoint::DisconnectAll() {
  std::vector<std::pair<DWORD, ComPtr<IDispatch>>> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swapped-out references are released when `dropped` is destroyed after the unlock, so a
    // sink's Release runs without the mutex held.
    dropped.swap(sinks_);
  }
}

std::size_t ConnectionPoint::SinkCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sinks_.size();
}

HRESULT FindConnectionPoint(std::initializer_list<ConnectionPoint*> points, REFIID iid,
                            IConnectionPoint** result) {
  if (result == nullptr) return E_POINTER;
  *result = nullptr;
  for (ConnectionPoint* p : points) {
    // The first point in list order whose event IID matches is returned, with a reference added
    // for the caller.
    if (p != nullptr && IsEqualIID(p->EventIid(), iid)) {
      p->AddRef();
      *result = p;
      return S_OK;
    }
  }
  return CONNECT_E_NOCONNECTION;
}

}  // namespace rv::com
