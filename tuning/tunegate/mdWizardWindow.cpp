/*
 * Looks for the wizard's top-level dialog under each known title in turn and returns the first
 * match.
 */
#include "tuning/tunegate/mdWizardWindow.h"

namespace tunegate {

HWND FindAudioWizardWindow() {
  for (const char* title : kWizardTitles) {
    if (HWND found = FindWindowA(kWizardClass, title)) return found;
  }
  return nullptr;
}

}  // namespace tunegate
