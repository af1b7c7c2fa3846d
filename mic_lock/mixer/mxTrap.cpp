/*
 * Shows a trapped failure in an ownerless message box with an OK button.
 */
#include "mic_lock/mixer/mxTrap.h"

#include "platform/window/msgbox.h"

namespace mic_lock {

void ShowTrap(const char* title, const std::string& description) {
  MessageBox(nullptr, description.c_str(), title, MB_OK);
}

}  // namespace mic_lock
