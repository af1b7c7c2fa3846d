// Mic: what one lock control instance does for its host. The instance itself only knows
// whether Init was called; everything else lives in the thread's panel (frmMain).
#pragma once

#include <string>

#include "platform/core/win_types.h"

namespace mic_lock {

class Mic {
 public:
  Mic() = default;
  Mic(const Mic&) = delete;
  Mic& operator=(const Mic&) = delete;
  // Unloads the thread's panel, which gives the microphone back its original level.
  ~Mic();

  void ShowMic();
  void HideMic();
  bool Init(const std::string& text);
  // False before Init (nothing is taken over) and when a failure was trapped.
  bool Activate();
  bool Locked();
  void SetLocked(bool value);
  // Volume has no trap: a level outside 0..100 raises mxError to the caller, nothing changed.
  LONG Volume();
  void SetVolume(LONG percent);
  bool Visible();

  bool Ready() const { return ready_; }

 private:
  bool ready_ = false;
};

}  // namespace mic_lock
