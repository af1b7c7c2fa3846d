/*
 * Enumerates mixer lines and controls into per-thread collections and reads or writes control
 * values. EnumMixerLines walks each mixer's destinations and each destination's source lines,
 * keeping only microphone sources. EnumLineControls then asks each kept line for all its controls,
 * reads their current value and keeps only volume controls. Each control carries its line's mixer
 * handle, so GetControlValue and SetControlValue can later reach the device through the control
 * alone. The remaining functions turn mixer codes, types and fixed-size text fields into strings.
 */
#include "mic_lock/mixer/mdShared.h"

#include <cstring>

#include "mic_lock/mixer/mxTrap.h"

namespace mic_lock {

// Per thread, so each thread sees only the lists it filled itself.
thread_local std::shared_ptr<mxMixers> MyMixers;
thread_local std::shared_ptr<mxLines> MyLines;
thread_local std::shared_ptr<mxControls> MyControls;

namespace {

// Copies one MIXERLINEA into a new mxLine. The name fields go through TrimNulls because the
// fixed-size arrays need not end in NUL, and the driver version and target type are stored as
// text.
std::shared_ptr<mxLine> BuildLine(const MIXERLINEA& ml, HMIXER hMixer, const std::string& key,
                                  const std::string& parent) {
  auto line = std::make_shared<mxLine>();
  line->SetChannels(ml.cChannels);
  line->SetComponentType(ml.dwComponentType);
  line->SetConnections(ml.cConnections);
  line->SetControls(ml.cControls);
  line->SetDestinations(ml.dwDestination);
  line->SetDeviceID(ml.Target.dwDeviceID);
  line->SetDriverVersion(mxMixer::VersionText(ml.Target.vDriverVersion));
  line->SethMixer(hMixer);
  line->SetKey(key);
  line->SetLine(ml.fdwLine);
  line->SetLineID(ml.dwLineID);
  line->SetManufacturerID(ml.Target.wMid);
  line->SetName(TrimNulls(ml.szName));
  line->SetParent(parent);
  line->SetProductID(ml.Target.wPid);
  line->SetProductName(TrimNulls(ml.Target.szPname));
  line->SetShortName(TrimNulls(ml.szShortName));
  line->SetSource(ml.dwSource);
  line->SetTargetType(TargetTypeName(ml.Target.dwType));
  line->SetUser(ml.dwUser);
  return line;
}

// One value for all channels of the control, through a zero-filled 4-byte buffer.
MMRESULT ControlDetails(const mxControl& c, DWORD& value, bool set) {
  // Controls with several items are skipped: the call reports success and leaves `value`
  // untouched.
  if (c.MultipleItems() > 0) return MMSYSERR_NOERROR;
  std::vector<MIXERCONTROLDETAILS_UNSIGNED> buffer(1);
  if (set) buffer[0].dwValue = value;
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = c.ControlID();
  // A single channel makes the control uniform: a set applies the one value to every channel, and
  // a get returns one value for all of them.
  d.cChannels = 1;
  d.cMultipleItems = 0;
  d.cbDetails = sizeof(MIXERCONTROLDETAILS_UNSIGNED);
  d.paDetails = buffer.data();
  const auto obj = reinterpret_cast<HMIXEROBJ>(c.hMixer());
  const MMRESULT r = set ? mixerSetControlDetails(obj, &d, MIXER_SETCONTROLDETAILSF_VALUE)
                         : mixerGetControlDetailsA(obj, &d, MIXER_GETCONTROLDETAILSF_VALUE);
  // Only a successful read replaces `value`.
  if (r == MMSYSERR_NOERROR && !set) value = buffer[0].dwValue;
  return r;
}

}  // namespace

MMRESULT mxControl::GetControlValue(DWORD& value) const {
  return Trapped("mxControl GetControlValue ERROR", MMRESULT{0},
                 [&] { return ControlDetails(*this, value, false); });
}

MMRESULT mxControl::SetControlValue(DWORD value) const {
  return Trapped("mxControl SetControlValue ERROR", MMRESULT{0},
                 [&] { return ControlDetails(*this, value, true); });
}

MMRESULT GetLineInfo(HMIXER hMixer, DWORD index, LONG mode, MIXERLINEA& ml) {
  return Trapped("GetLineInfo Error", MMRESULT{0}, [&] {
    ml.cbStruct = sizeof ml;
    DWORD flags = MIXER_GETLINEINFOF_DESTINATION;
    // In mode 1, the destination number already in `ml` decides which destination's source `index`
    // refers to.
    if (mode == 0) {
      ml.dwDestination = index;
    } else {
      ml.dwSource = index;
      flags = MIXER_GETLINEINFOF_SOURCE;
    }
    // The handle is passed with the plain mixer object kind; the runtime finds the device
    // from the handle either way.
    return mixerGetLineInfoA(reinterpret_cast<HMIXEROBJ>(hMixer), &ml, flags);
  });
}

MMRESULT GetLineControls(HMIXER hMixer, DWORD lineID, DWORD count, DWORD flags,
                         std::vector<MIXERCONTROLA>& controls) {
  return Trapped("GetLineControls Error", MMRESULT{0}, [&] {
    // `controls` is first filled with `count` zeroed entries, so after a failed query the caller
    // sees that many empty structures; the driver's answer replaces them only on success.
    controls.assign(count, MIXERCONTROLA{});
    std::vector<MIXERCONTROLA> buffer(count);  // zero-filled
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = lineID;
    lc.dwControlID = 0;
    lc.cControls = count;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = buffer.data();
    const MMRESULT r = mixerGetLineControlsA(reinterpret_cast<HMIXEROBJ>(hMixer), &lc, flags);
    if (r == MMSYSERR_NOERROR) controls = std::move(buffer);
    return r;
  });
}

MMRESULT EnumMixerLines(const mxMixers& mixers, mxLines& lines) {
  return Trapped("EnumMixerLines Error", MMRESULT{0}, [&] {
    MMRESULT last = MMSYSERR_NOERROR;
    for (const auto& mixer : mixers) {
      const HMIXER h = mixer->hMixer();
      const DWORD n = mixer->Destinations();
      for (DWORD d = 0; d < n; ++d) {
        MIXERLINEA ml{};
        ml.cbStruct = sizeof ml;
        ml.dwDestination = d;
        last = GetLineInfo(h, d, 0, ml);
        if (last != MMSYSERR_NOERROR) continue;
        // The destination itself is built for completeness and never stored.
        BuildLine(ml, h, "DESTINATIONLINE" + std::to_string(lines.LineCount()), mixer->Key());
        // The count is taken before the source queries, because they reuse `ml` and overwrite
        // cConnections with each source's own value.
        const DWORD connections = ml.cConnections;
        for (DWORD s = 0; s < connections; ++s) {
          // Mode 1 reads ml.dwDestination, which still holds d, because each source query answers
          // for the same destination.
          last = GetLineInfo(h, s, 1, ml);
          if (last != MMSYSERR_NOERROR) continue;
          // The number in the key is the count of lines already stored, so skipped non-microphone
          // sources use no number: two microphones found anywhere become SOURCELINE0 and
          // SOURCELINE1.
          auto line = BuildLine(ml, h, "SOURCELINE" + std::to_string(lines.LineCount()), mixer->Key());
          if (line->ComponentType() == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
            lines.LineAdd(line, line->Key());
          }
        }
      }
    }
    return last;
  });
}

MMRESULT EnumLineControls(const mxLines& lines, mxControls& controls) {
  return Trapped("mdMixShares EnumLineControls ERROR", MMRESULT{0}, [&] {
    MMRESULT last = MMSYSERR_NOERROR;
    for (const auto& line : lines) {
      // Lines without controls are skipped without a query, which leaves `last` unchanged.
      if (line->Controls() == 0) continue;
      std::vector<MIXERCONTROLA> found;
      last = GetLineControls(line->hMixer(), line->LineID(), line->Controls(), MIXER_GETLINECONTROLSF_ALL, found);
      if (last != MMSYSERR_NOERROR) continue;
      for (const MIXERCONTROLA& mc : found) {
        auto c = std::make_shared<mxControl>();
        c->SetControl(mc.fdwControl);
        c->SetControlDesc(ControlTypeName(mc.dwControlType));
        c->SetControlID(mc.dwControlID);
        c->SetControlName(TrimNulls(mc.szName));
        c->SetControlShortName(TrimNulls(mc.szShortName));
        c->SetControlType(mc.dwControlType);
        c->SethMixer(line->hMixer());
        // As with lines, the key number counts only the volume controls already stored, so keys
        // stay consecutive; each control's parent is its line's key.
        c->SetKey("CONTROL" + std::to_string(controls.CtrlCount()));
        c->SetMaximum(mc.Bounds.lMaximum);
        c->SetMinimum(mc.Bounds.lMinimum);
        c->SetMultipleItems(mc.cMultipleItems);
        c->SetParent(line->Key());
        DWORD value = 0;
        // The value is read once, at enumeration; when the read fails, SetValue is not called.
        if (c->GetControlValue(value) == MMSYSERR_NOERROR) c->SetValue(value);
        // Only volume controls are kept; the others are built, read and dropped.
        if (c->ControlType() == MIXERCONTROL_CONTROLTYPE_VOLUME) controls.CtrlAdd(c, c->Key());
      }
    }
    return last;
  });
}

std::string MixerErrorText(LONG code) {
  // Codes without an entry give an empty string.
  switch (code) {
    case 1: return "An unspecified error has occurred.";
    case 2: return "The lID parameter of the EnumMixers function specifies an "
                   "device identifier out of range.";
    case 3: return "The device driver is not enabled.";
    case 4: return "The device is already allocated to the maximum number of connections.";
    case 5: return "The uMxId parameter of the mixerOpen function specifies an invalid handle.";
    case 6: return "No device driver is present.";
    case 7: return "Unable to allocate memory resources.";
    case 8: return "Called function is not supported.";
    case 10: return "A flag passed to the mixerOpen function is invalid.";
    case 11: return "One or more parameters passed to the mixerOpen function are invalid.";
    case 1024: return "The audio line reference is invalid.";
    default: return "";
  }
}

std::string ControlTypeName(DWORD type) {
// The macro builds each case and its text from one token, so the returned name always matches the
// constant; types not listed give "UNKNOWN".
#define MX_NAME(t) \
  case MIXERCONTROL_CONTROLTYPE_##t: return "MIXERCONTROL_CONTROLTYPE_" #t;
  switch (type) {
    MX_NAME(CUSTOM) MX_NAME(BOOLEANMETER) MX_NAME(SIGNEDMETER) MX_NAME(PEAKMETER)
    MX_NAME(UNSIGNEDMETER) MX_NAME(BOOLEAN) MX_NAME(ONOFF) MX_NAME(MUTE) MX_NAME(MONO)
    MX_NAME(LOUDNESS) MX_NAME(STEREOENH) MX_NAME(BUTTON) MX_NAME(DECIBELS) MX_NAME(SIGNED)
    MX_NAME(UNSIGNED) MX_NAME(PERCENT) MX_NAME(SLIDER) MX_NAME(PAN) MX_NAME(QSOUNDPAN)
    MX_NAME(FADER) MX_NAME(VOLUME) MX_NAME(BASS) MX_NAME(TREBLE) MX_NAME(EQUALIZER)
    MX_NAME(SINGLESELECT) MX_NAME(MUX) MX_NAME(MULTIPLESELECT) MX_NAME(MIXER)
    MX_NAME(MICROTIME) MX_NAME(MILLITIME)
    default: return "UNKNOWN";
  }
#undef MX_NAME
}

std::string TargetTypeName(DWORD type) {
  // Only the low 16 bits of the type are compared; values not listed give an empty string.
  switch (static_cast<WORD>(type)) {
    case 0: return "MIXERLINE_TARGETTYPE_UNDEFINED";
    case 1: return "MIXERLINE_TARGETTYPE_WAVEOUT";
    case 2: return "MIXERLINE_TARGETTYPE_WAVEIN";
    case 3: return "MIXERLINE_TARGETTYPE_MIDIOUT";
    case 4: return "MIXERLINE_TARGETTYPE_MIDIIN";
    case 5: return "MIXERLINE_TARGETTYPE_AUX";
    default: return "";
  }
}

std::string TrimNulls(const char* text, std::size_t size) {
  // strnlen stops at `size`, so a field with no NUL is taken whole without reading past it.
  return std::string(text, strnlen(text, size));
}

}  // namespace mic_lock
