#include "dialer/ui/help.h"

#include "platform/process/module.h"
#include "platform/process/process.h"
#include "platform/window/window.h"

namespace rv_help {
std::string HelpFileFor(const std::string& programPath) {
  std::string path = programPath;
  const std::size_t dot = path.rfind('.');
  if (dot != std::string::npos) path.resize(dot);
  return path + ".chm";
}
}  // namespace rv_help

namespace {
HWND FindViewer() { return FindWindow(rv_help::kViewerClass, rv_help::kViewerTitle); }
}  // namespace

void ShowHelp() {
  if (HWND viewer = FindViewer()) {
    if (IsIconic(viewer)) ShowWindow(viewer, SW_RESTORE);
    SetForegroundWindow(viewer);
  } else {
    char program[260] = {};
    GetModuleFileName(nullptr, program, sizeof program - 1);
    const std::string command = "hh.exe \"" + rv_help::HelpFileFor(program) + "\"";
    WinExec(command.c_str(), SW_SHOWNORMAL);  // a viewer that cannot start is not reported
  }
  // The viewer needs a moment to open its window; place it as soon as it is there.
  for (int i = 0; i < rv_help::kTries; ++i) {
    SleepEx(rv_help::kTryPause, TRUE);
    if (HWND viewer = FindViewer()) {
      const int cx = GetSystemMetrics(SM_CXSCREEN);
      const int cy = GetSystemMetrics(SM_CYSCREEN);
      if (MoveWindow(viewer, cx / 3, 0, cx * 2 / 3, cy * 2 / 3, TRUE)) break;
    }
  }
}

void CloseHelpAtExit() {
  HWND viewer = FindViewer();
  if (!viewer) return;
  DWORD pid = 0;
  GetWindowThreadProcessId(viewer, &pid);
  if (HANDLE process = OpenProcess(PROCESS_ALL_ACCESS, FALSE, pid)) {
    TerminateProcess(process, 0);
    CloseHandle(process);
  }
}
