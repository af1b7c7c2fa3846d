// The tuning result: a decimal bit mask of the tuning steps passed, kept as a text value below
// HKEY_LOCAL_MACHINE. Bit value 1: the audio wizard step; bit value 4: the phone keys were tuned
// (the dialer will not run without it). A missing value counts as 0.
#pragma once

namespace tuning {

inline constexpr char kTuningResultKey[] = "Software\\Corvane\\Tuning";
inline constexpr char kTuningResultValue[] = "PassedSteps";

inline constexpr long kAudioWizardStep = 1;
inline constexpr long kPhoneKeysStep = 4;

}  // namespace tuning
