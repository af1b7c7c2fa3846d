/*
 * Describes the control's type library in memory: one library holding a hidden dispatch interface
 * of properties and methods, an events interface whose two number-carrying events pass a string by
 * reference, and a coclass joining the two. The resources serialize this description into the
 * module, and registration and the class factory read it back, so member names and DISPIDs match
 * what hosts call by number or by name.
 */
#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"

namespace tonesift {

rv::com::TypeLibDesc TypeLibrary() {
  using rv::com::MemberKind;
  rv::com::TypeLibDesc lib;
  lib.libid = LIBID_RODEZEROZADADERLib;
  lib.name = "RODEZEROZADADERLib";
  lib.majorVersion = 1;
  lib.minorVersion = 0;
  lib.lcid = LCID_ENGLISH_US;
  // LIBFLAG_FCONTROL is 2, the number registration writes under the library's FLAGS key.
  lib.flags = LIBFLAG_FCONTROL;
  lib.helpFile = "RODEZerozAdader.hlp";
  // The leading space is part of the string; registration writes it verbatim as the library's
  // description.
  lib.helpString = " RODEZerozAdader ActiveX Control module";

  rv::com::InterfaceDesc dispatch;
  dispatch.iid = DIID__DRODEZerozAdader;
  dispatch.name = "_DRODEZerozAdader";
  dispatch.helpString = "Dispatch interface for RODEZerozAdader Control";
  // Hidden keeps the dispinterface out of browsers; hosts reach it as the coclass's default
  // interface.
  dispatch.flags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN;
  dispatch.members = {
      {dispidCollectedString, "CollectedString", MemberKind::kProperty, VT_BSTR, {}, true, 0, ""},
      {dispidVolumeThreshold, "VolumeThreshold", MemberKind::kProperty, VT_I4, {}, false, 0, ""},
      {dispidWasNoise, "WasNoise", MemberKind::kProperty, VT_BOOL, {}, false, 0, ""},
      {dispidStart, "Start", MemberKind::kMethod, VT_BOOL, {}, false, 0, ""},
      {dispidStop, "Stop", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {dispidClear, "Clear", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
  };
  lib.interfaces.push_back(dispatch);

  rv::com::InterfaceDesc events;
  events.iid = DIID__DRODEZerozAdaderEvents;
  events.name = "_DRODEZerozAdaderEvents";
  events.helpString = "Event interface for RODEZerozAdader Control";
  events.flags = TYPEFLAG_FDISPATCHABLE;
  // One by-reference BSTR parameter, shared by Detected and CallCommand; a sink sees it as VT_BSTR
  // | VT_BYREF.
  const rv::com::ParamDesc number{"Number", VT_BSTR | VT_BYREF, false};
  events.members = {
      {eventidDetected, "Detected", MemberKind::kMethod, VT_EMPTY, {number}, false, 0, ""},
      {eventidCallCommand, "CallCommand", MemberKind::kMethod, VT_EMPTY, {number}, false, 0, ""},
      {eventidEndCallCommand, "EndCallCommand", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {eventidAcceptCall, "AcceptCall", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {eventidRejectCall, "RejectCall", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {eventidOffhook, "Offhook", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {eventidSwitch, "Switch", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {eventidPowerOn, "PowerOn", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {eventidPowerOff, "PowerOff", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
  };
  lib.interfaces.push_back(events);

  rv::com::CoClassDesc control;
  control.clsid = CLSID_RODEZerozAdader;
  control.name = "RODEZerozAdader";
  control.helpString = "RODEZerozAdader Control";
  control.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
  // The events interface is the default source, so a connection point found by its IID delivers
  // these events.
  control.interfaces = {{DIID__DRODEZerozAdader, IMPLTYPEFLAG_FDEFAULT},
                        {DIID__DRODEZerozAdaderEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  lib.coclasses.push_back(control);
  return lib;
}

}  // namespace tonesift
