// The address book control's IDispatch as the dialer's address book wrapper calls it.
#pragma once

#include <vector>

#include "dialer/addr_book_control.h"
#include "platform/com/interfaces.h"

// Holds a reference to the control's dispatch interface for its own lifetime. Arguments go as
// VARIANTs (strings as BSTRs); a property put passes its value as the named DISPID_PROPERTYPUT
// argument. Results come back as 32-bit integers (any whole-number VARIANT), booleans or
// strings.
class CAddrBookDispatch final : public IAddrBookDispatch {
 public:
  explicit CAddrBookDispatch(IDispatch* control);
  ~CAddrBookDispatch() override;
  CAddrBookDispatch(const CAddrBookDispatch&) = delete;
  CAddrBookDispatch& operator=(const CAddrBookDispatch&) = delete;

  HRESULT Invoke(LONG dispId, AddrBookCall kind, const std::vector<AddrBookValue>& args,
                 AddrBookValue* result) override;

 private:
  IDispatch* m_pControl;
};
