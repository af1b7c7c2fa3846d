// The running tuning program as other programs see it: one instance at a time, known by a
// hidden application window titled with the program's title. A second start brings that
// window forward and ends; the window hands any activation on to the program's main window.
#pragma once

#include <functional>

#include "platform/window/window.h"

namespace tuning {

class AppInstance {
 public:
  // `mainWindow` names the window that activation goes to (null while there is none).
  AppInstance(const char* title, const char* windowClass, std::function<HWND()> mainWindow);
  ~AppInstance();
  AppInstance(const AppInstance&) = delete;
  AppInstance& operator=(const AppInstance&) = delete;

  // False when another instance runs: it has been brought forward, and this one should end.
  bool IsFirst() const { return first_; }

 private:
  HANDLE mutex_ = nullptr;
  HWND window_ = nullptr;
  bool first_ = false;
};

}  // namespace tuning
