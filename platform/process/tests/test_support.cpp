/*
 * Scoped helpers for the process tests plus thin wrappers over the runtime's process calls.
 * TempDir, ChangeDir and ScopedEnv each make a change in their constructor and undo it in their
 * destructor, so nested ones unwind in reverse. Start launches a command line and keeps only the
 * process handle, WaitExitCode waits for that process, and ReadDump parses the key=value file the
 * helper writes.
 */
#include "platform/process/tests/test_support.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "platform/process/paths.h"
#include "platform/process/process.h"

namespace rv::test {

TempDir::TempDir() {
  std::string tmpl = std::filesystem::temp_directory_path().string() + "/rvproc-XXXXXX";
  // mkdtemp fills in the XXXXXX in place, so it needs the writable buffer of tmpl.
  path_ = ::mkdtemp(tmpl.data());
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps the destructor from throwing when removal fails.
  std::filesystem::remove_all(path_, ec);
}

ChangeDir::ChangeDir(const std::string& dir) : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ChangeDir::~ChangeDir() { std::filesystem::current_path(previous_); }

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Whether the variable existed decides what the destructor does: restore the old value, which
  // may be empty, or unset it.
  if (const char* old = std::getenv(name)) {
    had_ = true;
    old_ = old;
  }
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (had_) {
    ::setenv(name_.c_str(), old_.c_str(), 1);
  } else {
    ::unsetenv(name_.c_str());
  }
}

std::string ChildPath() { return RV_CHILD; }
std::string ChildWindowsPath() { return rv::paths::ProgramToWindows(RV_CHILD); }

void WriteFile(const std::string& path, const std::string& text, int mode) {
  // The temporary stream flushes and closes at the end of this statement, before chmod runs.
  std::ofstream(path) << text;
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

void SymlinkTo(const std::string& target, const std::string& link) {
  std::filesystem::create_symlink(target, link);
}

std::map<std::string, std::string> ReadDump(const std::string& path) {
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    // Splits at the first '=', so a value may itself contain '='. Lines without one are skipped,
    // and a repeated key keeps its last value.
    if (eq != std::string::npos) values[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return values;
}

HANDLE Start(const std::string& commandLine, const char* directory) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = commandLine;
  if (!CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &si, &pi)) return nullptr;
  // The thread handle is closed at once, so the caller owns only the process handle.
  CloseHandle(pi.hThread);
  return pi.hProcess;
}

DWORD WaitExitCode(HANDLE process) {
  EXPECT_EQ(WaitForSingleObject(process, 10000), WAIT_OBJECT_0);
  // Starts with a value no case expects, so a query that writes nothing shows up as a mismatch in
  // the caller's check.
  DWORD code = 0xDEADBEEF;
  EXPECT_TRUE(GetExitCodeProcess(process, &code));
  return code;
}

}  // namespace rv::test
