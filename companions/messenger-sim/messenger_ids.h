// What programs see of the messenger stand-in: its classes, ProgIDs, dispatch interfaces and
// the audio tuning wizard window its objects open.
#pragma once

#include "platform/com/com.h"

namespace messengersim {

// The messenger application object, created late-bound by its ProgID.
inline const CLSID CLSID_MessengerApp = rv::com::MakeGuid("{01024861-CF3D-4D7F-B85D-A66FDEECBE43}");
inline const IID DIID_IMessengerApp = rv::com::MakeGuid("{27D04AE6-685D-4D50-B578-C127AC437877}");
inline constexpr const char* kMessengerAppProgId = "Messenger.MessengerApp";

// The messenger API object, created by class id; its default interface is a dispatch interface.
inline const CLSID CLSID_Messenger = rv::com::MakeGuid("{B69003B3-C55E-4B48-836C-BC5946FC3B28}");
inline const IID IID_IMessenger = rv::com::MakeGuid("{D50C3386-0F89-48F8-B204-3604629DEE10}");

inline const GUID LIBID_MessengerSim = rv::com::MakeGuid("{D22497F9-91F1-4328-965B-BCB8FB43424B}");

enum : DISPID {
  dispidAppName = 1,
  dispidLaunchAudioTuningWizard = 2,
  dispidMyStatus = 10,
  dispidMediaWizard = 11,
};

// MyStatus while signed in and online.
inline constexpr LONG kStatusOnline = 2;

// The wizard is a dialog ("#32770") in a process of its own. The application object opens the
// audio and video wizard; the API object opens the older audio-only one.
inline constexpr char kWizardClass[] = "#32770";
inline constexpr char kAudioVideoWizardTitle[] = "Audio and Video Tuning Wizard";
inline constexpr char kAudioWizardTitle[] = "Audio Tuning Wizard";
// The wizard's program, beside the module: "messenger-sim wizard <title> <owner window>".
inline constexpr char kWizardProgram[] = "messenger-sim.exe";

// Controls of the wizard.
enum : int {
  IDC_WIZARD_TEXT = 100,
  IDC_WIZARD_OWNER = 101,  // "Owner window: <decimal handle>", 0 when opened without one
};

enum : WORD { IDR_TYPELIB = 1 };

rv::com::TypeLibDesc TypeLibrary();

}  // namespace messengersim
