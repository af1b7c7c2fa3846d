// ALSA sound cards as mixer devices.
//
// Each card's simple-mixer elements are mapped once, when the card is first listed:
//   destination 0 "Volume Control" (speakers): "Master" (else "PCM") playback volume and
//     switch as the line's Volume and Mute; every other element with a playback volume or
//     switch is one source line;
//   destination 1 "Recording Control" (wave in): "Capture" capture volume and switch as the
//     line's Volume and Mute; every other element with a capture volume or switch is one
//     source line. When no element is a microphone and "Capture" has a volume, a "Microphone"
//     source stands for "Capture", since that volume is then what sets the recording level.
// A source's component type follows its element's name ("Mic" microphone, "Line", "CD",
// "PCM"/"Wave" wave out, ...). Volumes are presented as 0..65535 whatever the element's own
// range; an ALSA switch is on when the line plays, so Mute is its inverse.
//
// The element access is an interface so that the mapping can be tested without a card.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mixer/device.h"

namespace rv::mixer {

struct AlsaElement {
  std::string name;
  bool playbackVolume = false, captureVolume = false;
  bool playbackSwitch = false, captureSwitch = false;
  long playbackMin = 0, playbackMax = 0, captureMin = 0, captureMax = 0;
  DWORD playbackChannels = 1, captureChannels = 1;  // 1 mono or 2 front left/right
};

// One card's elements. `element` indexes Elements(); calls return 0 or a negative errno.
class AlsaCard {
 public:
  virtual ~AlsaCard() = default;
  virtual std::string Name() const = 0;
  virtual std::vector<AlsaElement> Elements() const = 0;
  // Takes in changes made by other programs since the last call.
  virtual int Refresh() = 0;
  virtual int GetVolume(std::size_t element, bool capture, DWORD channel, long& value) = 0;
  virtual int SetVolume(std::size_t element, bool capture, DWORD channel, long value) = 0;
  virtual int GetSwitch(std::size_t element, bool capture, DWORD channel, int& on) = 0;
  virtual int SetSwitch(std::size_t element, bool capture, DWORD channel, int on) = 0;
};

std::shared_ptr<Device> MakeAlsaMixer(std::unique_ptr<AlsaCard> card);
// One device per card of the machine; empty without cards or without libasound.
std::vector<std::shared_ptr<Device>> AlsaCards();

// Scaling between an element's range and 0..65535.
DWORD AlsaToMixer(long value, long min, long max);
long MixerToAlsa(DWORD value, long min, long max);

}  // namespace rv::mixer
