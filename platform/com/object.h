// Building blocks for objects that implement interfaces, and a smart pointer for using them.
//
//   class Calc : public rv::com::Object<IDispatch> { ... };
//   rv::com::ComPtr<Calc> calc = rv::com::MakeObject<Calc>();
//
// Object<I...> implements IUnknown: a thread-safe reference count that starts at one (the
// creator's reference), identity for IID_IUnknown, and QueryInterface for every listed
// interface the runtime knows by IID (IDispatch, IClassFactory, the connection-point ones).
// A class that answers further IIDs (an event interface implemented through IDispatch, say)
// overrides FindInterface and falls back to Object::FindInterface.
//
// Every Object counts itself in ObjectCount() for its whole life. The count belongs to the
// module the class is compiled into (server modules keep their symbols to themselves), which
// is what DllCanUnloadNow needs.
#pragma once

#include <atomic>
#include <utility>

#include "platform/com/interfaces.h"

namespace rv::com {

inline std::atomic<LONG>& ObjectCount() {
  static std::atomic<LONG> count{0};
  return count;
}
// IClassFactory::LockServer locks of this module.
inline std::atomic<LONG>& LockCount() {
  static std::atomic<LONG> count{0};
  return count;
}

template <class I>
struct InterfaceTraits {
  static constexpr const IID* iid = nullptr;
};
template <>
struct InterfaceTraits<IClassFactory> {
  static constexpr const IID* iid = &IID_IClassFactory;
};
template <>
struct InterfaceTraits<IDispatch> {
  static constexpr const IID* iid = &IID_IDispatch;
};
template <>
struct InterfaceTraits<IConnectionPoint> {
  static constexpr const IID* iid = &IID_IConnectionPoint;
};
template <>
struct InterfaceTraits<IConnectionPointContainer> {
  static constexpr const IID* iid = &IID_IConnectionPointContainer;
};

template <class First, class... Rest>
class Object : public First, public Rest... {
 public:
  Object() { ObjectCount().fetch_add(1); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;
  virtual ~Object() { ObjectCount().fetch_sub(1); }

  STDMETHODIMP QueryInterface(REFIID iid, void** ppv) override {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    void* found = IsEqualIID(iid, IID_IUnknown) ? static_cast<void*>(Identity()) : FindInterface(iid);
    if (found == nullptr) return E_NOINTERFACE;
    AddRef();
    *ppv = found;
    return S_OK;
  }
  STDMETHODIMP_(ULONG) AddRef() override { return refs_.fetch_add(1) + 1; }
  STDMETHODIMP_(ULONG) Release() override {
    ULONG left = refs_.fetch_sub(1) - 1;
    if (left == 0) delete this;  // the last reference owns the object
    return left;
  }

  // The one IUnknown pointer that stands for this object.
  IUnknown* Identity() { return static_cast<IUnknown*>(static_cast<First*>(this)); }

 protected:
  // The interface pointer for `iid`, not yet AddRef'd, or null.
  virtual void* FindInterface(REFIID iid) {
    void* found = Match<First>(iid);
    ((found = found != nullptr ? found : Match<Rest>(iid)), ...);
    return found;
  }

 private:
  template <class I>
  void* Match(REFIID iid) {
    const IID* known = InterfaceTraits<I>::iid;
    return known != nullptr && IsEqualIID(*known, iid) ? static_cast<I*>(this) : nullptr;
  }

  std::atomic<ULONG> refs_{1};
};

// An owning interface pointer (AddRef on copy, Release on destruction).
template <class T>
class ComPtr {
 public:
  ComPtr() = default;
  ComPtr(std::nullptr_t) {}  // NOLINT
  // Takes a new reference to `p`.
  explicit ComPtr(T* p) : p_(p) {
    if (p_ != nullptr) p_->AddRef();
  }
  ComPtr(const ComPtr& o) : ComPtr(o.p_) {}
  ComPtr(ComPtr&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  template <class U>
  ComPtr(const ComPtr<U>& o) : ComPtr(static_cast<T*>(o.Get())) {}  // NOLINT: up-casts
  ~ComPtr() { Reset(); }
  ComPtr& operator=(const ComPtr& o) {
    ComPtr(o).Swap(*this);
    return *this;
  }
  ComPtr& operator=(ComPtr&& o) noexcept {
    ComPtr(std::move(o)).Swap(*this);
    return *this;
  }
  ComPtr& operator=(std::nullptr_t) {
    Reset();
    return *this;
  }

  // Adopts a reference the caller already owns.
  static ComPtr Adopt(T* p) {
    ComPtr r;
    r.p_ = p;
    return r;
  }
  T* Detach() { return std::exchange(p_, nullptr); }
  void Reset() {
    if (T* p = std::exchange(p_, nullptr)) p->Release();
  }
  // Releases what is held and returns the slot for an [out] parameter.
  T** Put() {
    Reset();
    return &p_;
  }
  void** PutVoid() { return reinterpret_cast<void**>(Put()); }
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  void Swap(ComPtr& o) noexcept { std::swap(p_, o.p_); }

  // QueryInterface into `out`.
  template <class U>
  HRESULT As(REFIID iid, ComPtr<U>* out) const {
    if (p_ == nullptr) return E_POINTER;
    return p_->QueryInterface(iid, out->PutVoid());
  }

 private:
  T* p_ = nullptr;
};

// Creates an object whose constructor takes `args`; the pointer owns the first reference.
template <class T, class... A>
ComPtr<T> MakeObject(A&&... args) {
  return ComPtr<T>::Adopt(new T(std::forward<A>(args)...));
}

}  // namespace rv::com
