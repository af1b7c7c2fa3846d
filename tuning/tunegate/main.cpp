// Tunegate: opens the messenger client's audio tuning wizard and stays until the wizard has
// gone (or the user closes it), then records the audio wizard step. No command line; exit
// code 0.
//
// One instance at a time: a second start brings the running one forward and ends. The
// instance is known by its hidden application window, titled with the application title; the
// window passes any activation on to frmMain.
#include "platform/com/com.h"
#include "platform/window/window.h"
#include "tuning/tunegate/frmMain.h"
#include "tuning/tunegate/tunegate_ids.h"

namespace {

tunegate::frmMain* g_form = nullptr;

LRESULT AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && g_form && g_form->hwnd()) {
    HWND form = g_form->hwnd();
    if (IsIconic(form)) ShowWindow(form, SW_RESTORE);
    SetForegroundWindow(form);
    return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main() {
  HANDLE instance = CreateMutex(nullptr, FALSE, tunegate::kAppTitle);
  if (instance && GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HWND running = FindWindow(tunegate::kAppWindowClass, tunegate::kAppTitle)) SetForegroundWindow(running);
    CloseHandle(instance);
    return 0;
  }

  WNDCLASSA wc{};
  wc.lpfnWndProc = AppWndProc;
  wc.lpszClassName = tunegate::kAppWindowClass;
  RegisterClass(&wc);
  HWND app = CreateWindowEx(0, tunegate::kAppWindowClass, tunegate::kAppTitle, WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                            nullptr, nullptr, nullptr);

  CoInitialize(nullptr);
  {
    tunegate::frmMain form;
    g_form = &form;
    if (form.Load()) {
      form.Show();
      MSG m;
      while (GetMessage(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
    g_form = nullptr;
  }
  CoUninitialize();
  if (app) DestroyWindow(app);
  if (instance) CloseHandle(instance);
  return 0;
}
