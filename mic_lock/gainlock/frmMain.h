// frmMain: the "Microphone Volume" panel, one per user-interface thread, shared by every lock
// control on that thread. It owns the binding to the microphone volume and runs the lock:
// locked, the 250 ms system timer writes LastVolume back on every tick; unlocked, the 100 ms
// follow timer moves the bar to the level found (and writes it back quantised to whole
// percent).
#pragma once

#include <memory>
#include <string>

#include "mic_lock/gainlock/MicScroll.h"
#include "platform/window/window.h"

namespace mic_lock {

// Child control ids of the panel, in tab order.
enum PanelControl : int {
  kLabel8 = 101,
  kChkSave,
  kLblVolume,
  kCmdClose,
  kFrameMic,
  kHScrollMicrophone,
  kLabel2,
  kLabel1,
  kLabel9,
  kLabel6,
  kImage1,
};
inline constexpr UINT_PTR kMicVolumeTimerId = 1;
inline constexpr UINT kMicVolumeTimerMs = 100;

class frmMain {
 public:
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;
  ~frmMain();

  // The thread's panel, null when it is not loaded.
  static frmMain* Current();
  // The thread's panel, loaded (hidden, running Form_Load) when it was not.
  static frmMain& Load();
  // Unloads the thread's panel when it is loaded (runs Form_Unload).
  static void Unload();

  HWND hwnd() const { return hwnd_; }
  bool Visible() const;
  void Show();
  void Hide();

  // The bar's position; setting a position outside 0..100 raises "Invalid property value"
  // with nothing changed, a new position runs the bar's change event.
  int HScrollMicrophone() const;
  void SetHScrollMicrophone(int position);
  // The lock check box (1 checked, 0 cleared); a change runs chkSave_Click.
  int chkSave() const;
  void SetChkSave(int value);
  std::string lblVolume() const;
  bool MicVolumeTimerEnabled() const { return micVolumeTimerEnabled_; }

  // Called by the system timer every 250 ms while locked.
  void OnTimerEvent();
  void MicVolumeChange();
  void chkSave_Click();
  void UpdateMicScroll();

  std::unique_ptr<MicScroll> MyMicObj;
  LONG m_OldMicVal = 0;
  double LastVolume = 0;

 private:
  frmMain();
  void Form_Load();
  void Form_Unload();
  void SetMicVal();
  LONG GetMicRegValue();
  void SetMicVolumeTimer(bool enabled);
  void MicVolumeTimer_Timer();
  void OnScroll(WORD code, int thumb);
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  bool micVolumeTimerEnabled_ = false;
};

// Lets the thread's pending window messages be processed.
void DoEvents();

}  // namespace mic_lock
