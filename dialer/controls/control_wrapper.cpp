/*
 * Keeps one counted reference to a control's IDispatch, taken from a hosted window or handed in
 * directly, and makes dispatch calls through it by identifier. Every call records its HRESULT in
 * m_lastResult. The typed getters replace that HRESULT with DISP_E_TYPEMISMATCH when the value
 * does not convert. Attaching, or detaching a wrapper that was attached, calls OnDispatchChanged
 * so a derived wrapper can rebuild what it made from the old interface.
 */
#include "dialer/controls/control_wrapper.h"

#include "platform/com/control_host.h"

bool CControlWrapper::Attach(HWND controlWindow) {
  IDispatch* disp = rv::com::HostedControlDispatch(controlWindow);
  // A window hosting no control also drops any control attached before, so no stale interface
  // stays.
  if (disp == nullptr) {
    Detach();
    return false;
  }
  m_pDispatch = rv::com::ComPtr<IDispatch>(disp);
  m_hWnd = controlWindow;
  // A fresh attach clears a failure left by calls on the previous control.
  m_lastResult = S_OK;
  // This runs after the members are set, so the derived wrapper already sees the new interface
  // through GetDispatch.
  OnDispatchChanged();
  return true;
}

bool CControlWrapper::AttachDispatch(IDispatch* disp) {
  if (disp == nullptr) {
    Detach();
    return false;
  }
  m_pDispatch = rv::com::ComPtr<IDispatch>(disp);
  m_hWnd = nullptr;
  m_lastResult = S_OK;
  OnDispatchChanged();
  return true;
}

void CControlWrapper::Detach() {
  // Notifies only when something was attached, so a second Detach changes nothing.
  const bool had = static_cast<bool>(m_pDispatch);
  m_pDispatch = nullptr;
  m_hWnd = nullptr;
  if (had) OnDispatchChanged();
}

bool CControlWrapper::CallMethod(DISPID id, const std::vector<rv::com::Variant>& args, rv::com::Variant* result) {
  if (!m_pDispatch) {
    m_lastResult = E_POINTER;
    return false;
  }
  rv::com::CallResult call = rv::com::CallMember(m_pDispatch.Get(), id, args);
  m_lastResult = call.hr;
  if (FAILED(call.hr)) return false;
  if (result != nullptr) *result = std::move(call.value);
  return true;
}

bool CControlWrapper::GetValue(DISPID id, rv::com::Variant* result) {
  if (!m_pDispatch) {
    m_lastResult = E_POINTER;
    return false;
  }
  rv::com::CallResult call = rv::com::GetProperty(m_pDispatch.Get(), id);
  m_lastResult = call.hr;
  if (FAILED(call.hr)) return false;
  *result = std::move(call.value);
  return true;
}

bool CControlWrapper::PutValue(DISPID id, const rv::com::Variant& value) {
  if (!m_pDispatch) {
    m_lastResult = E_POINTER;
    return false;
  }
  rv::com::CallResult call = rv::com::PutProperty(m_pDispatch.Get(), id, value);
  m_lastResult = call.hr;
  return SUCCEEDED(call.hr);
}

long CControlWrapper::GetLong(DISPID id, long fallback) {
  rv::com::Variant v;
  long out = 0;
  // A failed get keeps the call's HRESULT, while a value that arrived but does not convert is
  // recorded as a type mismatch, so LastResult tells the two apart.
  if (!GetValue(id, &v)) return fallback;
  if (!ToLong(v, &out)) {
    m_lastResult = DISP_E_TYPEMISMATCH;
    return fallback;
  }
  return out;
}

bool CControlWrapper::GetBool(DISPID id, bool fallback) {
  rv::com::Variant v;
  bool out = false;
  if (!GetValue(id, &v)) return fallback;
  if (!ToBool(v, &out)) {
    m_lastResult = DISP_E_TYPEMISMATCH;
    return fallback;
  }
  return out;
}

std::string CControlWrapper::GetString(DISPID id) {
  rv::com::Variant v;
  std::string out;
  if (!GetValue(id, &v)) return {};
  if (!ToString(v, &out)) {
    m_lastResult = DISP_E_TYPEMISMATCH;
    return {};
  }
  return out;
}

bool CControlWrapper::ToLong(const VARIANT& v, long* out) {
  rv::com::Variant number;
  // VT_EMPTY is refused first because VariantChangeType would turn it into 0; a string such as
  // "12" converts to 12.
  if (v.vt == VT_EMPTY || FAILED(VariantChangeType(&number, &v, 0, VT_I4))) return false;
  *out = number.lVal;
  return true;
}

bool CControlWrapper::ToBool(const VARIANT& v, bool* out) {
  rv::com::Variant flag;
  // An empty value would otherwise read as false; a number converts with 0 as false and any other
  // value as true.
  if (v.vt == VT_EMPTY || FAILED(VariantChangeType(&flag, &v, 0, VT_BOOL))) return false;
  *out = flag.boolVal != VARIANT_FALSE;
  return true;
}

bool CControlWrapper::ToString(const VARIANT& v, std::string* out) {
  // Only a BSTR counts, and numbers are not turned into text.
  if (v.vt != VT_BSTR) return false;
  *out = rv::com::FromBstr(v.bstrVal);
  return true;
}
