// What other programs (and people) find of Calibra's windows.
#pragma once

namespace calibra {

// The application title: the caption of every box Calibra shows, the title of its hidden
// application window (how a second start finds the first) and the name of its instance mutex.
inline constexpr char kAppTitle[] = "Calibra";
inline constexpr char kAppWindowClass[] = "CalibraApp";

inline constexpr char kMainWindowClass[] = "CalibraMain";
inline constexpr char kMainCaption[] = "Welcome to Halvic Setting";

// Controls of frmMain.
enum : int {
  kLabel1 = 101,  // "Thank you for using Halvic"
  kLabel2 = 102,  // "Auto Tuning will start now"
  kLabel3 = 103,  // step 1, the audio wizard
  kLabel4 = 104,  // step 2, the microphone tuner
  kLabel5 = 105,  // step 3, the phone keys tuner
  kOKButton = 106,
};

}  // namespace calibra
