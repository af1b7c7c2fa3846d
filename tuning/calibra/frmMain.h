// frmMain: the "Welcome to Halvic Setting" window and the tuning sequence behind its Start
// button. The steps run one after another: the audio wizard (Tunegate), the microphone tuner
// (Voxtrim) and, on Windows XP only, the phone keys tuner (DTMFCalibra); each is started from
// the current folder and waited for before the next begins. The label of the running step is
// bold.
//
// The user cannot close the window: its close command is off the system menu, and a close
// from the system menu, Alt+F4 or another program (the task manager's end-task request) is
// refused. The window closes when the sequence is over or has failed, or when the Windows
// session ends.
#pragma once

#include <functional>
#include <string>

#include "platform/window/gdi.h"
#include "platform/window/window.h"
#include "tuning/calibra/calibra_ids.h"
#include "tuning/calibra/mdProcess.h"

namespace calibra {

// How the window is asked to close.
enum class UnloadMode {
  kFormControlMenu = 0,  // the system menu, its close box or Alt+F4
  kFormCode = 1,         // the program itself
  kAppWindows = 2,       // the Windows session ends
  kAppTaskManager = 3,   // another program (the task manager) asks it to close
};

struct TuningStep {
  int label;
  const char* command;
};
inline constexpr TuningStep kTuningSteps[] = {
    {kLabel3, ".\\Tunegate.exe"},
    {kLabel4, ".\\Voxtrim.exe"},
    {kLabel5, ".\\DTMFCalibra.exe"},
};

class frmMain {
 public:
  using StepRunner = std::function<bool(const std::string& command, RunError* error)>;

  explicit frmMain(StepRunner runner = RunAndWait);
  frmMain(const frmMain&) = delete;
  frmMain& operator=(const frmMain&) = delete;
  ~frmMain();

  // The checks of the start: the Windows version (XP: three steps; 2000: two, Label5 hidden;
  // anything else: "<version> is Unsupported" and false, with no window made), then the
  // window, made hidden, without its close command, and the tuning result cleared to "0".
  bool Load();
  void Show();

  // The Start button: disables itself, runs the steps and closes the window.
  void OKButton_Click();

  HWND hwnd() const { return hwnd_; }
  bool PhoneKeysEnabled() const { return phoneKeysEnabled_; }
  // Whether the control `id` shows its text bold.
  bool IsBold(int id) const;

 private:
  void CreateControls();
  void SetBold(int id, bool bold);
  // True when the close goes ahead.
  bool QueryUnload(UnloadMode mode);
  void Unload();
  static LRESULT WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

  StepRunner runner_;
  HWND hwnd_ = nullptr;
  HFONT normalFont_ = nullptr;
  HFONT boldFont_ = nullptr;
  HFONT titleFont_ = nullptr;
  bool phoneKeysEnabled_ = false;
  bool unloading_ = false;
};

}  // namespace calibra
