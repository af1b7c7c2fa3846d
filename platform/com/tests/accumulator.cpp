/*
 * Describes the test accumulator as a type library (a hidden dispatch interface, an event
 * interface, and a creatable control class that lists both) and implements the object that answers
 * calls against that description. The constructor binds one lambda per DISPID and direction (get,
 * put or call) on the dispatcher that DispatchObject supplies. Each handler reads its arguments by
 * declaration position and returns an HRESULT, or goes through Raise to report an exception.
 * total_, flag_ and pings_ persist between calls on the same object, and Ping is the only handler
 * that fires through the connection point events_.
 */
#include "platform/com/tests/accumulator.h"

#include <cstdio>

namespace rv::comtest {

using rv::com::DispatchCall;
using rv::com::MemberKind;

// The server resource stores the serialized form of this same value, and the tests build it
// directly, so a member change here reaches both.
rv::com::TypeLibDesc AccumulatorLibrary() {
  rv::com::TypeLibDesc lib;
  lib.libid = kLibId;
  lib.name = "RingvaleTestLib";
  lib.helpString = "Ringvale COM test library";
  lib.flags = LIBFLAG_FCONTROL;

  rv::com::InterfaceDesc d;
  d.iid = kIidAccumulator;
  d.name = "_DAccumulator";
  d.helpString = "Dispatch interface of the test accumulator";
  d.flags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN;
  // Each entry gives DISPID, name, kind, declared return type and parameters, and calls are
  // checked against these. Scale's offset is the only parameter with its third field set, which
  // lets it be left out. Swap's two strings must arrive by reference.
  d.members = {
      {kTotal, "Total", MemberKind::kProperty, VT_I4, {}, false, 0, "the running total"},
      {kName, "Name", MemberKind::kProperty, VT_BSTR, {}, true, 0, ""},
      {kAdd, "Add", MemberKind::kMethod, VT_I4, {{"value", VT_I4}}, false, 0, ""},
      {kScale, "Scale", MemberKind::kMethod, VT_R8, {{"factor", VT_R8}, {"offset", VT_I2, true}}, false, 0, ""},
      {kSwap, "Swap", MemberKind::kMethod, VT_EMPTY,
       {{"a", VT_BSTR | VT_BYREF}, {"b", VT_BSTR | VT_BYREF}}, false, 0, ""},
      {kFail, "Fail", MemberKind::kMethod, VT_EMPTY, {{"message", VT_BSTR}}, false, 0, ""},
      {kPing, "Ping", MemberKind::kMethod, VT_EMPTY, {{"text", VT_BSTR}}, false, 0, ""},
      {kFlag, "Flag", MemberKind::kProperty, VT_BOOL, {}, false, 0, ""},
      {kDescribe, "Describe", MemberKind::kMethod, VT_BSTR,
       {{"small", VT_I2}, {"single", VT_R4}, {"yes", VT_BOOL}, {"object", VT_DISPATCH}}, false, 0, ""},
  };
  lib.interfaces.push_back(d);

  rv::com::InterfaceDesc e;
  e.iid = kIidAccumulatorEvents;
  e.name = "_DAccumulatorEvents";
  e.helpString = "Event interface of the test accumulator";
  // Pinged declares its text by reference, so a sink may replace the string that Ping frees
  // afterwards.
  e.members = {
      {kPinged, "Pinged", MemberKind::kMethod, VT_EMPTY, {{"text", VT_BSTR | VT_BYREF}}, false, 0, ""},
      {kCounted, "Counted", MemberKind::kMethod, VT_EMPTY, {{"count", VT_I4}}, false, 0, ""},
  };
  lib.interfaces.push_back(e);

  rv::com::CoClassDesc c;
  c.clsid = kClsidAccumulator;
  c.name = "Accumulator";
  c.helpString = "Test accumulator";
  c.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
  c.interfaces = {{kIidAccumulator, IMPLTYPEFLAG_FDEFAULT},
                  {kIidAccumulatorEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
  lib.coclasses.push_back(c);
  return lib;
}

Accumulator::Accumulator(std::shared_ptr<const rv::com::TypeLibDesc> lib)
    : DispatchObject(std::move(lib), kIidAccumulator) {
  auto& d = dispatcher();
  d.OnGet(kTotal, [this](DispatchCall& c) {
    c.SetResult(total_);
    return S_OK;
  });
  d.OnPut(kTotal, [this](DispatchCall& c) {
    total_ = c.Long(0);
    return S_OK;
  });
  d.OnGet(kName, [](DispatchCall& c) {
    c.SetResult(std::string_view("Accumulator"));
    return S_OK;
  });
  // Read only, the way controls refuse it.
  d.OnPut(kName, [](DispatchCall& c) { return c.Raise(CTL_E_SETNOTSUPPORTED, "Property is read-only"); });
  d.OnCall(kAdd, [this](DispatchCall& c) {
    total_ += c.Long(0);
    c.SetResult(total_);
    return S_OK;
  });
  d.OnCall(kScale, [this](DispatchCall& c) {
    // An omitted offset counts as 0, and a given one is read as the declared VT_I2. With total 10,
    // Scale(2.0) gives 20 and Scale(2.0, 3) gives 23.
    double offset = c.IsMissing(1) ? 0 : c.Arg(1).iVal;
    c.SetResult(total_ * c.Double(0) + offset);
    return S_OK;
  });
  // Swaps the caller's BSTR pointers, not the characters, so no string is copied or freed and each
  // caller variable ends up owning the other's string.
  d.OnCall(kSwap, [](DispatchCall& c) {
    BSTR* a = c.BstrRef(0);
    BSTR* b = c.BstrRef(1);
    std::swap(*a, *b);
    return S_OK;
  });
  d.OnCall(kFail, [](DispatchCall& c) { return c.Raise(kFailCode, c.String(0)); });
  d.OnCall(kPing, [this](DispatchCall& c) {
    std::vector<rv::com::Variant> pinged;
    BSTR text = rv::com::ToBstr(c.String(0));
    pinged.push_back(rv::com::Variant::ByRef(VT_BSTR, &text));
    events_.FireEvent(kPinged, pinged);
    SysFreeString(text);  // a sink may have replaced it; what is there now is ours to free
    // pings_ is incremented before firing, so the first Ping reports Counted(1).
    std::vector<rv::com::Variant> counted{rv::com::Variant(++pings_)};
    events_.FireEvent(kCounted, counted);
    return S_OK;
  });
  d.OnGet(kFlag, [this](DispatchCall& c) {
    c.SetBoolResult(flag_);
    return S_OK;
  });
  d.OnPut(kFlag, [this](DispatchCall& c) {
    flag_ = c.Bool(0);
    return S_OK;
  });
  d.OnCall(kDescribe, [](DispatchCall& c) {
    char text[128];
    // Arguments 7, 2.5, true and no object give "7 2.50 true nothing"; snprintf truncates anything
    // longer than the buffer.
    std::snprintf(text, sizeof text, "%d %.2f %s %s", c.Arg(0).iVal, static_cast<double>(c.Arg(1).fltVal),
                  c.Arg(2).boolVal == VARIANT_TRUE ? "true" : "false",
                  c.Dispatch(3) != nullptr ? "object" : "nothing");
    c.SetResult(std::string_view(text));
    return S_OK;
  });
}

STDMETHODIMP Accumulator::EnumConnectionPoints(IEnumConnectionPoints** e) {
  if (e != nullptr) *e = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP Accumulator::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  // events_ is the only point offered, so any other IID is refused.
  return rv::com::FindConnectionPoint({&events_}, iid, point);
}

}  // namespace rv::comtest
