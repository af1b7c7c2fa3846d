// mdShared: walking the mixers' lines and controls, and the texts of mixer codes and types.
#pragma once

#include <string>
#include <vector>

#include "mic_lock/mixer/mxCollections.h"

namespace mic_lock {

// Fills `lines` with the microphone source lines of every mixer in `mixers`, keyed
// SOURCELINE0, SOURCELINE1, ... in the order found. Returns the result of the last line query
// made (0 when none was made): a failure of only the last query is the enumeration's result.
MMRESULT EnumMixerLines(const mxMixers& mixers, mxLines& lines);

// Mode 0 queries destination `index`; mode 1 queries source `index` of the destination
// already named in `ml`.
MMRESULT GetLineInfo(HMIXER hMixer, DWORD index, LONG mode, MIXERLINEA& ml);

// The `count` control structures of line `lineID` into `controls`.
MMRESULT GetLineControls(HMIXER hMixer, DWORD lineID, DWORD count, DWORD flags,
                         std::vector<MIXERCONTROLA>& controls);

// Fills `controls` with the volume controls of every line in `lines`, keyed CONTROL0,
// CONTROL1, ... Returns the result of the last control query made (0 when none was made).
MMRESULT EnumLineControls(const mxLines& lines, mxControls& controls);

std::string MixerErrorText(LONG code);
std::string ControlTypeName(DWORD type);
std::string TargetTypeName(DWORD type);
// A fixed-size text field up to its first NUL (the whole field when it has none).
std::string TrimNulls(const char* text, std::size_t size);
template <std::size_t N>
std::string TrimNulls(const char (&text)[N]) {
  return TrimNulls(text, N);
}

}  // namespace mic_lock
