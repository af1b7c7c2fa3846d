// The base of the dialer's wrappers of hosted controls: the control's dispatch interface,
// called by dispatch identifier.
//
// A wrapper holds its own reference to the control's IDispatch (so the object outlives a
// wrapper that outlives the dialog, although the control's window does not) and never throws:
// a failed call gives the member's neutral value.
#pragma once

#include <string>
#include <vector>

#include "platform/com/dispatch.h"
#include "platform/com/interfaces.h"
#include "platform/com/object.h"
#include "platform/core/win_types.h"

class CControlWrapper {
 public:
  CControlWrapper() = default;
  CControlWrapper(const CControlWrapper&) = default;
  CControlWrapper& operator=(const CControlWrapper&) = default;
  virtual ~CControlWrapper() = default;

  // The control of a hosted window (GetDlgItem(dialog, id)); false, and nothing attached, when
  // the window hosts no control.
  bool Attach(HWND controlWindow);
  // A control created without a dialog; AddRefs. False for null.
  bool AttachDispatch(IDispatch* disp);
  void Detach();
  IDispatch* GetDispatch() const { return m_pDispatch.Get(); }
  HWND GetSafeHwnd() const { return m_hWnd; }
  bool IsAttached() const { return static_cast<bool>(m_pDispatch); }

  // The failure of the last call through this wrapper (S_OK after a success).
  HRESULT LastResult() const { return m_lastResult; }

 protected:
  // Called after the attached control changed (attached, re-attached or detached).
  virtual void OnDispatchChanged() {}
  // For calls a derived wrapper makes by other means.
  void SetLastResult(HRESULT hr) { m_lastResult = hr; }

  // Calls by DISPID, recording the outcome in LastResult. The value holders give `fallback`
  // when the call fails or the result does not convert.
  bool CallMethod(DISPID id, const std::vector<rv::com::Variant>& args = {},
                  rv::com::Variant* result = nullptr);
  bool GetValue(DISPID id, rv::com::Variant* result);
  bool PutValue(DISPID id, const rv::com::Variant& value);
  long GetLong(DISPID id, long fallback);
  bool GetBool(DISPID id, bool fallback);
  std::string GetString(DISPID id);

  // A VARIANT result converted to the type; false when it does not convert.
  static bool ToLong(const VARIANT& v, long* out);
  static bool ToBool(const VARIANT& v, bool* out);
  static bool ToString(const VARIANT& v, std::string* out);

 private:
  rv::com::ComPtr<IDispatch> m_pDispatch;
  HWND m_hWnd = nullptr;
  HRESULT m_lastResult = S_OK;
};
