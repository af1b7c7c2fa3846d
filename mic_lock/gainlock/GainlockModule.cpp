// The Gainlock module: the Mic control as a COM object, its class factory and the
// self-registration entry points.
#include <exception>
#include <mutex>

#include "mic_lock/gainlock/GainlockIds.h"
#include "mic_lock/gainlock/Mic.h"
#include "mic_lock/mixer/mxTrap.h"
#include "platform/com/com.h"
#include "platform/com/ole.h"

namespace {

using namespace gainlock;
using rv::com::DispatchCall;

// Fixed number of twips in one inch, used to convert the control's fixed size into the himetric
// units that GetExtent reports.
constexpr LONG kTwipsPerInch = 1440;
// Adding half of kTwipsPerInch before the integer division rounds to the nearest unit instead of
// truncating. For example, with 2540 himetric per inch, 300 twips gives (762000 + 720) / 1440 =
// 529.
constexpr LONG TwipsToHimetric(LONG twips) { return (twips * kHimetricPerInch + kTwipsPerInch / 2) / kTwipsPerInch; }

// COM face of one Mic instance. It answers IDispatch calls for the _Mic interface and the few
// IOleObject queries a host makes about size and status. All real work is passed on to mic_.
class CMic final : public rv::com::DispatchObject<IOleObject> {
 public:
  // Each handler captures this and is stored in the dispatcher, so handlers can only run while
  // this object exists. Each dispid here must match a member that TypeLibrary declares under the
  // same id.
  explicit CMic(std::shared_ptr<const rv::com::TypeLibDesc> lib) : DispatchObject(std::move(lib), IID__Mic) {
    auto& d = dispatcher();
    d.OnCall(dispidShowMic, [this](DispatchCall&) {
      mic_.ShowMic();
      return S_OK;
    });
    d.OnCall(dispidHideMic, [this](DispatchCall&) {
      mic_.HideMic();
      return S_OK;
    });
    // The first argument is read as a string and passed to Init. Init ignores its text and only
    // marks the instance ready.
    d.OnCall(dispidInit, [this](DispatchCall& c) {
      c.SetBoolResult(mic_.Init(c.String(0)));
      return S_OK;
    });
    d.OnCall(dispidActivate, [this](DispatchCall& c) {
      c.SetBoolResult(mic_.Activate());
      return S_OK;
    });
    d.OnGet(dispidLocked, [this](DispatchCall& c) {
      c.SetBoolResult(mic_.Locked());
      return S_OK;
    });
    d.OnPut(dispidLocked, [this](DispatchCall& c) {
      mic_.SetLocked(c.Bool(0));
      return S_OK;
    });
    d.OnGet(dispidVisible, [this](DispatchCall& c) {
      c.SetBoolResult(mic_.Visible());
      return S_OK;
    });
    // Volume has no trap of its own: a failure is the host's failed call.
    d.OnGet(dispidVolume, [this](DispatchCall& c) {
      // Any standard exception from the getter becomes E_FAIL, with the exception's text passed to
      // the host.
      try {
        c.SetResult(mic_.Volume());
        return S_OK;
      } catch (const std::exception& e) {
        return c.Raise(E_FAIL, e.what());
      }
    });
    // Mic::SetVolume throws mxError 380 for a percent outside 0..100. That case is mapped to
    // kErrInvalidPropertyValue so the host sees "Invalid property value". Other mixer errors and
    // any other exception become E_FAIL.
    d.OnPut(dispidVolume, [this](DispatchCall& c) {
      try {
        mic_.SetVolume(c.Long(0));
        return S_OK;
      } catch (const mic_lock::mxError& e) {
        return c.Raise(e.Number() == 380 ? kErrInvalidPropertyValue : E_FAIL, e.what());
      } catch (const std::exception& e) {
        return c.Raise(E_FAIL, e.what());
      }
    });
  }

  // The control has no content of its own and keeps its size whatever the host asks.
  STDMETHODIMP DoVerb(LONG, void*, IUnknown*, LONG, HWND, const RECT*) override { return E_NOTIMPL; }
  // Accepts any size without applying it, so the control keeps its fixed extent. The aspect is
  // checked before the pointer, so a null size with a wrong aspect gives DV_E_DVASPECT here, while
  // GetExtent gives E_POINTER.
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override {
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    if (size == nullptr) return E_POINTER;
    return S_OK;
  }
  // Always reports kSizeTwips by kSizeTwips, converted to himetric, for the content aspect.
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override {
    if (size == nullptr) return E_POINTER;
    if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
    *size = SIZEL{TwipsToHimetric(kSizeTwips), TwipsToHimetric(kSizeTwips)};
    return S_OK;
  }
  // Reports the control as invisible at run time, whatever aspect is asked.
  STDMETHODIMP GetMiscStatus(DWORD, DWORD* status) override {
    if (status == nullptr) return E_POINTER;
    *status = OLEMISC_INVISIBLEATRUNTIME;
    return S_OK;
  }

 private:
  // Holds only the ready flag; the panel it drives is reached through frmMain::Load.
  mic_lock::Mic mic_;
};

// Builds a CMic from the type library stored in this module's resources under IDR_TYPELIB. outer
// is passed on for aggregation.
HRESULT CreateControl(IUnknown* outer, REFIID iid, void** ppv) {
  return rv::com::CreateTypeLibObject<CMic>(IDR_TYPELIB, outer, iid, ppv);
}

// Registration data for the one class: it is registered as a control, with the type library's id
// and version 1.0.
rv::com::ClassRegistration ControlRegistration() {
  rv::com::ClassRegistration r;
  r.name = "Mic";
  r.progId = kProgId;
  r.control = true;
  r.typeLib = LIBID_Gainlock;
  r.version = "1.0";
  return r;
}

// Single-entry class table, shared by class-object lookup, registration and unregistration, so all
// three see the same CLSID and factory.
const rv::com::ServerClass kClasses[] = {{CLSID_Mic, &CreateControl, ControlRegistration()}};

}  // namespace

// Hands out the factory only for a CLSID listed in kClasses.
STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
// Registration writes both the class entries and the type library resource found under
// IDR_TYPELIB.
STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), IDR_TYPELIB, kClasses); }
