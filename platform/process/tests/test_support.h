// Shared pieces of the process tests: a scratch folder, the helper program's paths and the
// file its "dump" mode writes.
#pragma once

#include <map>
#include <string>

#include "platform/core/core.h"

namespace rv::test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

// Runs in `dir` for the scope, then returns to the previous current folder.
class ChangeDir {
 public:
  explicit ChangeDir(const std::string& dir);
  ~ChangeDir();
  ChangeDir(const ChangeDir&) = delete;
  ChangeDir& operator=(const ChangeDir&) = delete;

 private:
  std::string previous_;
};

// Sets an environment variable for the scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  bool had_ = false;
  std::string old_;
};

std::string ChildPath();            // Linux path of the helper program (no extension)
std::string ChildWindowsPath();     // the same as Windows programs name it, "Z:\...\rvchild.exe"
void WriteFile(const std::string& path, const std::string& text, int mode = 0644);
void SymlinkTo(const std::string& target, const std::string& link);
// The helper's dump: "key" -> "value"; empty when the file is missing.
std::map<std::string, std::string> ReadDump(const std::string& path);

// Starts a command line (no application name) and returns the process handle; FALSE start
// reports through the last error and gives NULL.
HANDLE Start(const std::string& commandLine, const char* directory = nullptr);
// Waits (up to 10 s) for the process and returns its exit code.
DWORD WaitExitCode(HANDLE process);

}  // namespace rv::test
