// A tuning program that only reports: when it starts and when it ends, with the tick count,
// the show state it was started with and the tuning result it found, one line each in the file
// named by STEP_STANDIN_LOG. It is named after the step it stands for (its file name) and keeps
// a window of class "StepStandIn" with that name as its title until that window is closed.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/process/process.h"
#include "platform/window/window.h"
#include "tuning/shared/mdRegistry.h"
#include "tuning/shared/tuning_result.h"

namespace {

std::string g_name;

void Note(const std::string& what, const std::string& detail) {
  const char* path = std::getenv("STEP_STANDIN_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, "%s %s %lu %s\n", what.c_str(), g_name.c_str(), static_cast<unsigned long>(GetTickCount()),
                 detail.c_str());
    std::fclose(f);
  }
}

LRESULT Proc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DESTROY) {
    PostQuitMessage(0);
    return 0;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

int main(int, char** argv) {
  g_name = argv[0];
  g_name = g_name.substr(g_name.find_last_of("/\\") + 1);

  STARTUPINFOA si{};
  si.cb = sizeof si;
  GetStartupInfo(&si);
  std::string mask = "-";
  tuning::RegGetString(HKEY_LOCAL_MACHINE, tuning::kTuningResultKey, tuning::kTuningResultValue, mask);
  Note("start", "show=" + std::to_string(si.wShowWindow) + " mask=" + mask);

  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = "StepStandIn";
  RegisterClass(&wc);
  HWND w = CreateWindowEx(0, "StepStandIn", g_name.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, 0, 0, 200, 100,
                          nullptr, nullptr, nullptr, nullptr);
  ShowWindow(w, SW_SHOWNORMAL);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) DispatchMessage(&m);
  Note("end", "");
  return 0;
}
