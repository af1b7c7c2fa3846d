#include "dialer/addr_book_control.h"

#include <type_traits>
#include <utility>

namespace {
// Returned by the wrapper itself; the numbers of the dispatch interface.
constexpr HRESULT kDispTypeMismatch = static_cast<HRESULT>(0x80020005);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);  // E_POINTER: no control
}  // namespace

template <typename T>
HRESULT C_AddrBook::Call(LONG id, AddrBookCall kind, std::vector<AddrBookValue> args, T* out) {
  if (!m_pControl) return kPointer;
  AddrBookValue result;
  HRESULT hr = m_pControl->Invoke(id, kind, args, &result);
  if (hr < 0) return hr;
  if constexpr (!std::is_same_v<T, std::monostate>) {
    T* value = std::get_if<T>(&result);
    if (!value) return kDispTypeMismatch;
    *out = std::move(*value);
  }
  return hr;
}

HRESULT C_AddrBook::SetAddressFile(const std::string& fileName) {
  return Call<std::monostate>(DISPID_ADDRBOOK_ADDRESSFILE, AddrBookCall::Put, {fileName}, nullptr);
}

HRESULT C_AddrBook::GetEntryCount(LONG* count) {
  return Call(DISPID_ADDRBOOK_ENTRYCOUNT, AddrBookCall::Get, {}, count);
}

HRESULT C_AddrBook::Entry(LONG index, std::string* text) {
  return Call(DISPID_ADDRBOOK_ENTRY, AddrBookCall::Method, {index}, text);
}

HRESULT C_AddrBook::ShowEditor(const std::string& ownerTitle, const std::string& ownerClass,
                               bool* result) {
  return Call(DISPID_ADDRBOOK_SHOWEDITOR, AddrBookCall::Method, {ownerTitle, ownerClass}, result);
}

HRESULT C_AddrBook::GetNeedsClose(bool* needsClose) {
  return Call(DISPID_ADDRBOOK_NEEDSCLOSE, AddrBookCall::Get, {}, needsClose);
}

HRESULT C_AddrBook::Close() {
  return Call<std::monostate>(DISPID_ADDRBOOK_CLOSE, AddrBookCall::Method, {}, nullptr);
}
