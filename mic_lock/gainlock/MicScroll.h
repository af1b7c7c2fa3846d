// MicScroll: binds the panel to one mixer volume control, the last microphone volume found
// (on ordinary hardware the microphone of the recording destination).
//
// Creating it opens every mixer and fills the module lists MyMixers, MyLines and MyControls;
// destroying it disables the binding and drops the lists, which closes the devices.
#pragma once

#include <string>

#include "mic_lock/mixer/mdShared.h"
#include "platform/window/window.h"

namespace mic_lock {

class MicScroll {
 public:
  // `hwnd` receives the mixers' change notifications.
  explicit MicScroll(HWND hwnd);
  MicScroll(const MicScroll&) = delete;
  MicScroll& operator=(const MicScroll&) = delete;
  ~MicScroll();

  bool Enabled() const;
  void SetEnabled(bool value);
  // The raw value of the bound control, -1 when it cannot be read; the remembered value when
  // the binding is disabled.
  LONG Volume();
  void SetVolume(LONG raw);

  const std::string& ControlKey() const { return m_ControlKey; }

 private:
  MMRESULT LoadMixers();
  MMRESULT LoadMixerLines();
  MMRESULT LoadLineControls();
  void LoadControlInfo(const std::string& key);
  bool SetValue(const std::string& key, LONG raw);
  LONG GetValue(const std::string& key);

  HWND m_hwnd;
  std::string m_ControlKey;
  LONG m_LastVolume = 0;
  bool m_Enabled = false;
};

}  // namespace mic_lock
