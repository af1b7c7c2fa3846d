/*
 * Serves and makes IDispatch calls. Dispatcher binds DISPIDs to call, get and put handlers. Its
 * Invoke checks the flags and arguments against the member's type-library description, converts
 * each argument into a DispatchCall slot indexed by parameter position, runs the handler and turns
 * a failure into DISP_E_EXCEPTION with an EXCEPINFO. On the calling side, Variant owns one
 * VARIANT, and Invoke, PutProperty and GetDispID build DISPPARAMS for another object and return
 * its outcome as a CallResult.
 */
#include "platform/com/dispatch.h"

#include <cstring>
#include <exception>

namespace rv::com {

namespace {

// Only ASCII letters fold. Each byte of b is widened as a single unsigned code unit, so "Value"
// matches u"VALUE", while a non-ASCII name matches only when the code units match exactly.
bool SameNameNoCase(std::u16string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i];
    char16_t y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<char16_t>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char16_t>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Fills the EXCEPINFO of a failed handler.
void FillException(EXCEPINFO* excep, HRESULT scode, const std::string& source,
                   const std::string& description) {
  if (excep == nullptr) return;
  // The whole struct is zeroed before it is filled, so any field not set here reads as 0 or null.
  std::memset(excep, 0, sizeof *excep);
  excep->scode = scode;
  excep->bstrSource = ToBstr(source);
  excep->bstrDescription = ToBstr(description);
}

}  // namespace

// ---- DispatchCall ---------------------------------------------------------------------------

DispatchCall::~DispatchCall() {
  // Invoke resets the by-reference slots to VT_EMPTY after the handler, so only values this call
  // converted or copied are cleared here.
  for (VARIANT& v : args_) VariantClear(&v);
  VariantClear(&result_);
}

// i is a parameter position below the member's parameter count (plus one for a put). An omitted
// optional parameter was stored as VT_ERROR with DISP_E_PARAMNOTFOUND.
bool DispatchCall::IsMissing(std::size_t i) const {
  return args_[i].vt == VT_ERROR && args_[i].scode == DISP_E_PARAMNOTFOUND;
}

LONG DispatchCall::Long(std::size_t i) const {
  VARIANT v;
  VariantInit(&v);
  // A failed conversion returns 0, which looks the same as an argument that really was 0.
  if (FAILED(VariantChangeType(&v, &args_[i], 0, VT_I4))) return 0;
  return v.lVal;
}

double DispatchCall::Double(std::size_t i) const {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(VariantChangeType(&v, &args_[i], 0, VT_R8))) return 0;
  return v.dblVal;
}

bool DispatchCall::Bool(std::size_t i) const {
  VARIANT v;
  VariantInit(&v);
  if (FAILED(VariantChangeType(&v, &args_[i], 0, VT_BOOL))) return false;
  return v.boolVal != VARIANT_FALSE;
}

std::string DispatchCall::String(std::size_t i) const {
  const VARIANT& a = args_[i];
  if (a.vt == VT_BSTR) return FromBstr(a.bstrVal);
  // A BSTR, or a reference to one, is read directly with no conversion copy. A null reference
  // reads as "".
  if (a.vt == (VT_BSTR | VT_BYREF)) return a.pbstrVal != nullptr ? FromBstr(*a.pbstrVal) : "";
  VARIANT v;
  VariantInit(&v);
  // Any other type is converted into a temporary BSTR, which is freed once its text has been
  // copied out.
  if (FAILED(VariantChangeType(&v, &a, 0, VT_BSTR))) return {};
  std::string s = FromBstr(v.bstrVal);
  VariantClear(&v);
  return s;
}

BSTR* DispatchCall::BstrRef(std::size_t i) {
  // Gives the handler the caller's own BSTR slot, so it can replace the string; null unless the
  // argument is exactly VT_BSTR by reference.
  return args_[i].vt == (VT_BSTR | VT_BYREF) ? args_[i].pbstrVal : nullptr;
}

IDispatch* DispatchCall::Dispatch(std::size_t i) const {
  // Borrowed pointer with no AddRef; null for any type but VT_DISPATCH.
  return args_[i].vt == VT_DISPATCH ? args_[i].pdispVal : nullptr;
}

void DispatchCall::SetResult(LONG value) {
  // Clearing first frees a string set by an earlier SetResult before it is overwritten.
  VariantClear(&result_);
  result_.vt = VT_I4;
  result_.lVal = value;
}

void DispatchCall::SetResult(double value) {
  VariantClear(&result_);
  result_.vt = VT_R8;
  result_.dblVal = value;
}

