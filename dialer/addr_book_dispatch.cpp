/*
 * Adapts the control's IDispatch to IAddrBookDispatch. Each AddrBookValue argument becomes a
 * rv::com::Variant in the same order, and the call kind chooses a property put, a property get or
 * a method invoke. The returned VARIANT is mapped back into an AddrBookValue. The object holds one
 * reference to the control from construction to destruction.
 */
#include "dialer/addr_book_dispatch.h"

#include <string>

#include "platform/com/dispatch.h"

CAddrBookDispatch::CAddrBookDispatch(IDispatch* control) : m_pControl(control) {
  if (m_pControl) m_pControl->AddRef();
}

CAddrBookDispatch::~CAddrBookDispatch() {
  if (m_pControl) m_pControl->Release();
}

HRESULT CAddrBookDispatch::Invoke(LONG dispId, AddrBookCall kind,
                                  const std::vector<AddrBookValue>& args, AddrBookValue* result) {
  if (!m_pControl) return E_POINTER;
  std::vector<rv::com::Variant> variants;
  for (const AddrBookValue& arg : args) {
    if (const LONG* n = std::get_if<LONG>(&arg)) variants.emplace_back(*n);
    else if (const bool* b = std::get_if<bool>(&arg)) variants.emplace_back(*b);
    else if (const std::string* s = std::get_if<std::string>(&arg)) variants.emplace_back(std::string_view(*s));
    else variants.emplace_back();
  }

  rv::com::CallResult call;
  switch (kind) {
    case AddrBookCall::Put:
      // A put carries exactly one value; any other count is refused before the control is called.
      if (variants.size() != 1) return DISP_E_BADPARAMCOUNT;
      call = rv::com::PutProperty(m_pControl, dispId, variants[0]);
      break;
    case AddrBookCall::Get:
      call = rv::com::Invoke(m_pControl, dispId, DISPATCH_PROPERTYGET, variants);
      break;
    case AddrBookCall::Method:
      call = rv::com::Invoke(m_pControl, dispId, DISPATCH_METHOD, variants);
      break;
  }
  if (FAILED(call.hr)) return call.hr;

  if (result) {
    VARIANT& value = call.value;
    rv::com::Variant number;
    if (value.vt == VT_EMPTY) {
      *result = std::monostate{};
    } else if (value.vt == VT_BOOL) {
      *result = value.boolVal != VARIANT_FALSE;
    } else if (value.vt == VT_BSTR) {
      *result = rv::com::FromBstr(value.bstrVal);
    } else if (SUCCEEDED(VariantChangeType(&number, &value, 0, VT_I4))) {
      *result = number.lVal;
    } else {
      // A result that is not empty, a boolean or a string, and that cannot convert to a 32-bit
      // integer, fails here even though the control succeeded. A short or a double does convert.
      return DISP_E_TYPEMISMATCH;
    }
  }
  // The call's own HRESULT is returned, so a success code other than S_OK reaches the caller.
  return call.hr;
}
