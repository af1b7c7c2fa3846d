// Internal interface of the process area: process objects and their reaper, starting a Linux
// program, finding a program by the Windows rules, and what a parent tells its child.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/kernel_object.h"
#include "platform/process/process.h"

namespace rv::process::detail {

// What a parent on this runtime hands to its child, in the child's environment. A parent always
// replaces these, so a grandchild never sees its grandparent's values.
inline constexpr const char* kCommandLineVar = "RINGVALE_CMDLINE";      // the whole command line
inline constexpr const char* kStartupVar = "RINGVALE_STARTUPINFO";      // "dwFlags,wShowWindow"
inline constexpr const char* kExitChannelVar = "RINGVALE_EXIT_FD";      // "fd:inode" of a pipe
// The child writes one record to the exit channel as it ends, so that the parent learns all 32
// bits of the exit code (Linux keeps only 8). The inode check keeps a program from writing into
// an unrelated pipe that happens to have the same descriptor number.
inline constexpr int kChildExitFd = 3;
// The child writes one byte to its idle channel the first time it looks for window messages;
// a parent's WaitForInputIdle watches the read end (an end of file counts too: the child is gone).
inline constexpr const char* kIdleChannelVar = "RINGVALE_IDLE_FD";       // "fd:inode" of a pipe
inline constexpr int kChildIdleFd = 4;
struct ExitRecord {
  std::int32_t pid;
  std::uint32_t code;
};

// One process we started or opened. Shared by every handle to it and by the reaper.
struct ProcessState {
  ProcessState(pid_t p, int fd, bool ourChild, int exitChannel, int idleChannel = -1)
      : pid(p), pidfd(fd), child(ourChild), exitFd(exitChannel), idleFd(idleChannel) {}
  ~ProcessState();
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  const pid_t pid;
  // Written under kernel::Mutex() (the reaper closes them when the process has ended).
  int pidfd;
  const bool child;  // started by us: the reaper collects its exit status
  int exitFd;        // read end of the exit channel, or -1
  const int idleFd;  // read end of the idle channel, or -1; open for the state's whole life
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool terminated = false;  // TerminateProcess sent the kill; terminateCode is the exit code
  DWORD terminateCode = 0;
};

// The object behind one process handle: each handle keeps the rights it was opened with.
class ProcessHandle : public rv::kernel::Object {
 public:
  ProcessHandle(std::shared_ptr<ProcessState> state, DWORD access) : state_(std::move(state)), access_(access) {}
  bool IsSignaled(DWORD) const override { return state_->ended; }
  const std::shared_ptr<ProcessState>& state() const { return state_; }
  DWORD access() const { return access_; }

 private:
  std::shared_ptr<ProcessState> state_;
  DWORD access_;
};

// Starts `program` (a Linux path) with `argv` and the environment `env` ("NAME=value"), in
// `directory` when given. Returns 0 and the new process's state, or a Windows error code.
DWORD Spawn(const std::string& program, const std::vector<std::string>& argv, std::vector<std::string> env,
            const std::optional<std::string>& directory, std::shared_ptr<ProcessState>* state);

// A new handle to the process with the given rights.
HANDLE NewProcessHandle(std::shared_ptr<ProcessState> state, DWORD access);

// Finds the program file a Windows (or Linux) name stands for. `search`: a name without a folder
// is looked for in the program's folder, the current folder and PATH; otherwise in the current
// folder only. `appendExe`: the CreateProcess rule for names without an extension. Returns 0
// and the Linux path, or ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND.
DWORD FindProgram(std::string_view name, bool search, bool appendExe, std::string* linuxPath);

// Finds the program of a whole command line (first token, or the unquoted left-to-right rule).
// Returns 0 and the program's Linux path plus the child's argv, or a Windows error code.
DWORD ResolveCommandLine(std::string_view commandLine, std::string* linuxPath, std::vector<std::string>* argv);

// Ends this process now with `code`, telling a parent on this runtime all 32 bits.
[[noreturn]] void EndProcess(DWORD code, bool flushStreams);

// Maps errno from starting a program to the Windows error code.
DWORD ErrorFromErrno(int err);

}  // namespace rv::process::detail
