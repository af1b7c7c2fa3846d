// In-process servers: what a module that serves COM classes writes.
//
// A server module is a shared library exporting DllGetClassObject, DllCanUnloadNow,
// DllRegisterServer and DllUnregisterServer. It is built with rv_add_com_server (CMake), which
// keeps its symbols to itself and links the runtime's shared libraries, so the module and the
// process that loads it share one runtime.
// A module describes its classes once and forwards its entry points here:
//
//   const rv::com::ServerClass kClasses[] = {{kClsidCalc, &rv::com::CreateInstanceOf<Calc>, {...}}};
//   STDAPI DllGetClassObject(REFCLSID c, REFIID i, LPVOID* p) { return rv::com::GetClassObject(kClasses, c, i, p); }
//   STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
//   STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), 1, kClasses); }
//   STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), 1, kClasses); }
//
// Registration writes, under HKEY_CLASSES_ROOT, the layout Windows tools expect:
//   CLSID\{clsid}                     (default) = name
//     InprocServer32                  (default) = module's Windows path, ThreadingModel
//     ProgID, VersionIndependentProgID (default) = the ProgIDs, when given
//     Control, Insertable             empty keys, when asked for
//     MiscStatus                      (default) = "0"; MiscStatus\1 (default) = the bits
//     ToolboxBitmap32                 (default) = "module path, bitmap id"
//     TypeLib, Version                (default) = {libid}, "1.0"
//   <ProgID>                          (default) = name; CLSID (default) = {clsid}
//   <VersionIndependentProgID>        (default) = name; CLSID; CurVer = <ProgID>
// and the type library's keys (RegisterTypeLib). Unregistration removes those keys, and the
// shared parents (CLSID, TypeLib, Interface) only when nothing else is left in them.
#pragma once

#include <mutex>
#include <new>
#include <optional>
#include <span>
#include <string>

#include "platform/com/interfaces.h"
#include "platform/com/object.h"
#include "platform/com/typelib.h"

namespace rv::com {

struct ClassRegistration {
  std::string name;  // CLSID\{clsid} default value and the ProgID keys' default values
  std::string progId;
  std::string versionIndependentProgId;
  std::string threadingModel = "Apartment";  // empty: no ThreadingModel value
  bool control = false;
  bool insertable = false;
  std::optional<DWORD> miscStatus;  // OLEMISC_* bits for DVASPECT_CONTENT
  WORD toolboxBitmap = 0;           // bitmap resource id; 0: no ToolboxBitmap32
  GUID typeLib = GUID_NULL;         // GUID_NULL: no TypeLib / Version keys
  std::string version;              // type library version, "1.0"
};

using CreateInstanceFn = HRESULT (*)(IUnknown* outer, REFIID iid, void** ppv);

struct ServerClass {
  CLSID clsid;
  CreateInstanceFn create;
  ClassRegistration registration;
};

// This module's handle: its load base, where its ELF header is mapped.
extern "C" const char __ehdr_start __attribute__((visibility("hidden")));
inline HMODULE ThisModule() {
  return reinterpret_cast<HMODULE>(const_cast<char*>(&__ehdr_start));
}

// Creates a T (default-constructed) and hands out `iid`; no aggregation.
template <class T>
HRESULT CreateInstanceOf(IUnknown* outer, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  try {
    ComPtr<T> object = MakeObject<T>();
    return object->QueryInterface(iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// A class factory for one class. It counts as a live object of the module, so the module
// stays loaded while a host keeps the factory.
class ClassFactory final : public Object<IClassFactory> {
 public:
  explicit ClassFactory(CreateInstanceFn create) : create_(create) {}
  STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** ppv) override {
    return create_(outer, iid, ppv);
  }
  STDMETHODIMP LockServer(BOOL lock) override {
    if (lock) {
      LockCount().fetch_add(1);
    } else {
      LockCount().fetch_sub(1);
    }
    return S_OK;
  }

 private:
  CreateInstanceFn create_;
};

inline HRESULT GetClassObject(std::span<const ServerClass> classes, REFCLSID clsid, REFIID iid,
                              void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  for (const ServerClass& c : classes) {
    if (!IsEqualCLSID(c.clsid, clsid)) continue;
    try {
      ComPtr<ClassFactory> factory = MakeObject<ClassFactory>(c.create);
      return factory->QueryInterface(iid, ppv);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

inline HRESULT CanUnloadNow() {
  return ObjectCount().load() == 0 && LockCount().load() == 0 ? S_OK : S_FALSE;
}

// Writes / removes one class's keys. `modulePath` is the Windows path of the module.
// Registry failures give SELFREG_E_CLASS.
HRESULT RegisterServerClass(REFCLSID clsid, const ClassRegistration& reg, LPCSTR modulePath);
HRESULT UnregisterServerClass(REFCLSID clsid, const ClassRegistration& reg);

// DllRegisterServer: the type library from "TYPELIB" resource `typeLibResource` (0: none;
// failure gives SELFREG_E_TYPELIB), then every class (failure gives SELFREG_E_CLASS).
HRESULT RegisterServer(HMODULE module, WORD typeLibResource, std::span<const ServerClass> classes);
// DllUnregisterServer: the type library (version and libid from the resource; failure gives
// SELFREG_E_TYPELIB), then every class with its ProgIDs (SELFREG_E_CLASS).
HRESULT UnregisterServer(HMODULE module, WORD typeLibResource, std::span<const ServerClass> classes);

// The Windows path of a loaded module ("Z:\...\name.dll"); empty when unknown.
std::string ModuleWindowsPath(HMODULE module);

// The type library of the calling module (resource `typeLibId`), loaded once and shared by every
// object the module makes. Inline, so each module keeps its own copy.
inline HRESULT ModuleTypeLib(WORD typeLibId, std::shared_ptr<const TypeLibDesc>* lib) {
  static std::mutex lock;
  static std::shared_ptr<const TypeLibDesc> cached;
  std::lock_guard<std::mutex> guard(lock);
  if (cached == nullptr) {
    HRESULT hr = LoadTypeLibResource(ThisModule(), typeLibId, &cached);
    if (FAILED(hr)) return hr;
  }
  *lib = cached;
  return S_OK;
}

// The class-factory step of a control whose dispatch is driven by the module's type library:
// no aggregation, T constructed from the library, the asked interface returned.
template <class T>
HRESULT CreateTypeLibObject(WORD typeLibId, IUnknown* outer, REFIID iid, void** ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (outer != nullptr) return CLASS_E_NOAGGREGATION;
  std::shared_ptr<const TypeLibDesc> lib;
  HRESULT hr = ModuleTypeLib(typeLibId, &lib);
  if (FAILED(hr)) return hr;
  try {
    return MakeObject<T>(lib)->QueryInterface(iid, ppv);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace rv::com
