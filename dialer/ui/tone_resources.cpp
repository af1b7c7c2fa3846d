/*
 * Registers each of the five generated tone sounds as a custom "WAVE" resource under its own id,
 * built by the tone_waves functions.
 */
#include "dialer/ui/tone_waves.h"
#include "platform/window/resource_builder.h"

void DeclareToneWaves(rv::res::ResourceSet& set) {
  set.Custom("WAVE", IDR_WAVE_DIALTONE, MakeDialToneWave());
  set.Custom("WAVE", IDR_WAVE_ERRORBEEP, MakeErrorBeepWave());
  set.Custom("WAVE", IDR_WAVE_INCOMING, MakeIncomingSignalWave());
  set.Custom("WAVE", IDR_WAVE_LINKTEST, MakeLinkTestSignalWave());
  set.Custom("WAVE", IDR_WAVE_BUSYTONE, MakeBusyToneWave());
}
