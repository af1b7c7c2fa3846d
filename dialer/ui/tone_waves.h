// The five sounds the dialer plays into the handset, made by code as complete RIFF WAVE
// images. The dialer's resource file declares them as WAVE resources (DeclareToneWaves), so
// they are generated when the program is built.
//
//   137  dial tone        8000 Hz  8-bit mono    1.049 s  350.8 + 439.5 Hz, whole length
//   138  error beep       8000 Hz  8-bit mono    0.240 s  1000 + 1281 Hz for 0.125 s, silence
//   141  incoming signal  22050 Hz 16-bit mono   0.201 s  key D (941 + 1633 Hz), whole length
//   155  link test        48000 Hz 16-bit stereo 0.499 s  key 7 for 0.2 s, 0.1 s silence, key A
//   179  busy tone        16000 Hz 16-bit mono   0.968 s  0.15 s silence, 0.515 s 473 + 612 Hz,
//                                                          silence to the end
//
// Looping a sound repeats the whole file, so the silence inside a file sets the cadence.
#pragma once

#include <vector>

#include "platform/core/win_types.h"

enum : WORD {
  IDR_WAVE_DIALTONE = 137,
  IDR_WAVE_ERRORBEEP = 138,
  IDR_WAVE_INCOMING = 141,
  IDR_WAVE_LINKTEST = 155,
  IDR_WAVE_BUSYTONE = 179,
};

std::vector<BYTE> MakeDialToneWave();
std::vector<BYTE> MakeErrorBeepWave();
std::vector<BYTE> MakeIncomingSignalWave();
std::vector<BYTE> MakeLinkTestSignalWave();
std::vector<BYTE> MakeBusyToneWave();

namespace rv::res {
class ResourceSet;
}
// Adds the five sounds to a module's resources as type "WAVE" under their numbers.
void DeclareToneWaves(rv::res::ResourceSet& set);