void DispatchCall::SetBoolResult(bool value) {
  VariantClear(&result_);
  result_.vt = VT_BOOL;
  result_.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

void DispatchCall::SetResult(std::string_view text) {
  VariantClear(&result_);
  result_.vt = VT_BSTR;
  result_.bstrVal = ToBstr(text);
}

// Returns scode so a handler can write `return call.Raise(...)`. Invoke puts the description into
// EXCEPINFO only when the handler's result fails.
HRESULT DispatchCall::Raise(HRESULT scode, std::string description) {
  description_ = std::move(description);
  return scode;
}

// ---- Dispatcher -----------------------------------------------------------------------------

Dispatcher::Dispatcher(std::shared_ptr<const TypeLibDesc> lib, REFIID iid) : lib_(std::move(lib)) {
  if (lib_ != nullptr) iface_ = lib_->FindInterface(iid);
}

void Dispatcher::OnCall(DISPID id, DispatchHandler handler) {
  // A DISPID has one entry, so registering a second kind only fills that slot. For example,
  // OnGet(5) followed by OnPut(5) leaves one entry with both get and put.
  for (auto& [k, h] : handlers_) {
    if (k == id) {
      h.call = std::move(handler);
      return;
    }
  }
  handlers_.push_back({id, Handlers{std::move(handler), nullptr, nullptr}});
}

void Dispatcher::OnGet(DISPID id, DispatchHandler handler) {
  for (auto& [k, h] : handlers_) {
    if (k == id) {
      h.get = std::move(handler);
      return;
    }
  }
  handlers_.push_back({id, Handlers{nullptr, std::move(handler), nullptr}});
}

void Dispatcher::OnPut(DISPID id, DispatchHandler handler) {
  for (auto& [k, h] : handlers_) {
    if (k == id) {
      h.put = std::move(handler);
      return;
    }
  }
  handlers_.push_back({id, Handlers{nullptr, nullptr, std::move(handler)}});
}

const Dispatcher::Handlers* Dispatcher::Find(DISPID id) const {
  for (const auto& [k, h] : handlers_) {
    if (k == id) return &h;
  }
  return nullptr;
}

HRESULT Dispatcher::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID,
                                  DISPID* ids) const {
  // Only IID_NULL is accepted, both here and in Invoke.
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (count == 0) return S_OK;
  if (names == nullptr || ids == nullptr) return E_POINTER;
  // Every slot starts as DISPID_UNKNOWN, so a parameter name that does not resolve reports that
  // value.
  for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
  if (names[0] == nullptr || iface_ == nullptr) return DISP_E_UNKNOWNNAME;
  std::u16string_view memberName(names[0]);
  const MemberDesc* member = nullptr;
  for (const MemberDesc& m : iface_->members) {
    if (SameNameNoCase(memberName, m.name)) {
      member = &m;
      break;
    }
  }
  if (member == nullptr) return DISP_E_UNKNOWNNAME;
  ids[0] = member->id;
  HRESULT hr = S_OK;
  // Parameter names: their DISPIDs are their positions.
  for (UINT i = 1; i < count; ++i) {
    bool found = false;
    if (names[i] != nullptr) {
      std::u16string_view paramName(names[i]);
      for (std::size_t p = 0; p < member->params.size(); ++p) {
        if (SameNameNoCase(paramName, member->params[p].name)) {
          // With member Move(x, y) and names {"move", "Y"}, ids become {Move's id, 1}. Unknown
          // names leave the others resolved, but the result is DISP_E_UNKNOWNNAME.
          ids[i] = static_cast<DISPID>(p);
          found = true;
          break;
        }
      }
    }
    if (!found) hr = DISP_E_UNKNOWNNAME;
  }
  return hr;
}

