// Starting helper processes for the cross-process tests: a fresh session folder for the test
// process and its children, and peers that report "READY ..." on their standard output.
#pragma once

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "platform/session/session.h"

extern char** environ;

namespace rv::test {

// A session folder of its own for this test process, inherited by every peer it starts.
inline std::string FreshSession() {
  static std::string folder = [] {
    char tmpl[] = "/tmp/rv-session-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    setenv("RINGVALE_SESSION", dir.c_str(), 1);
    rv::session::UseFolder(dir);
    static std::string* removeAtExit = new std::string(dir);
    std::atexit([] { std::filesystem::remove_all(*removeAtExit); });
    return dir;
  }();
  return folder;
}

class Peer {
 public:
  // Starts `program` with `args`; waits (at most 10 s) for its READY line.
  Peer(const std::string& program, const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&fa);
    close(out[1]);
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    while (pid_ && line.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
      char buf[256];
      ssize_t n = read(out[0], buf, sizeof buf);
      if (n <= 0) break;
      line.append(buf, static_cast<std::size_t>(n));
    }
    close(out[0]);
    std::istringstream in(line);
    std::string ready;
    unsigned long long hwnd = 0;
    in >> ready >> hwnd >> ping_;
    ready_ = ready == "READY";
    hwnd_ = reinterpret_cast<HWND>(static_cast<ULONG_PTR>(hwnd));
  }
  ~Peer() { Kill(); }
  Peer(const Peer&) = delete;
  Peer& operator=(const Peer&) = delete;

  bool ready() const { return ready_; }
  HWND hwnd() const { return hwnd_; }
  UINT ping() const { return ping_; }
  pid_t pid() const { return pid_; }

  void Kill() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -pid_;
    }
  }
  // Waits (at most 10 s) for a peer that was asked to end; returns its exit status or -1.
  int Wait() {
    for (int i = 0; i < 1000 && pid_ > 0; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -pid_;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      usleep(10000);
    }
    return -1;
  }

 private:
  pid_t pid_ = 0;
  bool ready_ = false;
  HWND hwnd_ = nullptr;
  UINT ping_ = 0;
};

}  // namespace rv::test
