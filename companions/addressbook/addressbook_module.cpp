// The address book module: the control's class factory and the self-registration entry points.
#include <mutex>

#include "companions/addressbook/addressbook_ctl.h"
#include "platform/com/com.h"

namespace {

using namespace addressbook;

// Hands the outer unknown, requested interface and out-pointer unchanged to the shared factory,
// naming the IDR_TYPELIB resource as CAddressBookCtrl's type information.
HRESULT CreateControl(IUnknown* outer, REFIID iid, void** ppv) {
  return rv::com::CreateTypeLibObject<CAddressBookCtrl>(IDR_TYPELIB, outer, iid, ppv);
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

// The only class served; the same table feeds DllGetClassObject, DllRegisterServer and
// DllUnregisterServer, so an entry added here is created and registered alike.
const rv::com::ServerClass kClasses[] = {{CLSID_AddressBook, &CreateControl, ControlRegistration()}};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
