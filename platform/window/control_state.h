// Per-window state of the standard controls (Static, Button, Edit, ScrollBar, ListBox). Kept
// beside the window, not in its extra bytes, so that a control subclassed by a program still
// finds it, and freed at WM_NCDESTROY. A control's own thread changes its state; a reader on
// another thread holds the map's lock, which keeps the state alive while it reads.
#pragma once

#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/window/gdi.h"

namespace rv::window::detail {

struct ControlState {
  virtual ~ControlState() = default;
  HFONT font = nullptr;
};

struct ControlStates {
  std::mutex lock;
  std::unordered_map<HWND, std::unique_ptr<ControlState>> map;
};
ControlStates& TheControlStates();

// The state of `hwnd`, made on first use.
template <typename T>
T* ControlStateOf(HWND hwnd) {
  ControlStates& s = TheControlStates();
  std::lock_guard<std::mutex> lock(s.lock);
  auto& slot = s.map[hwnd];
  if (!slot) slot = std::make_unique<T>();
  return dynamic_cast<T*>(slot.get());
}

void DropControlState(HWND hwnd);

}  // namespace rv::window::detail