HRESULT Dispatcher::Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params,
                           VARIANT* result, EXCEPINFO* excep, UINT* argErr) const {
  if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
  if (params == nullptr) return E_INVALIDARG;
  if (params->cArgs > 0 && params->rgvarg == nullptr) return E_INVALIDARG;
  if (params->cNamedArgs > params->cArgs ||
      (params->cNamedArgs > 0 && params->rgdispidNamedArgs == nullptr)) {
    return E_INVALIDARG;
  }
  // A member needs both a description in the interface and a registered handler to be callable.
  const MemberDesc* member = iface_ != nullptr ? iface_->FindMember(id) : nullptr;
  const Handlers* handlers = Find(id);
  if (member == nullptr || handlers == nullptr) return DISP_E_MEMBERNOTFOUND;

  // Which handler the flags ask for.
  const bool isPut = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  const DispatchHandler* handler = nullptr;
  // A method accepts DISPATCH_METHOD or DISPATCH_PROPERTYGET but no put. On a property, a put flag
  // picks put before get. A property called with DISPATCH_METHOD alone gets no handler.
  if (member->kind == MemberKind::kMethod) {
    if (!isPut && (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET))) handler = &handlers->call;
  } else if (isPut) {
    handler = &handlers->put;
  } else if (flags & DISPATCH_PROPERTYGET) {
    handler = &handlers->get;
  }
  if (handler == nullptr || !*handler) return DISP_E_MEMBERNOTFOUND;

  // The parameters of this call: the member's, plus the value of a put.
  std::vector<ParamDesc> formal = member->params;
  // A put's value becomes an extra last parameter with the member's type, and it is required.
  if (isPut) formal.push_back(ParamDesc{"", member->type, false});
  const UINT named = params->cNamedArgs;
  const UINT positional = params->cArgs - named;
  std::vector<int> slotOf(formal.size(), -1);  // rgvarg index feeding each parameter

  if (isPut) {
    // The value must come as the named argument DISPID_PROPERTYPUT; other arguments (of an
    // indexed property) are positional.
    if (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTOPTIONAL;
    if (positional != formal.size() - 1) return DISP_E_BADPARAMCOUNT;
    slotOf.back() = 0;
  } else {
    if (params->cArgs > formal.size()) return DISP_E_BADPARAMCOUNT;
    for (UINT j = 0; j < named; ++j) {
      DISPID p = params->rgdispidNamedArgs[j];
      // A named DISPID that is out of range or repeated is refused, and argErr points at its
      // rgvarg entry.
      if (p < 0 || static_cast<std::size_t>(p) >= formal.size() || slotOf[p] != -1) {
        if (argErr != nullptr) *argErr = j;
        return DISP_E_PARAMNOTFOUND;
      }
      slotOf[p] = static_cast<int>(j);
    }
  }
  for (UINT i = 0; i < positional; ++i) {
    // Positional arguments fill the parameters from the first, read from the end of rgvarg.
    if (slotOf[i] != -1) {
      if (argErr != nullptr) *argErr = params->cArgs - 1 - i;
      return DISP_E_PARAMNOTFOUND;
    }
    // With cArgs 3 and one named argument, parameter 0 reads rgvarg[2] and parameter 1 reads
    // rgvarg[1], while rgvarg[0] is the named one. A parameter that was already named here is
    // refused.
    slotOf[i] = static_cast<int>(params->cArgs - 1 - i);
  }

  DispatchCall call;
  call.member_ = member;
  call.flags_ = flags;
  call.args_.resize(formal.size());
  for (VARIANT& v : call.args_) VariantInit(&v);
  for (std::size_t p = 0; p < formal.size(); ++p) {
    VARIANT& arg = call.args_[p];
    const ParamDesc& f = formal[p];
    const VARIANT* given = slotOf[p] >= 0 ? &params->rgvarg[slotOf[p]] : nullptr;
    const bool givenMissing =
        given != nullptr && given->vt == VT_ERROR && given->scode == DISP_E_PARAMNOTFOUND;
    // An explicit "missing" VT_ERROR counts the same as an argument that was not given.
    if (given == nullptr || givenMissing) {
      if (!f.optional) {
        // Too few arguments without names is a wrong count; a hole left by names is a
        // required parameter left out.
        return named == 0 && given == nullptr ? DISP_E_BADPARAMCOUNT : DISP_E_PARAMNOTOPTIONAL;
      }
      arg.vt = VT_ERROR;
      arg.scode = DISP_E_PARAMNOTFOUND;
      continue;
    }
    HRESULT hr = S_OK;
    if (f.type & VT_BYREF) {
      // A reference must be a reference to exactly the declared type.
      if (given->vt != f.type || given->byref == nullptr) hr = DISP_E_TYPEMISMATCH;
      if (SUCCEEDED(hr)) arg = *given;  // borrowed: the caller owns what it points at
    } else if (f.type == VT_VARIANT) {
      // A by-reference argument is dereferenced into a copy that the call owns.
      hr = VariantCopyInd(&arg, given);
    } else {
      hr = VariantChangeType(&arg, given, 0, f.type);
      if (hr == DISP_E_BADVARTYPE) hr = DISP_E_TYPEMISMATCH;
    }
    if (FAILED(hr)) {
      // argErr gets the rgvarg index of the argument that failed, not its parameter position.
      if (argErr != nullptr) *argErr = static_cast<UINT>(slotOf[p]);
      return hr;
    }
  }

  HRESULT hr = S_OK;
  try {
    // An exception thrown by the handler becomes E_FAIL, with its text as the description.
    hr = (*handler)(call);
  } catch (const std::exception& e) {
    hr = call.Raise(E_FAIL, e.what());
  } catch (...) {
    hr = call.Raise(E_FAIL, "Unexpected failure");
  }
  // By-reference arguments are the caller's: keep them out of the call's clean-up.
  for (std::size_t p = 0; p < formal.size(); ++p) {
    if (call.args_[p].vt & VT_BYREF) VariantInit(&call.args_[p]);
  }
  if (FAILED(hr)) {
    // With library "Shapes" and interface "Circle", the source is "Shapes.Circle". Without a
    // library, it is the interface name alone.
    std::string source = lib_ != nullptr ? lib_->name : std::string();
    if (iface_ != nullptr) source += (source.empty() ? "" : ".") + iface_->name;
    FillException(excep, hr, source, call.description_);
    return DISP_E_EXCEPTION;
  }
  // A put never writes a result.
  if (result != nullptr && !isPut) {
    VariantInit(result);
    VARTYPE want = member->type;
    // An untyped declaration or an exact type match hands result_ over as it is, and result_ is
    // then emptied so the destructor leaves it alone. Otherwise the result is converted: a LONG 42
    // on a VT_BSTR member becomes "42".
    if (want == VT_EMPTY || want == VT_VOID || want == VT_VARIANT || call.result_.vt == want) {
      *result = call.result_;
      VariantInit(&call.result_);
    } else {
      hr = VariantChangeType(result, &call.result_, 0, want);
      if (FAILED(hr)) {
        FillException(excep, hr, iface_->name, "The result does not have the declared type");
        return DISP_E_EXCEPTION;
      }
    }
  }
  return S_OK;
}

