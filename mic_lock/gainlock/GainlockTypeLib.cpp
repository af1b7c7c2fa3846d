/*
 * Builds the description of the Gainlock type library that GainlockRes serializes into the TYPELIB
 * resource. It holds one dispatch interface _Mic with three properties and four methods, an empty
 * event interface __Mic, and the creatable coclass Mic. That coclass lists _Mic as its default
 * interface and __Mic as its default source. Both interfaces are hidden and dispatch-only.
 */
#include "mic_lock/gainlock/GainlockIds.h"

namespace gainlock {

rv::com::TypeLibDesc TypeLibrary() {
  using rv::com::MemberKind;
  rv::com::TypeLibDesc lib;
  lib.libid = LIBID_Gainlock;
  lib.name = "Gainlock";
  lib.lcid = LCID_ENGLISH_US;
  lib.flags = LIBFLAG_FCONTROL;
  lib.helpString = "Microphone volume lock control";

  rv::com::InterfaceDesc mic;
  mic.iid = IID__Mic;
  mic.name = "_Mic";
  mic.flags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN;
  const rv::com::ParamDesc text{"Text", VT_BSTR, false};
  // The dispids and names here form the contract that CMic's dispatcher answers. Init alone takes
  // a parameter, the string Text.
  mic.members = {
      {dispidVisible, "Visible", MemberKind::kProperty, VT_BOOL, {}, true, 0, ""},
      {dispidVolume, "Volume", MemberKind::kProperty, VT_I4, {}, false, 0, ""},
      {dispidLocked, "Locked", MemberKind::kProperty, VT_BOOL, {}, false, 0, ""},
      {dispidShowMic, "ShowMic", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {dispidHideMic, "HideMic", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {dispidInit, "Init", MemberKind::kMethod, VT_BOOL, {text}, false, 0, ""},
      {dispidActivate, "Activate", MemberKind::kMethod, VT_BOOL, {}, false, 0, ""},
  };
  lib.interfaces.push_back(mic);

  rv::com::InterfaceDesc events;
  events.iid = DIID___Mic;
  events.name = "__Mic";
  events.flags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN;
  lib.interfaces.push_back(events);

  rv::com::CoClassDesc control;
  control.clsid = CLSID_Mic;
  control.name = "Mic";
  control.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
  control.interfaces = {{IID__Mic, IMPLTYPEFLAG_FDEFAULT},
                        {DIID___Mic, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  lib.coclasses.push_back(control);
  return lib;
}

}  // namespace gainlock
