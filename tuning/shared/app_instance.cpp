/*
 * Keeps a program to one instance with a mutex named by its title. The first instance stores the
 * main-window getter and creates a hidden window of the given class and title. A later one only
 * brings that existing window forward. The hidden window passes any activation on to the main
 * window, restoring it first when minimized.
 */
#include "tuning/shared/app_instance.h"

#include <utility>

namespace tuning {
namespace {

// One application window per process.
std::function<HWND()>& MainWindow() {
  static std::function<HWND()> mainWindow;
  return mainWindow;
}

LRESULT AppWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_ACTIVATE && LOWORD(wParam) != WA_INACTIVE && MainWindow()) {
    if (HWND form = MainWindow()()) {
      if (IsIconic(form)) ShowWindow(form, SW_RESTORE);
      SetForegroundWindow(form);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

AppInstance::AppInstance(const char* title, const char* windowClass, std::function<HWND()> mainWindow) {
  mutex_ = CreateMutex(nullptr, FALSE, title);
  // ERROR_ALREADY_EXISTS means another process owns the name, so first_ stays false and the
  // destructor only closes the handle.
  if (mutex_ && GetLastError() == ERROR_ALREADY_EXISTS) {
    if (HWND running = FindWindow(windowClass, title)) SetForegroundWindow(running);
    return;
  }
  first_ = true;
  MainWindow() = std::move(mainWindow);
  WNDCLASSA wc{};
  wc.lpfnWndProc = AppWndProc;
  wc.lpszClassName = windowClass;
  RegisterClass(&wc);
  window_ = CreateWindowEx(0, windowClass, title, WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
}

AppInstance::~AppInstance() {
  if (window_) DestroyWindow(window_);
  if (first_) MainWindow() = nullptr;
  if (mutex_) CloseHandle(mutex_);
}

}  // namespace tuning
