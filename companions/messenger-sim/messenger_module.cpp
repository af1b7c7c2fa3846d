// The messenger stand-in's module: class factories and self-registration.
#include "companions/messenger-sim/messenger_ids.h"
#include "companions/messenger-sim/messenger_objects.h"
#include "platform/com/com.h"

namespace {

using namespace messengersim;

// Builds the object with its type information from the TYPELIB resource IDR_TYPELIB, passing on
// the outer unknown and requested interface.
HRESULT CreateApp(IUnknown* outer, REFIID iid, void** ppv) {
  return rv::com::CreateTypeLibObject<CMessengerApp>(IDR_TYPELIB, outer, iid, ppv);
}
HRESULT CreateApi(IUnknown* outer, REFIID iid, void** ppv) {
  return rv::com::CreateTypeLibObject<CMessenger>(IDR_TYPELIB, outer, iid, ppv);
}

// Both classes share the library id and version 1.0; only the display name and ProgID differ.
rv::com::ClassRegistration Registration(const char* name, const char* progId) {
  rv::com::ClassRegistration r;
  r.name = name;
  r.progId = progId;
  r.typeLib = LIBID_MessengerSim;
  r.version = "1.0";
  return r;
}

// The API class is reached by its class id only.
const rv::com::ServerClass kClasses[] = {
    {CLSID_MessengerApp, &CreateApp, Registration("Messenger Application", kMessengerAppProgId)},
    {CLSID_Messenger, &CreateApi, Registration("Messenger API", "")},
};

}  // namespace

// Serves class objects only for the class ids listed in kClasses.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
// Registration and unregistration both go through the same table and type library resource, so the
// two stay symmetrical.
STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
