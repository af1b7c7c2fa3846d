// What other programs (and people) find of Tunegate's windows.
#pragma once

namespace tunegate {

// The application title: the title of the hidden application window (how a second start
// finds the first) and the name of the instance mutex.
inline constexpr char kAppTitle[] = "Tunegate";
inline constexpr char kAppWindowClass[] = "TunegateApp";

inline constexpr char kMainWindowClass[] = "TunegateMain";
inline constexpr char kMainCaption[] = "Audio Wizard";

// Controls of frmMain.
enum : int {
  klblMsg = 101,
  kcmdExit = 102,  // "Close"
};

inline constexpr char kMsgDesignTime[] = "****";
inline constexpr char kMsgCloseWhenFinished[] = "Please close this window after Audio Wizard is finished.";
// For a machine without any messenger. The start shows kMsgCloseWhenFinished either way, and the
// window then closes by itself once it finds no wizard, so the tuning sequence is not held up.
inline constexpr char kMsgNeedsMessenger[] = "This feature needs MSN/Windows Messenger. Please install one.";

// The wizard watch: the first look 2 s after the start, then every 250 ms.
inline constexpr unsigned kWatchTimer = 1;
inline constexpr unsigned kFirstWatchMs = 2000;
inline constexpr unsigned kWatchMs = 250;

}  // namespace tunegate
