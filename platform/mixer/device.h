// What a mixer device is behind the mixer* calls, and how the runtime chooses its devices.
//
// A backend describes its card once as a Topology (destinations, their sources, the controls
// of each line, with ids fixed for the life of the device object) and answers value reads and
// writes by control id. Everything the API checks (structure sizes, flags, channel and item
// counts, bounds) is done once in mixer.cpp, never in a backend.
//
// Configuration (read by mixerGetNumDevs and mixerOpen, so a test may change it between calls):
//   RINGVALE_MIXER = sim (default) | alsa | sim,alsa | none
// "sim" is the simulated card whose state every process of the installation shares through a
// file of the prefix; "alsa" is one device per ALSA sound card (none on a machine without
// cards). An unknown word counts as no device. UseDevices overrides the configuration (tests).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/mixer/mixer.h"

namespace rv::mixer {

struct Control {
  DWORD id = 0;    // unique within the device
  DWORD type = 0;  // MIXERCONTROL_CONTROLTYPE_*
  DWORD flags = 0;  // MIXERCONTROL_CONTROLF_*
  std::string shortName, name;
  LONG minimum = 0, maximum = 0;
  DWORD steps = 0;
  // Items of a MULTIPLE control (its LISTTEXT names); empty for ordinary controls.
  std::vector<std::string> items;
  // Initial value of every channel and item, in the control's own units.
  LONG initial = 0;

  DWORD MultipleItems() const { return static_cast<DWORD>(items.size()); }
};

struct Line {
  DWORD id = 0;
  DWORD componentType = 0;
  DWORD channels = 1;
  DWORD flags = MIXERLINE_LINEF_ACTIVE;  // MIXERLINE_LINEF_SOURCE is added for sources
  std::string shortName, name;
  DWORD targetType = MIXERLINE_TARGETTYPE_UNDEFINED;
  DWORD targetDeviceId = 0;
  std::vector<Control> controls;
  // Non-zero: a query of this line fails with this code (a line the driver cannot describe).
  MMRESULT failQuery = 0;
};

struct Destination : Line {
  std::vector<Line> sources;
};

struct Topology {
  WORD mid = 0, pid = 0;
  MMVERSION driverVersion = 0;
  std::string name;
  std::vector<Destination> destinations;
};

class Device {
 public:
  virtual ~Device() = default;
  // Fixed for the life of the object.
  virtual const Topology& Shape() const = 0;
  // Reads or writes every channel and item of a control: `values` holds channels x items
  // numbers, channel-major, already checked against the control's shape and bounds.
  virtual MMRESULT Read(const Control& control, DWORD channels, std::vector<LONG>& values) = 0;
  virtual MMRESULT Write(const Control& control, DWORD channels, const std::vector<LONG>& values) = 0;
  // False once the card has gone away: open handles then answer MMSYSERR_NODRIVER.
  virtual bool Present() const { return true; }
};

// The devices of this process now, in device-id order.
std::vector<std::shared_ptr<Device>> CurrentDevices();
// Replaces the configured devices until UseConfiguredDevices. Handles already open keep the
// device they were opened on.
void UseDevices(std::vector<std::shared_ptr<Device>> devices);
void UseConfiguredDevices();

// Gives ids to every line and control of `t` that has none: destination d gets 0xFFFF0000 | d,
// source s of destination d gets (d << 16) | s, controls are numbered from 1 in the order
// destinations, then their sources, are listed. Sets MIXERLINE_LINEF_SOURCE on sources.
void AssignIds(Topology& t);

// The one hook for notifications of open handles: posts `msg` to `hwnd`. The default uses the
// window layer's PostMessage when the runtime has one; tests install their own.
using Poster = void (*)(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
Poster SetPoster(Poster poster);

}  // namespace rv::mixer
