// The mixer* calls: handles, argument checks, and the translation between the Windows
// structures and a device's Topology. Backends see only checked, whole-control value vectors.
#include "platform/mixer/mixer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/mixer/device.h"
#include "platform/mixer/internal.h"

namespace rv::mixer {
namespace {

// Handles are small numbers above any device id, so that a handle passed where an id is
// expected (MIXER_OBJECTF_MIXER) is still recognised, and so that they fit the 32 bits that
// programs written for 32-bit Windows keep them in.
constexpr std::uintptr_t kFirstHandle = 0x10000;

// The device is held by shared_ptr, so a handle keeps working on its own device even after
// UseDevices or the configuration changes the list. id is the index the device had when the handle
// was opened.
struct OpenMixer {
  std::shared_ptr<Device> device;
  UINT id = 0;
  HWND window = nullptr;  // CALLBACK_WINDOW target, or null
};

// next only grows, so a closed handle's value is never handed out again.
struct Handles {
  std::mutex mutex;
  std::map<std::uintptr_t, OpenMixer> open;
  std::uintptr_t next = kFirstHandle;
};

Handles& Table() {
  static auto* t = new Handles;  // never destroyed: handles may be closed at static teardown
  return *t;
}

// A resolved object: its device, and the mixer id that mixerGetID reports for it.
struct Target {
  std::shared_ptr<Device> device;
  UINT id = 0;
};

// Copies the entry while the lock is held, so the caller can use the device after the lock is
// released, even if the handle is closed in the meantime.
bool LookupHandle(std::uintptr_t v, Target& out) {
  Handles& t = Table();
  std::lock_guard lock(t.mutex);
  auto it = t.open.find(v);
  if (it == t.open.end()) return false;
  out = {it->second.device, it->second.id};
  return true;
}

// With MIXER_OBJECTF_MIXER the value may be an open handle or a device index. A value of at least
// kFirstHandle that is open wins; anything else is treated as an index into CurrentDevices.
// Example: 1 resolves to the second device, and 0x10000 resolves to that handle's device if it is
// open. Every path that succeeds still ends with the Present check.
MMRESULT Resolve(HMIXEROBJ obj, DWORD flags, Target& out) {
  const auto v = reinterpret_cast<std::uintptr_t>(obj);
  switch (flags & MIXER_OBJECTF_TYPEMASK) {
    case MIXER_OBJECTF_MIXER: {
      if (v >= kFirstHandle && LookupHandle(v, out)) break;
      auto devices = CurrentDevices();
      if (v >= devices.size()) return MMSYSERR_BADDEVICEID;
      out = {devices[v], static_cast<UINT>(v)};
      break;
    }
    case MIXER_OBJECTF_HMIXER:
      if (!LookupHandle(v, out)) return MMSYSERR_INVALHANDLE;
      break;
    case MIXER_OBJECTF_WAVEIN:
    case MIXER_OBJECTF_WAVEOUT:
    case MIXER_OBJECTF_HWAVEIN:
    case MIXER_OBJECTF_HWAVEOUT: {
      // The one sound device's mixer is mixer 0.
      const bool byHandle = (flags & MIXER_OBJECTF_HANDLE) != 0;
      // By id, only 0 is accepted. By handle, any non-zero value is accepted and never looked up.
      // Example: WAVEOUT id 1 gives MMSYSERR_BADDEVICEID, and a null HWAVEIN gives
      // MMSYSERR_INVALHANDLE.
      if (byHandle ? v == 0 : v != 0) return byHandle ? MMSYSERR_INVALHANDLE : MMSYSERR_BADDEVICEID;
      auto devices = CurrentDevices();
      if (devices.empty()) return MMSYSERR_NODRIVER;
      out = {devices[0], 0};
      break;
    }
    case MIXER_OBJECTF_MIDIOUT:
    case MIXER_OBJECTF_HMIDIOUT:
    case MIXER_OBJECTF_MIDIIN:
    case MIXER_OBJECTF_HMIDIIN:
    case MIXER_OBJECTF_AUX:
      return MMSYSERR_NODRIVER;  // no MIDI or auxiliary device has a mixer here
    default:
      return MMSYSERR_INVALFLAG;
  }
  return out.device->Present() ? MMSYSERR_NOERROR : MMSYSERR_NODRIVER;
}

// Only the query bits and the object kind may be set.
bool FlagsValid(DWORD flags) {
  // The low four bits carry the query selector; any other bit outside the object-type mask fails.
  return (flags & ~(MIXER_OBJECTF_TYPEMASK | 0x0000000Fu)) == 0;
}

// Zero-fills all of dst and copies at most size - 1 bytes, so the result is always terminated;
// size must be at least 1. Example: a 20-character name put into a 16-byte field keeps 15
// characters.
void CopyName(char* dst, std::size_t size, const std::string& src) {
  std::memset(dst, 0, size);
  std::memcpy(dst, src.data(), std::min(src.size(), size - 1));
}

// source is meaningful only when isSource is set.
struct LineRef {
  const Line* line = nullptr;
  DWORD destination = 0, source = 0;
  bool isSource = false;
};

struct ControlRef {
  const Control* control = nullptr;
  LineRef owner;
};

// Visits each destination and then its sources, in list order, and stops at the first call that
// returns true. That is why the lookups built on it return the first match.
template <class Fn>
void ForEachLine(const Topology& t, Fn fn) {
  for (DWORD d = 0; d < t.destinations.size(); ++d) {
    const auto& dest = t.destinations[d];
    if (fn(LineRef{&dest, d, 0, false})) return;
    for (DWORD s = 0; s < dest.sources.size(); ++s) {
      if (fn(LineRef{&dest.sources[s], d, s, true})) return;
    }
  }
}

// found stays true once it is set, so the walk ends at the first line with lineId.
bool FindLine(const Topology& t, DWORD lineId, LineRef& out) {
  bool found = false;
  ForEachLine(t, [&](const LineRef& r) {
    if (r.line->id == lineId) {
      out = r;
      found = true;
    }
    return found;
  });
  return found;
}

// out.owner records the line that holds the control. CheckDetails takes its channel count from
// that line, and LISTTEXT takes the destination from it.
bool FindControl(const Topology& t, DWORD controlId, ControlRef& out) {
  bool found = false;
  ForEachLine(t, [&](const LineRef& r) {
    for (const auto& c : r.line->controls) {
      if (c.id == controlId) {
        out = {&c, r};
        found = true;
        break;
      }
    }
    return found;
  });
  return found;
}

// Keeps the caller's cbStruct but clears only sizeof(MIXERLINEA), even when the caller's structure
// is larger. A destination reports its number of sources as cConnections, a source reports 0, and
// cChannels is never below 1.
void FillLine(const Topology& t, const LineRef& r, MIXERLINEA* ml) {
  const DWORD cb = ml->cbStruct;
  std::memset(ml, 0, sizeof(MIXERLINEA));
  ml->cbStruct = cb;
  const Line& l = *r.line;
  ml->dwDestination = r.destination;
  ml->dwSource = r.isSource ? r.source : 0;
  ml->dwLineID = l.id;
  ml->fdwLine = l.flags;
  ml->dwComponentType = l.componentType;
  ml->cChannels = std::max<DWORD>(1, l.channels);
  ml->cConnections =
      r.isSource ? 0 : static_cast<DWORD>(t.destinations[r.destination].sources.size());
  ml->cControls = static_cast<DWORD>(l.controls.size());
  CopyName(ml->szShortName, sizeof ml->szShortName, l.shortName);
  CopyName(ml->szName, sizeof ml->szName, l.name);
  ml->Target.dwType = l.targetType;
  ml->Target.dwDeviceID = l.targetDeviceId;
  // The Target device fields are filled only for a line that has a target type. Otherwise they
  // stay zero.
  if (l.targetType != MIXERLINE_TARGETTYPE_UNDEFINED) {
    ml->Target.wMid = t.mid;
    ml->Target.wPid = t.pid;
    ml->Target.vDriverVersion = t.driverVersion;
    CopyName(ml->Target.szPname, sizeof ml->Target.szPname, t.name);
  }
}

// cbStruct is always set to this structure's size. MULTIPLE is derived from items, so a control
// with items reports it whatever its flags say.
void FillControl(const Control& c, MIXERCONTROLA* mc) {
  std::memset(mc, 0, sizeof(MIXERCONTROLA));
  mc->cbStruct = sizeof(MIXERCONTROLA);
  mc->dwControlID = c.id;
  mc->dwControlType = c.type;
  mc->fdwControl = c.flags | (c.MultipleItems() > 0 ? MIXERCONTROL_CONTROLF_MULTIPLE : 0);
  mc->cMultipleItems = c.MultipleItems();
  CopyName(mc->szShortName, sizeof mc->szShortName, c.shortName);
  CopyName(mc->szName, sizeof mc->szName, c.name);
  mc->Bounds.lMinimum = c.minimum;
  mc->Bounds.lMaximum = c.maximum;
  mc->Metrics.cSteps = c.steps;
}

// Decibel controls count as signed, so their bounds are compared as LONG.
bool IsSignedControl(DWORD type) {
  const DWORD units = type & MIXERCONTROL_CT_UNITS_MASK;
  return units == MIXERCONTROL_CT_UNITS_SIGNED || units == MIXERCONTROL_CT_UNITS_DECIBELS;
}
bool IsBooleanControl(DWORD type) {
  return (type & MIXERCONTROL_CT_UNITS_MASK) == MIXERCONTROL_CT_UNITS_BOOLEAN;
}
// One item per channel must be chosen.
bool IsSingleSelect(DWORD type) {
  return type == MIXERCONTROL_CONTROLTYPE_SINGLESELECT || type == MIXERCONTROL_CONTROLTYPE_MUX;
}

// Checks what every details call shares; on success `ref`, `lineChannels`, `channels` (as
// asked: 1 or the line's count) and `items` are set.
MMRESULT CheckDetails(const Topology& t, const MIXERCONTROLDETAILS* d, DWORD itemSize,
                      ControlRef& ref, DWORD& lineChannels, DWORD& channels, DWORD& items) {
  if (!d || d->cbStruct < sizeof(MIXERCONTROLDETAILS)) return MMSYSERR_INVALPARAM;
  if (!FindControl(t, d->dwControlID, ref)) return MIXERR_INVALCONTROL;
  lineChannels = std::max<DWORD>(1, ref.owner.line->channels);
  channels = d->cChannels;
  // cChannels may be 1 (the control is treated as uniform) or the line's exact count. Example: a
  // stereo line accepts 1 or 2 and refuses 3.
  if (channels != 1 && channels != lineChannels) return MMSYSERR_INVALPARAM;
  const DWORD multiple = ref.control->MultipleItems();
  if (d->cMultipleItems != multiple) return MMSYSERR_INVALPARAM;
  // An ordinary control still has one value per channel, so items is at least 1.
  items = std::max<DWORD>(1, multiple);
  // cbDetails is the caller's stride. It may be larger than the item, and Item steps by it.
  if (d->cbDetails < itemSize || !d->paDetails) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

// The address of entry `index` at the caller's stride. The callers index channel-major as ch *
// items + i.
BYTE* Item(const MIXERCONTROLDETAILS* d, DWORD index) {
  return static_cast<BYTE*>(d->paDetails) + static_cast<std::size_t>(index) * d->cbDetails;
}

}  // namespace
}  // namespace rv::mixer

using namespace rv::mixer;

// Reads the configuration on every call, so the count follows any change made by a test.
UINT mixerGetNumDevs() { return static_cast<UINT>(CurrentDevices().size()); }

MMRESULT mixerGetDevCapsA(UINT_PTR uMxId, LPMIXERCAPSA pmxcaps, UINT cbmxcaps) {
  if (!pmxcaps) return MMSYSERR_INVALPARAM;
  Target target;
  // The id may also be an open handle, because Resolve with MIXER_OBJECTF_MIXER accepts either.
  if (MMRESULT r = Resolve(reinterpret_cast<HMIXEROBJ>(uMxId), MIXER_OBJECTF_MIXER, target)) {
    return r;
  }
  const Topology& t = target.device->Shape();
  MIXERCAPSA caps{};
  caps.wMid = t.mid;
  caps.wPid = t.pid;
  caps.vDriverVersion = t.driverVersion;
  CopyName(caps.szPname, sizeof caps.szPname, t.name);
  caps.fdwSupport = 0;
  caps.cDestinations = static_cast<DWORD>(t.destinations.size());
  // Copies no more than cbmxcaps bytes, so a smaller structure gets a truncated prefix.
  std::memcpy(pmxcaps, &caps, std::min<std::size_t>(cbmxcaps, sizeof caps));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerOpen(LPHMIXER phmx, UINT uMxId, DWORD_PTR dwCallback, DWORD_PTR dwInstance,
                   DWORD fdwOpen) {
  // Cleared first, so every failure after this point leaves a null handle.
  if (phmx) *phmx = nullptr;
  if ((fdwOpen & ~(CALLBACK_TYPEMASK | MIXER_OBJECTF_TYPEMASK)) != 0) return MMSYSERR_INVALFLAG;
  const DWORD callback = fdwOpen & CALLBACK_TYPEMASK;
  if (callback != CALLBACK_NULL && callback != CALLBACK_WINDOW) return MMSYSERR_INVALFLAG;
  // The flag checks come before this one, so bad flags with a null phmx still report
  // MMSYSERR_INVALFLAG.
  if (!phmx) return MMSYSERR_INVALPARAM;
  HWND window = nullptr;
  if (callback == CALLBACK_WINDOW) {
    window = reinterpret_cast<HWND>(dwCallback);
    if (!window) return MMSYSERR_INVALPARAM;
  }
  // uMxId is a mixer id, or (with the object flags) a device or handle whose mixer is meant;
  // -1 is no mapper here and fails as any other id out of range.
  Target target;
  const DWORD kind = fdwOpen & MIXER_OBJECTF_TYPEMASK;
  // Unlike Resolve, this path treats uMxId strictly as an index and never as a handle.
  if (kind == MIXER_OBJECTF_MIXER) {
    auto devices = CurrentDevices();
    if (uMxId >= devices.size()) return MMSYSERR_BADDEVICEID;
    target = {devices[uMxId], uMxId};
    if (!target.device->Present()) return MMSYSERR_NODRIVER;
  } else if (MMRESULT r = Resolve(reinterpret_cast<HMIXEROBJ>(static_cast<std::uintptr_t>(uMxId)),
                                  kind, target)) {
    return r;
  }
  Handles& t = Table();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t h = t.next;
  // Example: the first open gets 0x10000 and the next gets 0x10004.
  t.next += 4;
  t.open[h] = OpenMixer{target.device, target.id, window};
  *phmx = reinterpret_cast<HMIXER>(h);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerClose(HMIXER hmx) {
  Handles& t = Table();
  std::lock_guard lock(t.mutex);
  // A second close of the same handle finds nothing and answers MMSYSERR_INVALHANDLE. The device
  // lives on while other handles or lists still hold it.
  return t.open.erase(reinterpret_cast<std::uintptr_t>(hmx)) ? MMSYSERR_NOERROR
                                                              : MMSYSERR_INVALHANDLE;
}

MMRESULT mixerGetID(HMIXEROBJ hmxobj, UINT* puMxId, DWORD fdwId) {
  if (!puMxId) return MMSYSERR_INVALPARAM;
  *puMxId = static_cast<UINT>(-1);
  if ((fdwId & ~MIXER_OBJECTF_TYPEMASK) != 0) return MMSYSERR_INVALFLAG;
  Target target;
  // For a handle this is the id the device had when the handle was opened, which is not
  // necessarily its place in the list now.
  if (MMRESULT r = Resolve(hmxobj, fdwId, target)) return r;
  *puMxId = target.id;
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineInfoA(HMIXEROBJ hmxobj, LPMIXERLINEA pmxl, DWORD fdwInfo) {
  if (!FlagsValid(fdwInfo)) return MMSYSERR_INVALFLAG;
  if (!pmxl || pmxl->cbStruct < sizeof(MIXERLINEA)) return MMSYSERR_INVALPARAM;
  const DWORD query = fdwInfo & MIXER_GETLINEINFOF_QUERYMASK;
  // The checks run in order: flags, structure, query, then object. Each failure answers with its
  // own code before the next check runs.
  if (query > MIXER_GETLINEINFOF_TARGETTYPE) return MMSYSERR_INVALFLAG;
  Target target;
  if (MMRESULT r = Resolve(hmxobj, fdwInfo, target)) return r;
  const Topology& t = target.device->Shape();

  LineRef found;
  bool ok = false;
  switch (query) {
    case MIXER_GETLINEINFOF_DESTINATION:
      if (pmxl->dwDestination < t.destinations.size()) {
        found = {&t.destinations[pmxl->dwDestination], pmxl->dwDestination, 0, false};
        ok = true;
      }
      break;
    case MIXER_GETLINEINFOF_SOURCE:
      if (pmxl->dwDestination < t.destinations.size() &&
          pmxl->dwSource < t.destinations[pmxl->dwDestination].sources.size()) {
        found = {&t.destinations[pmxl->dwDestination].sources[pmxl->dwSource],
                 pmxl->dwDestination, pmxl->dwSource, true};
        ok = true;
      }
      break;
    case MIXER_GETLINEINFOF_LINEID:
      ok = FindLine(t, pmxl->dwLineID, found);
      break;
    case MIXER_GETLINEINFOF_COMPONENTTYPE:
      // ok is reassigned on every visit, so it ends false when no line has the component type.
      // Otherwise the first destination or source that matches is used.
      ForEachLine(t, [&](const LineRef& r) {
        ok = r.line->componentType == pmxl->dwComponentType;
        if (ok) found = r;
        return ok;
      });
      break;
    case MIXER_GETLINEINFOF_TARGETTYPE: {
      const std::string wanted(pmxl->Target.szPname,
                               strnlen(pmxl->Target.szPname, sizeof pmxl->Target.szPname));
      ForEachLine(t, [&](const LineRef& r) {
        // The device name is cut to what szPname can hold with its terminator, so a caller that
        // copied a truncated card name still matches.
        ok = r.line->targetType != MIXERLINE_TARGETTYPE_UNDEFINED &&
             r.line->targetType == pmxl->Target.dwType &&
             wanted == t.name.substr(0, sizeof pmxl->Target.szPname - 1);
        if (ok) found = r;
        return ok;
      });
      break;
    }
  }
  if (!ok) return MIXERR_INVALLINE;
  // A line that was found can still fail with its own code before anything is filled in.
  if (found.line->failQuery) return found.line->failQuery;
  FillLine(t, found, pmxl);
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetLineControlsA(HMIXEROBJ hmxobj, LPMIXERLINECONTROLSA pmxlc, DWORD fdwControls) {
  if (!FlagsValid(fdwControls)) return MMSYSERR_INVALFLAG;
  const DWORD query = fdwControls & MIXER_GETLINECONTROLSF_QUERYMASK;
  if (query > MIXER_GETLINECONTROLSF_ONEBYTYPE) return MMSYSERR_INVALFLAG;
  if (!pmxlc || pmxlc->cbStruct < sizeof(MIXERLINECONTROLSA) ||
      pmxlc->cbmxctrl < sizeof(MIXERCONTROLA) || !pmxlc->pamxctrl) {
    return MMSYSERR_INVALPARAM;
  }
  Target target;
  if (MMRESULT r = Resolve(hmxobj, fdwControls, target)) return r;
  const Topology& t = target.device->Shape();
  // Steps through the caller's array at its own cbmxctrl stride, which may be larger than
  // MIXERCONTROLA.
  auto slot = [&](DWORD i) {
    return reinterpret_cast<MIXERCONTROLA*>(reinterpret_cast<BYTE*>(pmxlc->pamxctrl) +
                                            static_cast<std::size_t>(i) * pmxlc->cbmxctrl);
  };

  if (query == MIXER_GETLINECONTROLSF_ONEBYID) {
    ControlRef ref;
    if (!FindControl(t, pmxlc->dwControlID, ref)) return MIXERR_INVALCONTROL;
    // ONEBYID ignores the dwLineID passed in and writes back the line that owns the control.
    pmxlc->dwLineID = ref.owner.line->id;
    FillControl(*ref.control, slot(0));
    return MMSYSERR_NOERROR;
  }
  LineRef line;
  if (!FindLine(t, pmxlc->dwLineID, line)) return MIXERR_INVALLINE;
  const auto& controls = line.line->controls;
  if (query == MIXER_GETLINECONTROLSF_ONEBYTYPE) {
    // The first control of the requested type on that line wins.
    for (const auto& c : controls) {
      if (c.type == pmxlc->dwControlType) {
        pmxlc->dwControlID = c.id;
        FillControl(c, slot(0));
        return MMSYSERR_NOERROR;
      }
    }
    return MIXERR_INVALCONTROL;
  }
  // ALL: the caller must have room for exactly the line's controls.
  if (pmxlc->cControls == 0 || pmxlc->cControls != controls.size()) return MMSYSERR_INVALPARAM;
  for (DWORD i = 0; i < controls.size(); ++i) FillControl(controls[i], slot(i));
  return MMSYSERR_NOERROR;
}

MMRESULT mixerGetControlDetailsA(HMIXEROBJ hmxobj, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
  if (!FlagsValid(fdwDetails)) return MMSYSERR_INVALFLAG;
  const DWORD query = fdwDetails & MIXER_GETCONTROLDETAILSF_QUERYMASK;
  if (query > MIXER_GETCONTROLDETAILSF_LISTTEXT) return MMSYSERR_INVALFLAG;
  Target target;
  if (MMRESULT r = Resolve(hmxobj, fdwDetails, target)) return r;
  const Topology& t = target.device->Shape();
  ControlRef ref;
  DWORD lineChannels = 0, channels = 0, items = 0;
  const DWORD itemSize = query == MIXER_GETCONTROLDETAILSF_LISTTEXT
                             ? sizeof(MIXERCONTROLDETAILS_LISTTEXTA)
                             : sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  if (MMRESULT r = CheckDetails(t, pmxcd, itemSize, ref, lineChannels, channels, items)) return r;
  const Control& c = *ref.control;

  if (query == MIXER_GETCONTROLDETAILSF_LISTTEXT) {
    // Asking for list text on a control with no items fails, even though CheckDetails accepted the
    // count of 0.
    if (c.MultipleItems() == 0) return MMSYSERR_INVALPARAM;
    // An item named like a source of the control's destination stands for that line.
    const Destination& dest = t.destinations[ref.owner.destination];
    for (DWORD ch = 0; ch < channels; ++ch) {
      for (DWORD i = 0; i < items; ++i) {
        auto* lt = reinterpret_cast<MIXERCONTROLDETAILS_LISTTEXTA*>(Item(pmxcd, ch * items + i));
        std::memset(lt, 0, sizeof *lt);
        for (const auto& s : dest.sources) {
          // When no source's name matches, dwParam1 and dwParam2 stay 0 from the memset. The same
          // texts are written again for each channel requested.
          if (s.name == c.items[i]) {
            lt->dwParam1 = s.id;
            lt->dwParam2 = s.componentType;
            break;
          }
        }
        CopyName(lt->szName, sizeof lt->szName, c.items[i]);
      }
    }
    return MMSYSERR_NOERROR;
  }

  std::vector<LONG> values;
  // The backend is always asked for every channel of the line. resize makes a short answer read as
  // zeros instead of reading past its end.
  if (MMRESULT r = target.device->Read(c, lineChannels, values)) return r;
  values.resize(static_cast<std::size_t>(lineChannels) * items);
  // With cChannels 1 the control reads as uniform: the first channel speaks for all.
  for (DWORD ch = 0; ch < channels; ++ch) {
    for (DWORD i = 0; i < items; ++i) {
      const LONG v = values[ch * items + i];
      // Each slot receives four bytes whatever the detail structure is, because the boolean,
      // signed and unsigned forms all hold a single LONG-sized value.
      std::memcpy(Item(pmxcd, ch * items + i), &v, sizeof v);
    }
  }
  return MMSYSERR_NOERROR;
}

MMRESULT mixerSetControlDetails(HMIXEROBJ hmxobj, LPMIXERCONTROLDETAILS pmxcd, DWORD fdwDetails) {
  if (!FlagsValid(fdwDetails)) return MMSYSERR_INVALFLAG;
  const DWORD query = fdwDetails & MIXER_SETCONTROLDETAILSF_QUERYMASK;
  if (query > MIXER_SETCONTROLDETAILSF_CUSTOM) return MMSYSERR_INVALFLAG;
  Target target;
  if (MMRESULT r = Resolve(hmxobj, fdwDetails, target)) return r;
  const Topology& t = target.device->Shape();
  ControlRef ref;
  DWORD lineChannels = 0, channels = 0, items = 0;
  if (MMRESULT r = CheckDetails(t, pmxcd, sizeof(MIXERCONTROLDETAILS_UNSIGNED), ref, lineChannels,
                                channels, items)) {
    return r;
  }
  // No control here carries driver-defined data.
  if (query == MIXER_SETCONTROLDETAILSF_CUSTOM) return MMSYSERR_NOTSUPPORTED;
  const Control& c = *ref.control;

  std::vector<LONG> asked(static_cast<std::size_t>(channels) * items);
  for (DWORD k = 0; k < asked.size(); ++k) std::memcpy(&asked[k], Item(pmxcd, k), sizeof(LONG));
  for (LONG& v : asked) {
    // Booleans are made 0 or 1 and never refused. Other controls compare as LONG when signed and
    // as DWORD otherwise. Example: -1 against unsigned bounds 0..65535 is 0xFFFFFFFF and fails.
    if (IsBooleanControl(c.type)) {
      v = v != 0 ? 1 : 0;
    } else if (IsSignedControl(c.type)) {
      if (v < c.minimum || v > c.maximum) return MIXERR_INVALVALUE;
    } else {
      const auto u = static_cast<DWORD>(v);
      if (u < static_cast<DWORD>(c.minimum) || u > static_cast<DWORD>(c.maximum)) {
        return MIXERR_INVALVALUE;
      }
    }
  }
  // Each channel needs exactly one item equal to 1. Example: a three-item MUX accepts 0,1,0 and
  // refuses 1,1,0 or 0,0,0.
  if (IsSingleSelect(c.type)) {
    for (DWORD ch = 0; ch < channels; ++ch) {
      if (std::count(asked.begin() + ch * items, asked.begin() + (ch + 1) * items, 1) != 1) {
        return MIXERR_INVALVALUE;
      }
    }
  }
  // With cChannels 1 the value is set on every channel.
  std::vector<LONG> all(static_cast<std::size_t>(lineChannels) * items);
  for (DWORD ch = 0; ch < lineChannels; ++ch) {
    // With cChannels 1, channel 0's values are copied onto every channel of the line.
    const DWORD from = channels == 1 ? 0 : ch;
    std::copy_n(asked.begin() + from * items, items, all.begin() + ch * items);
  }
  std::vector<LONG> before;
  // When this read fails, the values before the write are unknown, so a successful write always
  // notifies.
  const bool known = target.device->Read(c, lineChannels, before) == MMSYSERR_NOERROR;
  if (MMRESULT r = target.device->Write(c, lineChannels, all)) return r;
  // Writing values equal to the ones read before sends no notification.
  if (known && before == all) return MMSYSERR_NOERROR;

  // The list is collected under the table lock and posted after the lock is released. The poster
  // therefore runs without the lock and may call mixer functions that take it.
  std::vector<std::pair<HWND, std::uintptr_t>> notify;
  {
    Handles& h = Table();
    std::lock_guard lock(h.mutex);
    for (const auto& [handle, open] : h.open) {
      // Every window handle open on the same device object is notified, including the one that
      // made the change.
      if (open.window && open.device == target.device) notify.emplace_back(open.window, handle);
    }
  }
  for (const auto& [hwnd, handle] : notify) {
    // wParam carries the receiving handle and lParam the id of the changed control.
    Post(hwnd, MM_MIXM_CONTROL_CHANGE, static_cast<WPARAM>(handle), static_cast<LPARAM>(c.id));
  }
  return MMSYSERR_NOERROR;
}
