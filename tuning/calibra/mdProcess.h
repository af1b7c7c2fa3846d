// mdProcess: starting a tuning program and waiting, with the window alive, until it has ended.
#pragma once

#include <string>

namespace calibra {

// A failure as Calibra reports it: number, where it arose, and the text shown to the user.
struct RunError {
  long number = 0;
  std::string source;
  std::string description;
};

// Error numbers of the failures below.
inline constexpr long kErrFileNotFound = 53;
inline constexpr long kErrPathNotFound = 76;
inline constexpr long kErrPermissionDenied = 70;
inline constexpr long kErrBadCall = 5;
inline constexpr long kErrWaitFailed = static_cast<long>(0x80040000L) + 1;  // an application-defined error

// Starts `command` (program first, by the CreateProcess rules; normal window, focused) and
// returns once its process has ended and 200 ms more have passed, dispatching the window
// thread's messages every 10 ms meanwhile. False with `error` filled when the program could not
// be started ("File not found" for a missing program) or its process could not be waited for
// ("Filed application").
bool RunAndWait(const std::string& command, RunError* error);

}  // namespace calibra
