// IDispatch driven by a type-library description, and helpers for calling dispatch objects.
//
// Server side: a Dispatcher serves GetIDsOfNames and Invoke for one dispatch interface of a
// TypeLibDesc. The object binds a handler to each member it implements; the Dispatcher checks
// everything a caller can get wrong before a handler runs:
//
//   riid not IID_NULL                         DISP_E_UNKNOWNINTERFACE
//   DISPID unknown, or no handler for the
//     requested kind (put on a read-only
//     property, put on a method, ...)          DISP_E_MEMBERNOTFOUND
//   too many or too few arguments             DISP_E_BADPARAMCOUNT
//   a put without the DISPID_PROPERTYPUT
//     named argument                          DISP_E_PARAMNOTOPTIONAL
//   a named argument that names no parameter  DISP_E_PARAMNOTFOUND   (*puArgErr set)
//   an argument that does not convert         DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW
//     to its declared type; a by-reference     (*puArgErr = its index in rgvarg)
//     parameter given anything but a
//     reference of exactly its type
//   the handler fails or throws               DISP_E_EXCEPTION, EXCEPINFO filled (scode =
//                                             the failure, bstrSource, bstrDescription)
//
// Arguments arrive in rgvarg in reverse order (the last positional one first, named ones
// before them); handlers see them converted and in declaration order. A method may be called
// with DISPATCH_METHOD, DISPATCH_PROPERTYGET or both (as Visual Basic does); a property get
// needs DISPATCH_PROPERTYGET. The result goes to pVarResult when the caller gave one.
//
// Client side: CallMember / GetProperty / PutProperty build the DISPPARAMS (arguments given in
// declaration order) and return Invoke's result.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/com/interfaces.h"
#include "platform/com/object.h"
#include "platform/com/typelib.h"

namespace rv::com {

// One call in progress, as a handler sees it.
class DispatchCall {
 public:
  // The member's arguments, converted to their declared types, in declaration order. For a
  // property put, the value is the last one. An optional argument that was left out holds
  // VT_ERROR / DISP_E_PARAMNOTFOUND. A by-reference argument holds the caller's reference.
  std::size_t ArgCount() const { return args_.size(); }
  VARIANT& Arg(std::size_t i) { return args_[i]; }
  bool IsMissing(std::size_t i) const;

  LONG Long(std::size_t i) const;
  double Double(std::size_t i) const;
  bool Bool(std::size_t i) const;
  std::string String(std::size_t i) const;  // VT_BSTR or VT_BSTR | VT_BYREF, as UTF-8
  BSTR* BstrRef(std::size_t i);             // VT_BSTR | VT_BYREF
  IDispatch* Dispatch(std::size_t i) const;

  // The result (VT_EMPTY unless set); converted to the member's declared type afterwards.
  VARIANT& Result() { return result_; }
  void SetResult(LONG value);
  void SetResult(double value);
  void SetBoolResult(bool value);
  void SetResult(std::string_view text);

  // Reports a failure as an exception: Invoke returns DISP_E_EXCEPTION with `scode` and the
  // description in the EXCEPINFO. Returns `scode`, so a handler can `return call.Raise(...)`.
  HRESULT Raise(HRESULT scode, std::string description);

  WORD Flags() const { return flags_; }
  const MemberDesc& Member() const { return *member_; }

  DispatchCall(const DispatchCall&) = delete;
  DispatchCall& operator=(const DispatchCall&) = delete;
  ~DispatchCall();

 private:
  friend class Dispatcher;
  DispatchCall() = default;
  std::vector<VARIANT> args_;
  VARIANT result_{};
  const MemberDesc* member_ = nullptr;
  WORD flags_ = 0;
  std::string description_;
};

using DispatchHandler = std::function<HRESULT(DispatchCall&)>;

class Dispatcher {
 public:
  // Serves interface `iid` of `lib`; with an unknown IID the dispatcher knows no members.
  Dispatcher(std::shared_ptr<const TypeLibDesc> lib, REFIID iid);

  // Binds handlers. Method: DISPATCH_METHOD (or GET). Property: get and put separately.
  void OnCall(DISPID id, DispatchHandler handler);
  void OnGet(DISPID id, DispatchHandler handler);
  void OnPut(DISPID id, DispatchHandler handler);

