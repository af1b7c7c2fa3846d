// The stand-in's two automation objects. Each opens the audio tuning wizard in a process of
// its own, as the messenger client shows it in its own process: the wizard stays until the
// user finishes it, whatever happens to the program that asked for it. A second request while
// that wizard is open brings it forward instead of opening another.
#pragma once

#include <memory>

#include "companions/messenger-sim/messenger_ids.h"
#include "platform/com/com.h"

namespace messengersim {

// "Messenger.MessengerApp": Name, LaunchAudioTuningWizard(hwnd).
class CMessengerApp final : public rv::com::DispatchObject<> {
 public:
  explicit CMessengerApp(std::shared_ptr<const rv::com::TypeLibDesc> lib);
};

// The API object: MyStatus, MediaWizard(hwnd).
class CMessenger final : public rv::com::DispatchObject<> {
 public:
  explicit CMessenger(std::shared_ptr<const rv::com::TypeLibDesc> lib);
};

}  // namespace messengersim
