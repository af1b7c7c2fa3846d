// The simulated mixer: a card shaped like ordinary hardware, and any other shape a test needs.
//
// The default card (RINGVALE_MIXER=sim):
//   destination 0 "Volume Control" (speakers, stereo): Volume, Mute
//     source "Wave" (wave out): Volume, Mute
//     source "Microphone" (the monitor of the microphone, mono): Volume, Mute (muted)
//     source "Line In" (stereo): Volume, Mute
//   destination 1 "Recording Control" (wave in, stereo): Recording Source (a MUX of
//     "Microphone" and "Line In"), Volume
//     source "Microphone" (mono): Mute, Volume 0..65535
//     source "Line In" (stereo): Volume
// Its values live in the file "mixer.state" of the prefix, shared by every process of the
// installation: each read takes the file as it is now, each change is written atomically
// (a new file renamed over the old one, under a lock so that concurrent changes are not lost).
// The recording microphone's volume, or 0 while it is muted, is the capture level of this
// process's virtual cable; it is applied at every read or change of the card.
//
// A mixer built from another Topology keeps its values in memory unless given a file.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/mixer/device.h"

namespace rv::mixer {

class SimulatedMixer final : public Device {
 public:
  // Ids missing from `shape` are assigned (AssignIds). `stateFile` empty: values in memory.
  explicit SimulatedMixer(Topology shape, std::string stateFile = {});

  // The default card, its state in the prefix, driving the virtual cable.
  static std::shared_ptr<SimulatedMixer> MakeDefault();
  static Topology DefaultShape();

  const Topology& Shape() const override { return shape_; }
  MMRESULT Read(const Control& control, DWORD channels, std::vector<LONG>& values) override;
  MMRESULT Write(const Control& control, DWORD channels, const std::vector<LONG>& values) override;
  bool Present() const override;

  // The card goes away: every later call on it answers MMSYSERR_NODRIVER.
  void Unplug();
  // The cable's capture level follows this volume control (and mute control, 0 for none).
  void DriveCaptureLevel(DWORD volumeId, DWORD muteId);
  // Ids of the default card's recording microphone controls.
  static constexpr DWORD kDefaultRecordingMicMute = 11;
  static constexpr DWORD kDefaultRecordingMicVolume = 12;

 private:
  using Values = std::map<DWORD, std::vector<LONG>>;  // control id -> channels x items
  Values Defaults() const;
  Values Load() const;                  // file (or memory) merged over the defaults
  bool Store(const Values& v) const;    // false when the file cannot be written
  void ApplyCaptureLevel(const Values& v) const;
  const Control* Find(DWORD id, DWORD* channels) const;

  Topology shape_;
  std::string stateFile_;
  mutable std::mutex mutex_;
  Values memory_;  // under mutex_, when there is no file
  bool present_ = true;
  DWORD captureVolumeId_ = 0, captureMuteId_ = 0;
};

// Shorthands for building shapes.
Control VolumeControl(const std::string& name = "Volume");
Control MuteControl(const std::string& name = "Mute");
Control MuxControl(const std::vector<std::string>& items, const std::string& name = "Recording Source");
Line SourceLine(DWORD componentType, const std::string& name, DWORD channels,
                std::vector<Control> controls);
Destination DestinationLine(DWORD componentType, const std::string& name, DWORD channels,
                            std::vector<Control> controls, std::vector<Line> sources);

}  // namespace rv::mixer
