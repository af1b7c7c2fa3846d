#include "tuning/calibra/mdProcess.h"

#include "platform/process/process.h"
#include "tuning/calibra/calibra_ids.h"
#include "tuning/calibra/mdWait.h"

namespace calibra {
namespace {

constexpr DWORD kWaitSliceMs = 10;
constexpr DWORD kSettleMs = 200;
// Enough to wait for the process and nothing more.
constexpr DWORD kProcessAccess = STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE;

RunError StartFailure(DWORD lastError) {
  switch (lastError) {
    case ERROR_FILE_NOT_FOUND:
      return {kErrFileNotFound, kAppTitle, "File not found"};
    case ERROR_PATH_NOT_FOUND:
      return {kErrPathNotFound, kAppTitle, "Path not found"};
    case ERROR_ACCESS_DENIED:
      return {kErrPermissionDenied, kAppTitle, "Permission denied"};
    default:
      return {kErrBadCall, kAppTitle, "Invalid procedure call or argument"};
  }
}

}  // namespace

bool RunAndWait(const std::string& command, RunError* error) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWNORMAL;
  PROCESS_INFORMATION pi{};
  std::string line = command;
  if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *error = StartFailure(GetLastError());
    return false;
  }
  CloseHandle(pi.hThread);
  // The process is waited for through a handle opened by its id. The handle from the start is
  // held until then: a program that ends at once must not take its id with it.
  HANDLE process = OpenProcess(kProcessAccess, FALSE, pi.dwProcessId);
  CloseHandle(pi.hProcess);

  DWORD rc;
  for (;;) {
    rc = WaitForSingleObject(process, kWaitSliceMs);
    if (rc == WAIT_TIMEOUT) {
      DoEvents();
      continue;
    }
    if (rc == WAIT_OBJECT_0 || rc == WAIT_FAILED) break;
  }
  if (process) CloseHandle(process);
  if (rc == WAIT_FAILED) {
    *error = {kErrWaitFailed, kAppTitle, "Filed application"};
    return false;
  }
  DoEvents();
  WaitMs(kSettleMs);
  return true;
}

}  // namespace calibra
