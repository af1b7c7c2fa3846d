// The recording microphone's volume on the first mixer: the volume control of the microphone
// source of the first recording destination, in percent of its range.
#pragma once

#include <string>

#include "platform/mixer/mixer.h"

namespace voxtrim {

class MicVolume {
 public:
  MicVolume() = default;
  MicVolume(const MicVolume&) = delete;
  MicVolume& operator=(const MicVolume&) = delete;
  ~MicVolume();

  // False, with a sentence for the user in `problem`, when there is no such control.
  bool Open(std::string* problem);
  // The volume in percent (nearest), -1 when it cannot be read.
  int Percent() const;
  // Sets the volume to `percent` (0..100) of the control's range; false when refused.
  bool SetPercent(int percent) const;

  // Conversions between percent and the control's raw range, rounding to the nearest.
  static int ToPercent(LONG raw, LONG minimum, LONG maximum);
  static LONG ToRaw(int percent, LONG minimum, LONG maximum);

 private:
  HMIXER mixer_ = nullptr;
  DWORD controlId_ = 0;
  LONG minimum_ = 0, maximum_ = 0;
};

}  // namespace voxtrim
