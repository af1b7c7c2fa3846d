/*
 * Both automation objects open a wizard through OpenWizard. If a dialog of the wizard class with
 * the requested title already exists, OpenWizard brings it forward. Otherwise it starts the wizard
 * program from this module's own folder, passing the title and owner handle, then polls until the
 * window shows, the process ends, or a time limit passes. The constructors only register property
 * and method handlers on each object's dispatcher. The handlers reach the wizard through the same
 * path, differing only in title.
 */
#include "companions/messenger-sim/messenger_objects.h"

#include <string>

#include "platform/process/process.h"
#include "platform/window/window.h"

namespace messengersim {
namespace {

// Upper bound, in milliseconds of GetTickCount time, on waiting for the wizard window before the
// call fails.
constexpr DWORD kWizardStartMs = 20000;

// Opens the wizard titled `title` for `owner` (0: none), or brings the open one forward.
HRESULT OpenWizard(rv::com::DispatchCall& call, const char* title, LONG owner) {
  if (HWND open = FindWindow(kWizardClass, title)) {
    SetForegroundWindow(open);
    return S_OK;
  }
  // The wizard program is looked for in the folder of the module's Windows path, taken up to and
  // including its last backslash.
  const std::string module = rv::com::ModuleWindowsPath(rv::com::ThisModule());
  const std::size_t slash = module.find_last_of('\\');
  if (slash == std::string::npos) return call.Raise(E_UNEXPECTED, "The messenger cannot find its own folder.");
  // Program path and title are quoted so spaces survive the command line; the owner goes as a
  // plain decimal, so 0 means no owner.
  std::string command = "\"" + module.substr(0, slash + 1) + kWizardProgram + "\" wizard \"" + title + "\" " +
                        std::to_string(owner);
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  // CreateProcess may write into the command buffer, so a mutable std::string buffer is passed
  // rather than a literal.
  if (!CreateProcess(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    return call.Raise(E_FAIL, "The audio tuning wizard could not be started (error " +
                                  std::to_string(GetLastError()) + ").");
  }
  // Only the process handle is needed, for the wait below.
  CloseHandle(pi.hThread);
  // The request returns once the wizard is on the screen, as the client's own call does: a
  // caller that looks for the window right after it must find it.
  HRESULT hr = S_OK;
  const DWORD start = GetTickCount();
  while (FindWindow(kWizardClass, title) == nullptr) {
    // The 10 ms wait doubles as the polling delay and notices a wizard process that exited without
    // opening its window.
    if (WaitForSingleObject(pi.hProcess, 10) == WAIT_OBJECT_0) {
      hr = call.Raise(E_FAIL, "The audio tuning wizard ended before it opened.");
      break;
    }
    // Unsigned subtraction keeps the elapsed time correct across a GetTickCount wrap.
    if (GetTickCount() - start > kWizardStartMs) {
      hr = call.Raise(E_FAIL, "The audio tuning wizard did not open.");
      break;
    }
  }
  // Closing the handle leaves the wizard process running; the caller never waits for it to finish.
  CloseHandle(pi.hProcess);
  return hr;
}

}  // namespace

CMessengerApp::CMessengerApp(std::shared_ptr<const rv::com::TypeLibDesc> lib)
    : DispatchObject(std::move(lib), DIID_IMessengerApp) {
  dispatcher().OnGet(dispidAppName, [](rv::com::DispatchCall& c) {
    c.SetResult("Messenger");
    return S_OK;
  });
  dispatcher().OnCall(dispidLaunchAudioTuningWizard, [](rv::com::DispatchCall& c) {
    // The first argument is read as a LONG window handle, matching the VT_I4 parameter in the type
    // library.
    return OpenWizard(c, kAudioVideoWizardTitle, c.Long(0));
  });
}

CMessenger::CMessenger(std::shared_ptr<const rv::com::TypeLibDesc> lib)
    : DispatchObject(std::move(lib), IID_IMessenger) {
  dispatcher().OnGet(dispidMyStatus, [](rv::com::DispatchCall& c) {
    c.SetResult(kStatusOnline);
    return S_OK;
  });
  dispatcher().OnCall(dispidMediaWizard, [](rv::com::DispatchCall& c) {
    return OpenWizard(c, kAudioWizardTitle, c.Long(0));
  });
}

}  // namespace messengersim
