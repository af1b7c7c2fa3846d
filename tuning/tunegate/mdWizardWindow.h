// mdWizardWindow: how the messenger's audio tuning wizard is recognised among the desktop's
// windows. Its window is a top-level standard dialog whose title is one of two: the newer
// clients say "Audio and Video Tuning Wizard", the older ones "Audio Tuning Wizard".
#pragma once

#include "platform/window/window.h"

namespace tunegate {

inline constexpr char kWizardClass[] = "#32770";
inline constexpr const char* kWizardTitles[] = {"Audio and Video Tuning Wizard", "Audio Tuning Wizard"};

// The wizard's window when one is open (the first title first), otherwise null.
HWND FindAudioWizardWindow();

}  // namespace tunegate
