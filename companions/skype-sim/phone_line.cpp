#include "companions/skype-sim/phone_line.h"

#include <filesystem>
#include <fstream>

#include "platform/core/core.h"
#include "platform/process/process.h"

namespace skypesim {
namespace {

// Runs one command line and waits (bounded) for its exit code. False when it could not run
// or did not end in time.
bool Run(std::string commandLine, DWORD timeoutMs, DWORD* exitCode, std::string* problem) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  if (!CreateProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    *problem = "cannot start \"" + commandLine + "\" (error " + std::to_string(GetLastError()) + ")";
    return false;
  }
  const DWORD wait = WaitForSingleObject(pi.hProcess, timeoutMs);
  if (wait != WAIT_OBJECT_0) {
    TerminateProcess(pi.hProcess, 1);
    WaitForSingleObject(pi.hProcess, 5000);
    *problem = "\"" + commandLine + "\" did not end within " + std::to_string(timeoutMs) + " ms";
  } else {
    GetExitCodeProcess(pi.hProcess, exitCode);
  }
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return wait == WAIT_OBJECT_0;
}

class SessionPhoneLine final : public PhoneLine {
 public:
  bool Press(const std::string& keys, std::string* problem) override {
    DWORD code = 0;
    // 300 ms a key plus room for the phone program to start.
    const DWORD budget = static_cast<DWORD>(keys.size()) * 300 + 10000;
    if (!Run("phone-sim press " + keys + " --on 150 --off 150", budget, &code, problem)) return false;
    if (code != 0) {
      *problem = "phone-sim press ended with exit code " + std::to_string(code);
      return false;
    }
    return true;
  }

  bool Hears(const std::string& tone, DWORD withinMs, std::string* seen) override {
    // phone-sim leaves what it heard in a file of the session's temporary folder for us.
    static int count = 0;
    const std::filesystem::path report = std::filesystem::temp_directory_path() /
        ("skype-sim-heard-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++count));
    DWORD code = 0;
    const bool ran = Run("phone-sim expect " + tone + " --within " + std::to_string(withinMs) + " --heard \"" +
                             report.string() + "\"",
                         withinMs + 10000, &code, seen);
    std::string heard;
    {
      std::ifstream in(report);
      std::getline(in, heard);
    }
    std::error_code ignored;
    std::filesystem::remove(report, ignored);
    if (!ran) return false;
    if (code == 0) return true;
    if (heard.empty()) heard = "phone-sim expect ended with exit code " + std::to_string(code);
    *seen = code == 1 ? "the handset: " + heard : "phone-sim cannot listen to the handset: " + heard;
    return false;
  }
};

}  // namespace

std::unique_ptr<PhoneLine> MakeSessionPhoneLine() { return std::make_unique<SessionPhoneLine>(); }

}  // namespace skypesim
