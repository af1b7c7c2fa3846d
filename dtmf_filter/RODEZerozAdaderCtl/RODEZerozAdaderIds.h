// The COM identity of the DTMF key filter control: type library, interfaces, class, ProgIDs
// and the dispatch identifiers hosts call it by. These numbers are the control's contract.
#pragma once

#include "platform/com/com.h"

namespace tonesift {

inline const GUID LIBID_RODEZEROZADADERLib = rv::com::MakeGuid("{D1831D94-571F-491A-8D4C-C9E5D83AEDDF}");
inline const IID DIID__DRODEZerozAdader = rv::com::MakeGuid("{F5745493-0D19-4C05-8EF4-700AD23665FC}");
inline const IID DIID__DRODEZerozAdaderEvents = rv::com::MakeGuid("{D60FD088-A3CF-4467-8A4B-EE9A8B4A3891}");
inline const CLSID CLSID_RODEZerozAdader = rv::com::MakeGuid("{C8492253-8996-4C23-BB14-011EE268A0C0}");
inline const CLSID CLSID_RODEZerozAdaderPropPage = rv::com::MakeGuid("{A3BF1B15-584F-472C-A1A1-CE8B7B64AF5B}");

inline constexpr const char* kControlProgId = "RODEZEROZADADER.RODEZerozAdaderCtrl.1";
inline constexpr const char* kPropPageProgId = "RODEZEROZADADER.RODEZerozAdaderPropPage.1";

// _DRODEZerozAdader
enum : DISPID {
  dispidCollectedString = 1,
  dispidVolumeThreshold = 2,
  dispidWasNoise = 3,
  dispidStart = 4,
  dispidStop = 5,
  dispidClear = 7,
};

// _DRODEZerozAdaderEvents
enum : DISPID {
  eventidDetected = 1,
  eventidCallCommand = 2,
  eventidEndCallCommand = 3,
  eventidAcceptCall = 4,
  eventidRejectCall = 5,
  eventidOffhook = 6,
  eventidSwitch = 7,
  eventidPowerOn = 8,
  eventidPowerOff = 9,
};

// Resources of the module.
enum : WORD {
  IDS_RODEZEROZADADER = 1,       // type name of the control
  IDS_RODEZEROZADADER_PPG = 2,   // type name of the property page
  IDS_RODEZEROZADADER_PPG_CAPTION = 200,
  IDB_RODEZEROZADADER = 1,       // toolbox picture
  IDD_PROPPAGE_RODEZEROZADADER = 200,
  IDB_FACE = 204,                // the control's face and About picture
  IDD_ABOUTBOX_RODEZEROZADADER = 205,
  IDR_TYPELIB = 1,
};

// OLEMISC_SETCLIENTSITEFIRST | INVISIBLEATRUNTIME | ACTIVATEWHENVISIBLE | INSIDEOUT |
// CANTLINKINSIDE | RECOMPOSEONRESIZE
inline constexpr DWORD kMiscStatus = 0x20000 | 0x400 | 0x100 | 0x80 | 0x10 | 0x1;
static_assert(kMiscStatus == 132497);

// The type library as the module stores it in "TYPELIB" 1.
rv::com::TypeLibDesc TypeLibrary();

}  // namespace tonesift
