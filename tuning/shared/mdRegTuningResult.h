// mdRegTuningResult: the tuning result, a decimal bit mask of the tuning steps passed, kept as
// text at kTuningResultKey / kTuningResultValue below HKEY_LOCAL_MACHINE.
#pragma once

#include "tuning/shared/tuning_result.h"

namespace tuning {

// The mask. A missing value (or key) counts as 0. Text that is not a decimal number in the
// 32-bit range is a failure: a box titled "GetTuningLong ERROR" says why ("Type mismatch",
// "Overflow") and the result is 1.
long GetTuningLong();

// Records a passed step: the mask becomes GetTuningLong() OR `stepBit`; a `stepBit` of 0
// clears it to "0" instead. False when the value could not be written (quietly, like every
// registry failure); an unexpected failure is shown under "IncrPassStep ERROR".
bool IncrPassStep(long stepBit);

}  // namespace tuning
