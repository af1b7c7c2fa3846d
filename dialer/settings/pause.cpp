#include "dialer/settings/pause.h"

#include "platform/core/core.h"

void Pause(DWORD ms) {
  // Measured as elapsed time, so that a pause across the 49.7-day wrap of the tick count still
  // lasts its full length instead of ending at once.
  DWORD t0 = GetTickCount();
  while (GetTickCount() - t0 < ms) SleepEx(1, TRUE);
}

int ThresholdForVolume(int volume) {
  if (volume < 1) return 1;
  if (volume < 5) return 2;
  if (volume < 10) return 5;
  if (volume < 20) return 9;
  if (volume < 40) return 12;
  return 15;
}
