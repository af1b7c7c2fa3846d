// Holding the user-interface thread for a while, and the detection threshold that suits a
// microphone level.
#pragma once

#include "platform/core/win_types.h"

// Holds the calling thread for at least `ms` milliseconds in 1 ms alertable sleeps. No window
// messages are handled meanwhile: that is the point where the dialer uses it.
void Pause(DWORD ms);

// The starting detection threshold of the key-tone filter for a microphone recording volume
// (percent, as the volume lock control reports it): quieter input needs a lower threshold.
int ThresholdForVolume(int volume);
