// One run of a window program in its own process, for system tests: started with this
// process's environment (plus any extra variables), its top-level window found through
// automation, its controls read, its exit awaited. A run still going at the end is killed.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/window/automation.h"

extern char** environ;

namespace rv::testing {

class ProgramRun {
 public:
  ProgramRun(std::string path, std::string windowClass, const std::vector<std::string>& extraEnv = {})
      : windowClass_(std::move(windowClass)) {
    // The extra variables replace this process's variables of the same name.
    std::vector<std::string> env = extraEnv;
    for (char** e = environ; *e; ++e) {
      const std::string var = *e;
      const std::string name = var.substr(0, var.find('=') + 1);
      bool replaced = false;
      for (const auto& x : extraEnv) replaced |= x.compare(0, name.size(), name) == 0;
      if (!replaced) env.push_back(var);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {path.data(), nullptr};
    if (::posix_spawn(&pid_, path.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;
  ~ProgramRun() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
  }

  // The program's window, once it has one (null when none came within 10 s).
  HWND Window() {
    if (!window_) window_ = rv::automation::WaitWindow(windowClass_.c_str(), nullptr, 10000);
    return window_;
  }
  // The exit code, or -1 when the process has not ended within `limit`.
  int WaitExit(std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (pid_ > 0) {
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      if (std::chrono::steady_clock::now() > end) return -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return -1;
  }
  rv::automation::ControlState Read(int id) {
    rv::automation::ControlState state;
    std::string error;
    if (!rv::automation::ReadControl(Window(), id, &state, &error)) state.text = "<" + error + ">";
    return state;
  }
  std::string Text(int id) { return Read(id).text; }
  // Polls until `pred(Read(id))` holds; false when it did not within `limit`.
  template <class Pred>
  bool WaitControl(int id, Pred pred, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!pred(Read(id))) {
      if (std::chrono::steady_clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  bool WaitText(int id, const std::string& want, std::chrono::milliseconds limit) {
    return WaitControl(id, [&](const rv::automation::ControlState& s) { return s.text == want; }, limit);
  }

 private:
  std::string windowClass_;
  pid_t pid_ = -1;
  HWND window_ = nullptr;
};

}  // namespace rv::testing
