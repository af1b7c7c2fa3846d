/*
 * Finds the volume control of the microphone source on the first mixer's first wave-in destination
 * and converts between that control's raw range and percent. Open walks destinations, then their
 * sources, and keeps the control id and bounds. Percent and SetPercent use these with the
 * still-open mixer handle. When Open failed, mixer_ is null, so Percent returns -1, SetPercent
 * returns false and the destructor has nothing to close.
 */
#include "companions/Voxtrim/mic_volume.h"

#include <algorithm>

namespace voxtrim {
namespace {

// The mixer calls take an HMIXEROBJ, and the MIXER_OBJECTF_HMIXER flag passed with it says the
// value is an open mixer handle rather than a device index.
HMIXEROBJ Obj(HMIXER h) { return reinterpret_cast<HMIXEROBJ>(h); }

}  // namespace

MicVolume::~MicVolume() {
  if (mixer_) mixerClose(mixer_);
}

bool MicVolume::Open(std::string* problem) {
  // Only device 0 is tried. mixer_ is nulled on failure so the destructor and Percent see no
  // mixer.
  if (mixerGetNumDevs() == 0 || mixerOpen(&mixer_, 0, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR) {
    mixer_ = nullptr;
    *problem = "No mixer: the microphone volume cannot be set here.";
    return false;
  }
  MIXERCAPSA caps{};
  // The result is not checked. caps is zero-filled, so if the call fails cDestinations is 0, the
  // loop is skipped and Open reports that there is no microphone volume.
  mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(mixer_), &caps, sizeof caps);
  for (DWORD d = 0; d < caps.cDestinations; ++d) {
    MIXERLINEA dest{};
    dest.cbStruct = sizeof dest;
    dest.dwDestination = d;
    if (mixerGetLineInfoA(Obj(mixer_), &dest, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_DESTINATION) !=
            MMSYSERR_NOERROR ||
        dest.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
      continue;
    }
    // Only sources of the wave-in destination are looked at here, one connection at a time.
    for (DWORD s = 0; s < dest.cConnections; ++s) {
      MIXERLINEA src{};
      src.cbStruct = sizeof src;
      src.dwDestination = d;
      src.dwSource = s;
      if (mixerGetLineInfoA(Obj(mixer_), &src, MIXER_OBJECTF_HMIXER | MIXER_GETLINEINFOF_SOURCE) !=
              MMSYSERR_NOERROR ||
          src.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) {
        continue;
      }
      MIXERCONTROLA control{};
      MIXERLINECONTROLSA lc{};
      lc.cbStruct = sizeof lc;
      lc.dwLineID = src.dwLineID;
      // ONEBYTYPE with cControls 1 asks for the line's single volume control, written into
      // `control`.
      lc.dwControlType = MIXERCONTROL_CONTROLTYPE_VOLUME;
      lc.cControls = 1;
      lc.cbmxctrl = sizeof control;
      lc.pamxctrl = &control;
      // An empty range is refused, so ToPercent always has a span to divide by.
      if (mixerGetLineControlsA(Obj(mixer_), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYTYPE) ==
              MMSYSERR_NOERROR &&
          control.Bounds.lMaximum > control.Bounds.lMinimum) {
        controlId_ = control.dwControlID;
        minimum_ = control.Bounds.lMinimum;
        maximum_ = control.Bounds.lMaximum;
        return true;
      }
    }
    // Reached when the wave-in destination has no microphone volume: later destinations are not
    // searched.
    break;  // the first recording destination is the one that counts
  }
  // The handle is closed and nulled so Percent returns -1 and SetPercent returns false afterwards.
  mixerClose(mixer_);
  mixer_ = nullptr;
  *problem = "The mixer has no recording microphone volume.";
  return false;
}

int MicVolume::Percent() const {
  if (!mixer_) return -1;
  LONG raw = 0;
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = controlId_;
  // One channel reads and writes a single value for all channels of the control.
  d.cChannels = 1;
  d.cbDetails = sizeof raw;
  d.paDetails = &raw;
  if (mixerGetControlDetailsA(Obj(mixer_), &d, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE) !=
      MMSYSERR_NOERROR) {
    return -1;
  }
  return ToPercent(raw, minimum_, maximum_);
}

bool MicVolume::SetPercent(int percent) const {
  if (!mixer_) return false;
  LONG raw = ToRaw(percent, minimum_, maximum_);
  MIXERCONTROLDETAILS d{};
  d.cbStruct = sizeof d;
  d.dwControlID = controlId_;
  d.cChannels = 1;
  d.cbDetails = sizeof raw;
  d.paDetails = &raw;
  return mixerSetControlDetails(Obj(mixer_), &d, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE) ==
         MMSYSERR_NOERROR;
}

// Works in long long so a range as wide as LONG allows cannot overflow. A raw value outside the
// bounds is clamped first. Example with bounds 0..65535 and raw 32768: (3276800 + 32767) / 65535 =
// 50.
int MicVolume::ToPercent(LONG raw, LONG minimum, LONG maximum) {
  if (maximum <= minimum) return 0;
  const long long span = static_cast<long long>(maximum) - minimum;
  const long long above = std::clamp<long long>(static_cast<long long>(raw) - minimum, 0, span);
  return static_cast<int>((above * 100 + span / 2) / span);
}

// Example with bounds 0..65535 and 50 %: (3276750 + 50) / 100 = 32768, which ToPercent turns back
// into 50. With equal bounds it returns minimum.
LONG MicVolume::ToRaw(int percent, LONG minimum, LONG maximum) {
  const long long span = static_cast<long long>(maximum) - minimum;
  const long long p = std::clamp(percent, 0, 100);
  return static_cast<LONG>(minimum + (p * span + 50) / 100);
}

}  // namespace voxtrim
