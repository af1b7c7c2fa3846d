// A messenger for Tunegate's tests in one process: the application object and the API object
// with the members Tunegate calls. Each call, and each object's end, is written down in the
// registry (HKLM\Software\RecordingMessenger, "Calls", one line each) where the test reads it;
// an object's end notes the tuning result at that moment. A wizard request makes a wizard
// dialog on the calling thread. "FailLaunch" = "1" makes the application object's request
// fail.
#include <memory>
#include <string>

#include "platform/com/com.h"
#include "platform/registry/registry.h"
#include "platform/window/dialog.h"
#include "tuning/shared/mdRegistry.h"
#include "tuning/shared/tuning_result.h"

namespace {

// The application object's identifiers; frmMain reaches this class through its ProgID, which is
// registered for it in kClasses below.
const CLSID CLSID_App = rv::com::MakeGuid("{6F1C2A10-3B5D-4E7F-9A21-0C4D8E6B1F32}");
const IID IID_App = rv::com::MakeGuid("{6F1C2A11-3B5D-4E7F-9A21-0C4D8E6B1F32}");
// These are the same class and interface identifiers that frmMain passes to CoCreateInstance, so
// its fallback path creates Api.
const CLSID CLSID_Api = rv::com::MakeGuid("{B69003B3-C55E-4B48-836C-BC5946FC3B28}");
const IID IID_Api = rv::com::MakeGuid("{D50C3386-0F89-48F8-B204-3604629DEE10}");
constexpr char kKey[] = "Software\\RecordingMessenger";

// Appends one line by reading the whole Calls value and writing it back. A missing value reads as
// the empty default, so the first note starts the list. Tests compare the full text, so the order
// of notes matters.
void Note(const std::string& line) {
  std::string calls;
  tuning::RegGetString(HKEY_LOCAL_MACHINE, kKey, "Calls", calls, std::string());
  tuning::RegSetString(HKEY_LOCAL_MACHINE, kKey, "Calls", calls + line + "\n");
}

// Handles no message; the dialog exists only to be found by title and closed.
INT_PTR Quiet(HWND, UINT, WPARAM, LPARAM) { return FALSE; }
// Makes a modeless top-level dialog of class #32770 with the given title, the shape
// FindAudioWizardWindow matches. It has no owner, and its handle is not kept.
void OpenWizard(const char* title) {
  rv::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION;
  t.cx = 100;
  t.cy = 50;
  t.caption = title;
  CreateDialogIndirectParam(nullptr, t, nullptr, Quiet, 0);
}

// Built once and shared by both classes. The dispatch ids 1 and 2 given here are the ones the
// OnGet and OnCall handlers below attach to.
std::shared_ptr<const rv::com::TypeLibDesc> Library() {
  static const auto lib = [] {
    using rv::com::MemberKind;
    auto l = std::make_shared<rv::com::TypeLibDesc>();
    // Both wizard methods take one 32-bit integer: frmMain passes its narrowed window handle to
    // the application object and 0 to the API object.
    const rv::com::ParamDesc window{"hwnd", VT_I4, false};
    rv::com::InterfaceDesc app;
    app.iid = IID_App;
    app.name = "IApp";
    app.members = {{1, "Name", MemberKind::kProperty, VT_BSTR, {}, true, 0, ""},
                   {2, "LaunchAudioTuningWizard", MemberKind::kMethod, VT_EMPTY, {window}, false, 0, ""}};
    rv::com::InterfaceDesc api;
    api.iid = IID_Api;
    api.name = "IApi";
    api.members = {{1, "MyStatus", MemberKind::kProperty, VT_I4, {}, true, 0, ""},
                   {2, "MediaWizard", MemberKind::kMethod, VT_EMPTY, {window}, false, 0, ""}};
    l->interfaces = {app, api};
    return std::shared_ptr<const rv::com::TypeLibDesc>(l);
  }();
  return lib;
}

// Reads the tuning result at the moment of the call, or "none" when it cannot be read, so a
// release note shows whether the step was already recorded.
std::string TuningResultNow() {
  std::string text;
  return tuning::RegGetString(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, tuning::kTuningResultValue, text)
             ? text
             : "none";
}

class App final : public rv::com::DispatchObject<> {
 public:
  App() : DispatchObject(Library(), IID_App) {
    dispatcher().OnGet(1, [](rv::com::DispatchCall& c) {
      Note("App.Name");
      c.SetResult("Recording Messenger");
      return S_OK;
    });
    dispatcher().OnCall(2, [](rv::com::DispatchCall& c) {
      Note("App.LaunchAudioTuningWizard " + std::to_string(c.Long(0)));
      std::string fail;
      tuning::RegGetString(HKEY_LOCAL_MACHINE, kKey, "FailLaunch", fail, std::string());
      // FailLaunch set to "1" raises E_FAIL, which makes frmMain's first way fail and sends it on
      // to the API object.
      if (fail == "1") return c.Raise(E_FAIL, "not signed in");
      OpenWizard("Audio and Video Tuning Wizard");
      return S_OK;
    });
  }
  // Written when the last reference goes. frmMain releases both objects before recording the step,
  // so this line shows the result without the audio wizard bit.
  ~App() override { Note("App released, tuning result " + TuningResultNow()); }
};

class Api final : public rv::com::DispatchObject<> {
 public:
  Api() : DispatchObject(Library(), IID_Api) {
    dispatcher().OnGet(1, [](rv::com::DispatchCall& c) {
      Note("Api.MyStatus");
      // Any status serves, because Tunegate ignores the value.
      c.SetResult(LONG{2});
      return S_OK;
    });
    dispatcher().OnCall(2, [](rv::com::DispatchCall& c) {
      Note("Api.MediaWizard " + std::to_string(c.Long(0)));
      // Uses the older title so a test can tell which object opened the wizard.
      OpenWizard("Audio Tuning Wizard");
      return S_OK;
    });
  }
  ~Api() override { Note("Api released, tuning result " + TuningResultNow()); }
};

rv::com::ClassRegistration Registration(const char* progId) {
  rv::com::ClassRegistration r;
  r.name = "Recording Messenger";
  r.progId = progId;
  return r;
}

// The one class table shared by every exported entry point below, so registration and creation
// agree.
const rv::com::ServerClass kClasses[] = {
    {CLSID_App, &rv::com::CreateInstanceOf<App>, Registration("Messenger.MessengerApp")},
    {CLSID_Api, &rv::com::CreateInstanceOf<Api>, Registration("")},
};

}  // namespace

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* ppv) {
  return rv::com::GetClassObject(kClasses, clsid, iid, ppv);
}
STDAPI DllCanUnloadNow() { return rv::com::CanUnloadNow(); }
STDAPI DllRegisterServer() { return rv::com::RegisterServer(rv::com::ThisModule(), 0, kClasses); }
STDAPI DllUnregisterServer() { return rv::com::UnregisterServer(rv::com::ThisModule(), 0, kClasses); }
