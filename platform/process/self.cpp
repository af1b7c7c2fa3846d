// The running program's side: its command line and start-up information as its launcher gave
// them, and its exit code, which reaches a parent on this runtime with all 32 bits.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/process/cmdline.h"
#include "platform/process/internal.h"
#include "platform/process/paths.h"

namespace rv::process::detail {
namespace {

struct SelfInfo {
  std::string commandLine;
  DWORD startupFlags = 0;
  WORD showWindow = 0;
  int exitFd = -1;
  unsigned long long exitInode = 0;
  int idleFd = -1;
  unsigned long long idleInode = 0;
};

bool IsChannel(int fd, unsigned long long inode) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && static_cast<unsigned long long>(st.st_ino) == inode;
}

std::vector<std::string> OwnArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t pos = 0; pos < all.size();) {
    const std::size_t end = all.find('\0', pos);
    args.push_back(all.substr(pos, end - pos));
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  return args;
}

// A channel the parent handed down: checked, moved out of the way of the program's own
// descriptors, and ours alone, not our children's.
void TakeChannel(const char* var, int* fdOut, unsigned long long* inodeOut) {
  const char* channel = std::getenv(var);
  if (!channel) return;
  int fd = -1;
  unsigned long long inode = 0;
  if (std::sscanf(channel, "%d:%llu", &fd, &inode) != 2 || fd < 0 || !IsChannel(fd, inode)) return;
  const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
  if (moved >= 0) {
    ::close(fd);
    fd = moved;
  } else {
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  *fdOut = fd;
  *inodeOut = inode;
}

SelfInfo Load() {
  SelfInfo self;
  const std::vector<std::string> args = OwnArguments();
  // Trust the launcher's line only when it still describes our arguments: a program that is not
  // on this runtime may have passed its own environment on to us unchanged.
  if (const char* line = std::getenv(kCommandLineVar)) {
    const SplitResult split = SplitCommandLine(line);
    if (!split.args.empty() && args.size() == split.args.size() &&
        std::equal(args.begin() + 1, args.end(), split.args.begin() + 1))
      self.commandLine = line;
  }
  if (self.commandLine.empty()) {
    std::vector<std::string> rebuilt = args;
    if (rebuilt.empty()) rebuilt.emplace_back();
    rebuilt[0] = rv::paths::ProgramToWindows(rv::paths::ExecutablePath());
    self.commandLine = JoinCommandLine(rebuilt);
  }
  if (const char* startup = std::getenv(kStartupVar)) {
    unsigned long flags = 0, show = 0;
    if (std::sscanf(startup, "%lu,%lu", &flags, &show) == 2) {
      self.startupFlags = static_cast<DWORD>(flags);
      self.showWindow = static_cast<WORD>(show);
    }
  }
  TakeChannel(kExitChannelVar, &self.exitFd, &self.exitInode);
  TakeChannel(kIdleChannelVar, &self.idleFd, &self.idleInode);
  return self;
}

SelfInfo& Self() {
  static SelfInfo* self = new SelfInfo(Load());  // read once; GetCommandLine's pointer stays valid
  return *self;
}

std::atomic<bool> g_exitReported{false};

void ReportExit(DWORD code) {
  if (g_exitReported.exchange(true)) return;
  const int fd = Self().exitFd;
  // The program may have closed the descriptor and reused its number since.
  if (fd < 0 || !IsChannel(fd, Self().exitInode)) return;
  const ExitRecord rec{static_cast<std::int32_t>(::getpid()), code};
  [[maybe_unused]] ssize_t n = ::write(fd, &rec, sizeof rec);
}

// exit() and a return from main hand the full int to on_exit handlers, before Linux cuts it.
void OnExit(int status, void*) { ReportExit(static_cast<DWORD>(status)); }

__attribute__((constructor)) void InitSelf() {
  Self();
  ::on_exit(OnExit, nullptr);
}

}  // namespace

// Referenced by the link options of rv_process so that every program linked with it reports
// its exit code, whichever of our calls it uses.
extern "C" void rv_process_self_anchor() {}

void EndProcess(DWORD code, bool flushStreams) {
  if (flushStreams) std::fflush(nullptr);
  ReportExit(code);
  ::_exit(static_cast<int>(code & 0xFF));
}

}  // namespace rv::process::detail

void rv::process::NoteInputIdle() {
  using namespace rv::process::detail;
  static std::atomic<bool> told{false};
  if (told.load(std::memory_order_relaxed) || told.exchange(true)) return;
  SelfInfo& self = Self();
  if (self.idleFd < 0 || !IsChannel(self.idleFd, self.idleInode)) return;
  const char byte = 1;
  [[maybe_unused]] ssize_t n = ::write(self.idleFd, &byte, 1);
  ::close(self.idleFd);
  self.idleFd = -1;
}

LPSTR GetCommandLine() { return rv::process::detail::Self().commandLine.data(); }

void GetStartupInfo(LPSTARTUPINFOA startupInfo) {
  if (!startupInfo) return;
  std::memset(startupInfo, 0, sizeof *startupInfo);
  startupInfo->cb = sizeof *startupInfo;
  startupInfo->dwFlags = rv::process::detail::Self().startupFlags;
  startupInfo->wShowWindow = rv::process::detail::Self().showWindow;
}

void ExitProcess(UINT exitCode) { rv::process::detail::EndProcess(exitCode, true); }
