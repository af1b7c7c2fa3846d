// mxLine and mxControl: value holders filled from MIXERLINE and MIXERCONTROL structures by the
// enumeration (mdShared). Lines and controls keep their mixer's handle as a plain number and
// never close it.
#pragma once

#include <string>

#include "mic_lock/mixer/mdlMixerAPI.h"

// A property with a getter Name() and a setter SetName(value).
#define MX_PROPERTY(Type, Name)                         \
 public:                                                \
  const Type& Name() const { return m_##Name; }         \
  void Set##Name(Type value) { m_##Name = std::move(value); } \
                                                        \
 private:                                               \
  Type m_##Name{};

namespace mic_lock {

class mxLine {
  MX_PROPERTY(DWORD, Channels)
  MX_PROPERTY(DWORD, ComponentType)
  MX_PROPERTY(DWORD, Connections)
  MX_PROPERTY(DWORD, Controls)  // a count
  MX_PROPERTY(DWORD, Destinations)  // index of the destination the line belongs to
  MX_PROPERTY(DWORD, DeviceID)
  MX_PROPERTY(std::string, DriverVersion)
  MX_PROPERTY(HMIXER, hMixer)
  MX_PROPERTY(std::string, Key)
  MX_PROPERTY(DWORD, Line)  // status flags
  MX_PROPERTY(DWORD, LineID)
  MX_PROPERTY(DWORD, ManufacturerID)
  MX_PROPERTY(std::string, Name)
  MX_PROPERTY(std::string, Parent)
  MX_PROPERTY(DWORD, ProductID)
  MX_PROPERTY(std::string, ProductName)
  MX_PROPERTY(std::string, ShortName)
  MX_PROPERTY(DWORD, Source)
  MX_PROPERTY(std::string, TargetType)
  MX_PROPERTY(DWORD, User)
};

class mxControl {
  MX_PROPERTY(DWORD, Control)  // fdwControl
  MX_PROPERTY(std::string, ControlDesc)
  MX_PROPERTY(DWORD, ControlID)
  MX_PROPERTY(std::string, ControlName)
  MX_PROPERTY(std::string, ControlShortName)
  MX_PROPERTY(DWORD, ControlType)
  MX_PROPERTY(HMIXER, hMixer)
  MX_PROPERTY(std::string, Key)
  MX_PROPERTY(LONG, Maximum)
  MX_PROPERTY(LONG, Minimum)
  MX_PROPERTY(DWORD, MultipleItems)
  MX_PROPERTY(std::string, Parent)
  MX_PROPERTY(DWORD, Value)  // read once at enumeration time

 public:
  // The control's raw value in its own range, one value for all channels. A control with
  // several items is neither read nor written, and that counts as success.
  MMRESULT GetControlValue(DWORD& value) const;
  MMRESULT SetControlValue(DWORD value) const;
};

}  // namespace mic_lock

#undef MX_PROPERTY
