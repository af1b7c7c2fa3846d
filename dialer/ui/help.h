// The dialer's help: a viewer ("hh.exe") showing the help file that lies next to the program
// with the extension ".chm". One viewer at a time: asking for help again brings the open one
// forward. The viewer is a process of its own and is ended with the dialer.
#pragma once

#include <string>

#include "platform/core/win_types.h"

namespace rv_help {
constexpr const char* kViewerClass = "HH Parent";
constexpr const char* kViewerTitle = "Halvic@Ringvale Help";
constexpr int kTries = 20;
constexpr DWORD kTryPause = 100;  // ms

// The help file of the program at `programPath`: everything from the last "." replaced by
// ".chm" (".chm" appended when the path has no dot).
std::string HelpFileFor(const std::string& programPath);
}  // namespace rv_help

// Opens the help viewer, or brings the open one forward, and places it on the right two
// thirds of the screen. Blocks the calling thread up to about 2 s while the viewer starts.
void ShowHelp();
// Ends the help viewer if one is open (exit code 0).
void CloseHelpAtExit();
