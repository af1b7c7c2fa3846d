// Starts another program of the installation, optionally waiting for it to end.
#pragma once

#include <string>
#include <utility>

class CProcessLauncher {
 public:
  // The program file's full path, optionally followed by arguments.
  explicit CProcessLauncher(std::string commandLine) : m_strCommandLine(std::move(commandLine)) {}
  virtual ~CProcessLauncher() = default;
  CProcessLauncher(const CProcessLauncher&) = default;
  CProcessLauncher& operator=(const CProcessLauncher&) = default;

  // Starts the command line in the program's own folder (the line up to its last backslash).
  // A failed start shows "Error # <last error>". With `wait`, returns only when the program
  // has ended, holding the calling thread without handling window messages (the user must not
  // drive the dialer meanwhile); a failed wait shows "Process Failed".
  void Run(bool wait);

 private:
  std::string m_strCommandLine;
};
