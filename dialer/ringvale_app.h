// The dialer's application object: it runs the main dialog modally and ends when it ends.
#pragma once

#include "platform/window/accel.h"
#include "platform/window/window.h"

class CHalvicRingvaleDlg;

class CHalvicRingvaleApp {
 public:
  static constexpr unsigned short IDR_ACCELERATOR = 146;

  CHalvicRingvaleApp() = default;
  CHalvicRingvaleApp(const CHalvicRingvaleApp&) = delete;
  CHalvicRingvaleApp& operator=(const CHalvicRingvaleApp&) = delete;

  // Start, run and exit; returns the process's exit code. A start-up that asked for a
  // particular code (another instance, tuning incomplete) ends the process with it once the
  // dialog and its controls are gone.
  int Run();

  // Accelerators for the main window; a translated message is consumed.
  bool ProcessMessageFilter(MSG* msg);

 private:
  // Runs the main dialog; always false (nothing else to run afterwards).
  bool InitInstance();
  // Ends the help viewer if the user left it open.
  void ExitInstance();

  HACCEL m_hAccelTable = nullptr;
  CHalvicRingvaleDlg* m_pMainWnd = nullptr;
  int m_nEndCode = 0;
  bool m_bEndProcess = false;
};
