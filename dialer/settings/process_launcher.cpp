/*
 * Starts a command line through CreateProcess in the folder that holds its program and reports a
 * failed start with the last error code. When asked to wait, it polls the child's process handle
 * until the child ends, then closes both handles.
 */
#include "dialer/settings/process_launcher.h"

#include <cstdio>
#include <vector>

#include "dialer/settings/app_message_box.h"
#include "dialer/settings/pause.h"
#include "platform/process/process.h"

namespace {
constexpr WORD kShowDefault = 10;  // SW_SHOWDEFAULT
}

void CProcessLauncher::Run(bool wait) {
  std::string folder;
  std::string::size_type slash = m_strCommandLine.rfind('\\');
  if (slash != std::string::npos) folder = m_strCommandLine.substr(0, slash);

  STARTUPINFO si = {};
  si.cb = sizeof(si);
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = kShowDefault;
  PROCESS_INFORMATION pi = {};
  // CreateProcess takes a writable command line, so the text is copied along with its terminating
  // zero.
  std::vector<char> commandLine(m_strCommandLine.begin(), m_strCommandLine.end());
  commandLine.push_back('\0');
  if (!CreateProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE,
                     CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, nullptr, folder.c_str(),
                     &si, &pi)) {
    char text[32];
    std::snprintf(text, sizeof(text), "Error # %d", static_cast<int>(GetLastError()));
    AppMessageBox(text, MB_OK);
    return;
  }

  if (wait) {
    for (;;) {
      // Each round waits 10 ms on the process, then pauses 10 ms more without handling messages;
      // any other wait result just loops again.
      DWORD result = WaitForSingleObject(pi.hProcess, 10);
      if (result == WAIT_OBJECT_0) break;
      if (result == WAIT_TIMEOUT) {
        Pause(10);
      } else if (result == WAIT_FAILED) {
        AppMessageBox("Process Failed", MB_OK);
        break;
      }
    }
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
}
