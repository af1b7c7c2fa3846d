/*
 * Describes the type library that is serialized into the module's TYPELIB resource. It holds two
 * dispatch-only interfaces, each with one property and one method taking a window handle. It also
 * holds two creatable coclasses, each exposing one of those interfaces as its default. The ids and
 * dispids come from the shared header, so the dispatchers that handle calls match this
 * description.
 */
#include "companions/messenger-sim/messenger_ids.h"

namespace messengersim {

rv::com::TypeLibDesc TypeLibrary() {
  using rv::com::MemberKind;
  rv::com::TypeLibDesc lib;
  lib.libid = LIBID_MessengerSim;
  lib.name = "MessengerSimLib";
  lib.lcid = LCID_ENGLISH_US;
  lib.helpString = "Messenger stand-in";

  // One parameter description is shared by both methods. It is typed VT_I4, so the handle arrives
  // as a 32-bit LONG.
  const rv::com::ParamDesc window{"hwnd", VT_I4, false};

  rv::com::InterfaceDesc app;
  app.iid = DIID_IMessengerApp;
  app.name = "IMessengerApp";
  // Marks the interface as reachable through IDispatch, so late-bound clients can call it by name.
  app.flags = TYPEFLAG_FDISPATCHABLE;
  app.members = {
      {dispidAppName, "Name", MemberKind::kProperty, VT_BSTR, {}, true, 0, ""},
      {dispidLaunchAudioTuningWizard, "LaunchAudioTuningWizard", MemberKind::kMethod, VT_EMPTY, {window}, false, 0,
       ""},
  };
  lib.interfaces.push_back(app);

  rv::com::InterfaceDesc api;
  api.iid = IID_IMessenger;
  api.name = "IMessenger";
  api.flags = TYPEFLAG_FDISPATCHABLE;
  api.members = {
      {dispidMyStatus, "MyStatus", MemberKind::kProperty, VT_I4, {}, true, 0, ""},
      {dispidMediaWizard, "MediaWizard", MemberKind::kMethod, VT_EMPTY, {window}, false, 0, ""},
  };
  lib.interfaces.push_back(api);

  rv::com::CoClassDesc appClass;
  appClass.clsid = CLSID_MessengerApp;
  appClass.name = "MessengerApp";
  // Lets clients create instances of the class.
  appClass.flags = TYPEFLAG_FCANCREATE;
  // The dispatch interface is the default interface of the class.
  appClass.interfaces = {{DIID_IMessengerApp, IMPLTYPEFLAG_FDEFAULT}};
  lib.coclasses.push_back(appClass);

  rv::com::CoClassDesc apiClass;
  apiClass.clsid = CLSID_Messenger;
  apiClass.name = "Messenger";
  apiClass.flags = TYPEFLAG_FCANCREATE;
  apiClass.interfaces = {{IID_IMessenger, IMPLTYPEFLAG_FDEFAULT}};
  lib.coclasses.push_back(apiClass);
  return lib;
}

}  // namespace messengersim
