// The test server module: the Accumulator class, its type library read from the module's own
// resources, and the four entry points.
#include <mutex>

#include "platform/com/com.h"
#include "platform/com/tests/accumulator.h"

namespace {

using namespace rv::comtest;

// The description the dispatch interface runs on, read once from "TYPELIB" 1.
HRESULT Library(std::shared_ptr<const rv::com::TypeLibDesc>* lib) {
  // The first successful load is shared by every later object. A failed load leaves cached null,
  // so the next creation tries again.
  static std::mutex lock;
  static std::shared_ptr<const rv::com::TypeLibDesc> cached;
  std::lock_guard<std::mutex> guard(lock);
  if (cached == nullptr) {
    HRESULT hr = rv::com::LoadTypeLibResource(rv::com::ThisModule(), 1, &cached);
    if (FAILED(hr)) return hr;
  }
  *lib = cached;
  return S_OK;
}

// Refuses aggregation, then builds an Accumulator on the shared description and returns the
// interface asked for. Any exception during construction is reported as E_OUTOFMEMORY.
HRESULT CreateAccumulator(IUnknown* outer, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  std::shared_ptr<const rv::com::TypeLibDesc> lib;
  HRESULT hr = Library(&lib);
  if (FAILED(hr)) return hr;
  try {
    return rv::com::MakeObject<Accumulator>(lib)->QueryInterface(iid, ppv);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

rv::com::ClassRegistration AccumulatorRegistration() {
  rv::com::ClassRegistration r;
  r.name = "Accumulator Control";
  r.progId = kProgId;
  r.versionIndependentProgId = kVersionIndependentProgId;
  r.control = true;
  r.insertable = true;
  r.miscStatus = 132497;
  r.toolboxBitmap = 1;
  r.typeLib = kLibId;
  r.version = "1.0";
  return r;
}

// The one table that class-object lookup, registration and unregistration all read, so a class
// added here is served and registered alike.
const rv::com::ServerClass kClasses[] = {
    {kClsidAccumulator, &CreateAccumulator, AccumulatorRegistration()},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), 1, kClasses); }
STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), 1, kClasses); }
