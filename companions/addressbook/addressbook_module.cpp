// The address book module: the control's class factory and the self-registration entry points.
#include <mutex>

#include "companions/addressbook/addressbook_ctl.h"
#include "platform/com/com.h"

namespace {

using namespace addressbook;

HRESULT Library(std::shared_ptr<const rv::com::TypeLibDesc>* lib) {
  static std::mutex lock;
  static std::shared_ptr<const rv::com::TypeLibDesc> cached;
  std::lock_guard<std::mutex> guard(lock);
  if (cached == nullptr) {
    HRESULT hr = rv::com::LoadTypeLibResource(rv::com::ThisModule(), IDR_TYPELIB, &cached);
    if (FAILED(hr)) return hr;
  }
  *lib = cached;
  return S_OK;
}

HRESULT CreateControl(IUnknown* outer, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  std::shared_ptr<const rv::com::TypeLibDesc> lib;
  HRESULT hr = Library(&lib);
  if (FAILED(hr)) return hr;
  try {
    return rv::com::MakeObject<CAddressBookCtrl>(lib)->QueryInterface(iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

rv::com::ClassRegistration ControlRegistration() {
  rv::com::ClassRegistration r;
  r.name = "Address Book Control";
  r.progId = kControlProgId;
  r.control = true;
  r.typeLib = LIBID_AddressBookLib;
  r.version = "1.0";
  return r;
}

const rv::com::ServerClass kClasses[] = {{CLSID_AddressBook, &CreateControl, ControlRegistration()}};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
