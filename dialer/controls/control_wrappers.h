// The dialer's wrappers of its three hosted controls: the key filter (control 1014), the
// microphone volume lock (1020) and the address book (1025). Attach each to its window with
// GetDlgItem after the dialog has been created.
#pragma once

#include <string>

#include "dialer/addr_book_control.h"  // C_AddrBook, a CControlWrapper too
#include "dialer/controls/control_wrapper.h"

// The DTMF key filter control.
class CRODEZerozAdader : public CControlWrapper {
 public:
  // The keys collected since the last Clear (empty on failure).
  std::string GetCollectedString();
  // The detection threshold; -1 when the call fails (as the control answers its own failure).
  long GetVolumeThreshold();
  void SetVolumeThreshold(long value);
  // Whether the last detection was judged noise (false on failure).
  bool GetWasNoise();
  void SetWasNoise(bool value);
  // Starts listening; false when the control could not start (or the call failed).
  bool Start();
  void Stop();
  void Clear();
};

// The microphone volume lock control.
class C_Mic : public CControlWrapper {
 public:
  // Sets the control up with the title text of its panel; false on failure.
  bool Init(const std::string& text);
  // Starts holding the microphone's level; false on failure.
  bool Activate();
  // The microphone level in percent (0..100); -1 when the call fails, so that a caller that
  // saves and later restores it restores nothing (setting -1 is refused) instead of muting.
  long GetVolume();
  // A value outside 0..100 is refused by the control (LastResult tells).
  void SetVolume(long percent);
  bool GetLocked();
  void SetLocked(bool value);
  // Whether the control's panel is shown (false on failure).
  bool GetVisible();
  void ShowMic();
  void HideMic();
};
