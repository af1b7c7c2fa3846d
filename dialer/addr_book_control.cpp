/*
 * Turns each address book member into one typed call through the Call template. Call invokes the
 * current IAddrBookDispatch, takes the expected alternative out of the returned AddrBookValue and
 * records the outcome with SetLastResult. The HRESULT overloads report that outcome, and the value
 * overloads built on them give 0, empty or false on failure. OnDispatchChanged rebuilds the
 * CAddrBookDispatch whenever the base wrapper attaches or detaches, so calls follow the attached
 * control.
 */
#include "dialer/addr_book_control.h"

#include <type_traits>
#include <utility>

#include "dialer/addr_book_dispatch.h"

namespace {
// Returned by the wrapper itself; the numbers of the dispatch interface.
constexpr HRESULT kDispTypeMismatch = static_cast<HRESULT>(0x80020005);
constexpr HRESULT kPointer = static_cast<HRESULT>(0x80004003);  // E_POINTER: no control
}  // namespace

template <typename T>
HRESULT C_AddrBook::Call(LONG id, AddrBookCall kind, std::vector<AddrBookValue> args, T* out) {
  // With no interface the control is not called, and E_POINTER is both recorded and returned.
  if (!m_pControl) {
    SetLastResult(kPointer);
    return kPointer;
  }
  AddrBookValue result;
  HRESULT hr = m_pControl->Invoke(id, kind, args, &result);
  // For std::monostate (the put and Close) the result is ignored, so the null out pointer is never
  // touched.
  if constexpr (!std::is_same_v<T, std::monostate>) {
    // A successful call whose result holds another alternative, or nothing, becomes a type
    // mismatch. For example, NeedsClose answered with a LONG 1 fails rather than reading true. On
    // any failure *out keeps its value.
    T* value = hr < 0 ? nullptr : std::get_if<T>(&result);
    if (hr >= 0 && !value) hr = kDispTypeMismatch;
    if (value) *out = std::move(*value);
  }
  SetLastResult(hr);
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

LONG C_AddrBook::GetEntryCount() {
  LONG count = 0;
  return SUCCEEDED(GetEntryCount(&count)) ? count : 0;
}

std::string C_AddrBook::Entry(LONG index) {
  std::string text;
  return SUCCEEDED(Entry(index, &text)) ? text : std::string();
}

bool C_AddrBook::ShowEditor(const std::string& ownerTitle, const std::string& ownerClass) {
  bool result = false;
  return SUCCEEDED(ShowEditor(ownerTitle, ownerClass, &result)) && result;
}

bool C_AddrBook::GetNeedsClose() {
  bool needsClose = false;
  return SUCCEEDED(GetNeedsClose(&needsClose)) && needsClose;
}

void C_AddrBook::OnDispatchChanged() {
  // A wrapper given its interface by the caller keeps it until it is attached to a control.
  if (m_pAttached && m_pControl == m_pAttached.get()) m_pControl = nullptr;
  // This releases only this wrapper's share, so copies made earlier keep the old CAddrBookDispatch
  // and its control reference alive.
  m_pAttached.reset();
  // After a detach no new object is made, so a formerly attached wrapper has no interface and its
  // calls return E_POINTER.
  if (IDispatch* disp = GetDispatch()) {
    m_pAttached = std::make_shared<CAddrBookDispatch>(disp);
    m_pControl = m_pAttached.get();
  }
}
