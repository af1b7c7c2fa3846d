// The Tonesift module: class factories for the control and its property page, and the
// self-registration entry points.
#include <mutex>

#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderCtl.h"
#include "platform/com/com.h"

namespace {

using namespace tonesift;

// The 10-second rule of the key sequences counts the first key from here.
const DWORD g_loadTick = GetTickCount();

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
    return rv::com::MakeObject<CRODEZerozAdaderCtrl>(lib, g_loadTick)->QueryInterface(iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The property page only shows its text; hosts that ask for it get the object.
class CRODEZerozAdaderPropPage final : public rv::com::Object<IUnknown> {};

rv::com::ClassRegistration ControlRegistration() {
  rv::com::ClassRegistration r;
  r.name = "RODEZerozAdader Control";  // string 1
  r.progId = kControlProgId;
  r.control = true;
  r.insertable = true;
  r.miscStatus = kMiscStatus;
  r.toolboxBitmap = IDB_RODEZEROZADADER;
  r.typeLib = LIBID_RODEZEROZADADERLib;
  r.version = "1.0";
  return r;
}

rv::com::ClassRegistration PropPageRegistration() {
  rv::com::ClassRegistration r;
  r.name = "RODEZerozAdader Property Page";  // string 2
  r.progId = kPropPageProgId;
  return r;
}

const rv::com::ServerClass kClasses[] = {
    {CLSID_RODEZerozAdader, &CreateControl, ControlRegistration()},
    {CLSID_RODEZerozAdaderPropPage, &rv::com::CreateInstanceOf<CRODEZerozAdaderPropPage>,
     PropPageRegistration()},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
STDAPI DllRegisterServer() {
  return rv::com::RegisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses);
}
STDAPI DllUnregisterServer() {
  return rv::com::UnregisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses);
}
