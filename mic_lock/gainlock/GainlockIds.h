// The COM identity of the microphone volume lock control and the dispatch ids its hosts call.
// These numbers are the control's contract with its hosts.
#pragma once

#include "platform/com/com.h"

namespace gainlock {

inline const GUID LIBID_Gainlock = rv::com::MakeGuid("{7098A557-B235-4E7E-95C5-758925738AC7}");
inline const CLSID CLSID_Mic = rv::com::MakeGuid("{8C58A775-6AC9-4E5C-8CF6-8C07FAFF63D9}");
inline const IID IID__Mic = rv::com::MakeGuid("{9CC16F14-9400-4E1A-81D2-0EAC56318D6E}");
inline const IID DIID___Mic = rv::com::MakeGuid("{BC9E48F5-15DB-4A7E-9F10-5BC776033729}");

inline constexpr const char* kProgId = "Gainlock.Mic";

enum : DISPID {
  dispidVisible = 0x68030000,
  dispidVolume = 0x68030001,
  dispidLocked = 0x68030002,
  dispidShowMic = 0x60030006,
  dispidHideMic = 0x60030007,
  dispidInit = 0x60030008,
  dispidActivate = 0x60030009,
};

// "Invalid property value", raised for a Volume outside 0..100.
inline constexpr HRESULT kErrInvalidPropertyValue = static_cast<HRESULT>(0x800A017C);  // 380

// Whatever size the host gives, the control takes 300 x 300 twips.
inline constexpr LONG kSizeTwips = 300;

enum : WORD { IDR_TYPELIB = 1 };

rv::com::TypeLibDesc TypeLibrary();

}  // namespace gainlock