  const InterfaceDesc* Interface() const { return iface_; }

  // What IDispatch::GetIDsOfNames and IDispatch::Invoke of the object return.
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) const;
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                 VARIANT* result, EXCEPINFO* excep, UINT* argErr) const;

 private:
  struct Handlers {
    DispatchHandler call, get, put;
  };
  std::shared_ptr<const TypeLibDesc> lib_;
  const InterfaceDesc* iface_ = nullptr;
  std::vector<std::pair<DISPID, Handlers>> handlers_;
  const Handlers* Find(DISPID id) const;
};

// An Object that implements IDispatch through a Dispatcher; derived classes bind handlers in
// their constructor through dispatcher().
template <class... More>
class DispatchObject : public Object<IDispatch, More...> {
 public:
  DispatchObject(std::shared_ptr<const TypeLibDesc> lib, REFIID iid)
      : dispatcher_(std::move(lib), iid) {}

  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info != nullptr) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  STDMETHODIMP GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid,
                             DISPID* ids) override {
    return dispatcher_.GetIDsOfNames(riid, names, count, lcid, ids);
  }
  STDMETHODIMP Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                      VARIANT* result, EXCEPINFO* excep, UINT* argErr) override {
    return dispatcher_.Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }

 protected:
  Dispatcher& dispatcher() { return dispatcher_; }
  // The dispatch interface's own IID answers QueryInterface too.
  void* FindInterface(REFIID iid) override {
    const InterfaceDesc* d = dispatcher_.Interface();
    if (d != nullptr && IsEqualIID(d->iid, iid)) return static_cast<IDispatch*>(this);
    return Object<IDispatch, More...>::FindInterface(iid);
  }

 private:
  Dispatcher dispatcher_;
};

// ---- calling ---------------------------------------------------------------------------------

// A VARIANT that clears itself.
class Variant : public VARIANT {
 public:
  Variant() { VariantInit(this); }
  Variant(LONG v) : Variant() { vt = VT_I4; lVal = v; }                      // NOLINT
  Variant(SHORT v) : Variant() { vt = VT_I2; iVal = v; }                     // NOLINT
  Variant(double v) : Variant() { vt = VT_R8; dblVal = v; }                  // NOLINT
  Variant(float v) : Variant() { vt = VT_R4; fltVal = v; }                   // NOLINT
  Variant(bool v) : Variant() { vt = VT_BOOL; boolVal = v ? VARIANT_TRUE : VARIANT_FALSE; }  // NOLINT
  Variant(std::string_view s) : Variant() { vt = VT_BSTR; bstrVal = ToBstr(s); }  // NOLINT
  Variant(const char* s) : Variant(std::string_view(s)) {}                   // NOLINT
  Variant(IDispatch* d);                                                     // NOLINT: AddRefs
  static Variant ByRef(VARTYPE type, void* target);
  Variant(const Variant& o);
  Variant(Variant&& o) noexcept;
  Variant& operator=(const Variant& o);
  Variant& operator=(Variant&& o) noexcept;
  ~Variant() { VariantClear(this); }
};

struct CallResult {
  HRESULT hr = S_OK;
  Variant value;
  EXCEPINFO excep{};  // filled when hr is DISP_E_EXCEPTION
  UINT argErr = 0;
  CallResult() = default;
  CallResult(const CallResult&) = delete;
  CallResult& operator=(const CallResult&) = delete;
  CallResult(CallResult&& o) noexcept;
  CallResult& operator=(CallResult&& o) noexcept;
  ~CallResult() { ClearExcepInfo(&excep); }
  std::string Description() const { return FromBstr(excep.bstrDescription); }
};

CallResult Invoke(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args);
inline CallResult CallMember(IDispatch* object, DISPID id, const std::vector<Variant>& args = {}) {
  return Invoke(object, id, DISPATCH_METHOD, args);
}
inline CallResult GetProperty(IDispatch* object, DISPID id) {
  return Invoke(object, id, DISPATCH_PROPERTYGET, {});
}
// Passes `value` as the named DISPID_PROPERTYPUT argument.
CallResult PutProperty(IDispatch* object, DISPID id, const Variant& value);
// GetIDsOfNames for one name (UTF-8); DISPID_UNKNOWN when it fails.
DISPID GetDispID(IDispatch* object, std::string_view name);

}  // namespace rv::com