// ---- calling --------------------------------------------------------------------------------

Variant::Variant(IDispatch* d) : Variant() {
  vt = VT_DISPATCH;
  pdispVal = d;
  // The Variant now holds a reference that VariantClear later releases.
  if (d != nullptr) d->AddRef();
}

Variant Variant::ByRef(VARTYPE type, void* target) {
  Variant v;
  v.vt = static_cast<VARTYPE>(type | VT_BYREF);
  // No reference is taken and nothing is copied, so target must outlive every use of the Variant.
  v.byref = target;
  return v;
}

Variant::Variant(const Variant& o) : Variant() { VariantCopy(this, &o); }
Variant::Variant(Variant&& o) noexcept : Variant() {
  // The VARIANT is copied shallowly and the source is emptied, so only one of the two owns the
  // value.
  static_cast<VARIANT&>(*this) = o;
  VariantInit(&o);
}
Variant& Variant::operator=(const Variant& o) {
  if (this != &o) VariantCopy(this, &o);
  return *this;
}
Variant& Variant::operator=(Variant&& o) noexcept {
  if (this != &o) {
    VariantClear(this);
    static_cast<VARIANT&>(*this) = o;
    VariantInit(&o);
  }
  return *this;
}

CallResult::CallResult(CallResult&& o) noexcept
    : hr(o.hr), value(std::move(o.value)), excep(o.excep), argErr(o.argErr) {
  // The moved-from excep is zeroed so that its strings are not freed twice.
  std::memset(&o.excep, 0, sizeof o.excep);
}

CallResult& CallResult::operator=(CallResult&& o) noexcept {
  if (this != &o) {
    // This object's own EXCEPINFO strings are freed before it takes over those of o.
    ClearExcepInfo(&excep);
    hr = o.hr;
    value = std::move(o.value);
    excep = o.excep;
    argErr = o.argErr;
    std::memset(&o.excep, 0, sizeof o.excep);
  }
  return *this;
}

namespace {
CallResult DoInvoke(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args,
                    bool put) {
  CallResult r;
  if (object == nullptr) {
    r.hr = E_POINTER;
    return r;
  }
  // rgvarg holds the arguments last first; plain copies, the Variants keep ownership.
  std::vector<VARIANTARG> reversed(args.rbegin(), args.rend());
  DISPID putId = DISPID_PROPERTYPUT;
  DISPPARAMS dp{reversed.empty() ? nullptr : reversed.data(), put ? &putId : nullptr,
                static_cast<UINT>(reversed.size()), put ? 1u : 0u};
  // A put passes no result pointer, and its single named DISPID_PROPERTYPUT is what
  // Dispatcher::Invoke requires of a put.
  r.hr = object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &dp, put ? nullptr : &r.value,
                        &r.excep, &r.argErr);
  return r;
}
}  // namespace

CallResult Invoke(IDispatch* object, DISPID id, WORD flags, const std::vector<Variant>& args) {
  return DoInvoke(object, id, flags, args, false);
}

CallResult PutProperty(IDispatch* object, DISPID id, const Variant& value) {
  return DoInvoke(object, id, DISPATCH_PROPERTYPUT, {value}, true);
}

DISPID GetDispID(IDispatch* object, std::string_view name) {
  if (object == nullptr) return DISPID_UNKNOWN;
  std::u16string w = Widen(name);
  LPOLESTR names[1] = {w.data()};
  DISPID id = DISPID_UNKNOWN;
  // Any failure, including an unknown name, returns DISPID_UNKNOWN. w stays alive across the call
  // because names points into it.
  if (FAILED(object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id))) return DISPID_UNKNOWN;
  return id;
}

}  // namespace rv::com
