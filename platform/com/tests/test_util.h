// Small helpers shared by the COM tests.
#pragma once

#include <string>

#include "platform/com/com.h"

namespace rv::comtest {

// "I4:5", "BSTR:text", "BOOL:-1", "EMPTY", ... for comparing results in tables.
inline std::string Show(const VARIANT& v) {
  // These types are printed directly. VT_BOOL shows its raw value, so true prints as -1.
  switch (v.vt) {
    case VT_EMPTY: return "EMPTY";
    case VT_NULL: return "NULL";
    case VT_I2: return "I2:" + std::to_string(v.iVal);
    case VT_I4: return "I4:" + std::to_string(v.lVal);
    case VT_BOOL: return "BOOL:" + std::to_string(v.boolVal);
    case VT_BSTR: return "BSTR:" + rv::com::FromBstr(v.bstrVal);
    case VT_DISPATCH: return v.pdispVal != nullptr ? "DISPATCH" : "DISPATCH:null";
    case VT_ERROR: return "ERROR";
    default: break;
  }
  // Other types are converted to a BSTR. R8 and R4 get their own prefixes, other convertible types
  // get "vt<number>:", and unconvertible ones get only "vt<number>".
  VARIANT text;
  VariantInit(&text);
  if (FAILED(VariantChangeType(&text, &v, 0, VT_BSTR))) return "vt" + std::to_string(v.vt);
  std::string prefix = v.vt == VT_R8 ? "R8:" : v.vt == VT_R4 ? "R4:" : "vt" + std::to_string(v.vt) + ":";
  std::string out = prefix + rv::com::FromBstr(text.bstrVal);
  // Frees the BSTR that VariantChangeType allocated.
  VariantClear(&text);
  return out;
}

// An IDispatch sink that records the events it gets ("Pinged hi", "Counted 1") and may fail.
class RecordingSink final : public rv::com::Object<IDispatch> {
 public:
  // kFail returns E_FAIL from Invoke, kThrow throws out of it, and kRewrite replaces every
  // by-reference string argument. Every mode logs the call first.
  enum class Mode { kOk, kFail, kThrow, kRewrite };
  RecordingSink(std::string name, std::vector<std::string>* log, Mode mode = Mode::kOk)
      : name_(std::move(name)), log_(log), mode_(mode) {}
  // Reports no type information, and the two type methods below are not implemented.
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    std::string entry = name_ + " " + std::to_string(id);
    // DISPPARAMS holds arguments in reverse order, so counting down from cArgs logs them left to
    // right. The post-decrement test stops after index 0.
    for (UINT i = p->cArgs; i-- > 0;) {
      const VARIANT& a = p->rgvarg[i];
      if (a.vt == (VT_BSTR | VT_BYREF)) {
        entry += " " + rv::com::FromBstr(*a.pbstrVal);
        if (mode_ == Mode::kRewrite) {
          // The caller's string is freed before the new one is stored, so the caller receives the
          // replacement.
          SysFreeString(*a.pbstrVal);
          *a.pbstrVal = rv::com::ToBstr("rewritten by " + name_);
        }
      } else {
        entry += " " + Show(a);
      }
    }
    log_->push_back(entry);
    if (mode_ == Mode::kFail) return E_FAIL;
    if (mode_ == Mode::kThrow) throw std::runtime_error("sink failed");
    return S_OK;
  }

 private:
  std::string name_;
  // Not owned: the vector must outlive the sink.
  std::vector<std::string>* log_;
  Mode mode_;
};

}  // namespace rv::comtest
