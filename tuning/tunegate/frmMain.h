// frmMain: the "Audio Wizard" window. At its start it asks the messenger client to open its
// audio tuning wizard, first through the messenger application object, then, when that fails in
// any way, through the messenger API object; then it tells the user to close the window when the
// wizard is done, and watches: 2 s after the start and every 250 ms after that it looks for the
// wizard's window, and closes itself once that window is gone.
//
// However the window closes (the watch, "Close", the close box), the messenger objects are
// released and then the audio wizard step is recorded in the tuning result.
#pragma once

#include "platform/com/com.h"
#include "platform/window/window.h"
#include "tuning/tunegate/tunegate_ids.h"

namespace tunegate {

class frmMain {
 public:
  frmMain() = default;
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;
  ~frmMain();

  // Makes the window (hidden), opens the wizard, shows the message, fits the window to it and
  // starts the watch. False when the window cannot be made.
  bool Load();
  void Show();

  HWND hwnd() const { return hwnd_; }
  // The window has closed and the step has been recorded.
  bool Unloaded() const { return unloaded_; }
  // Whether the messenger objects are held (both are let go when the window closes).
  bool HoldsMessenger() const { return objMessengerApp || objMessenger; }

 private:
  void CreateControls();
  void OpenWizard();
  bool OpenWizardByApp();
  void OpenWizardByApi();
  void LayOut();
  void tmrAudioWizWindow_Timer();
  void Unload();
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  HWND hwnd_ = nullptr;
  rv::com::ComPtr<IDispatch> objMessengerApp;
  rv::com::ComPtr<IDispatch> objMessenger;
  bool unloaded_ = false;
};

}  // namespace tunegate
