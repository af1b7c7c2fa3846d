/*
 * Keeps the pointer position, the pointer shape and a record of beeps as process-wide values
 * behind one mutex, and answers system colour queries from a fixed table. The setters and getters
 * only store and return these values, so nothing reaches a display or a speaker.
 * rv::pointer::Beeps and ClearBeeps let tests read and reset the beep record between runs.
 */
#include "platform/window/pointer.h"

#include <mutex>

#include "platform/core/core.h"

namespace {
std::mutex g_lock;
POINT g_pos{0, 0};
HCURSOR g_cursor = nullptr;
std::vector<UINT> g_beeps;
}  // namespace

BOOL GetCursorPos(LPPOINT point) {
  if (!point) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  *point = g_pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  std::lock_guard<std::mutex> lock(g_lock);
  g_pos = POINT{x, y};
  return TRUE;
}

HCURSOR SetCursor(HCURSOR cursor) {
  std::lock_guard<std::mutex> lock(g_lock);
  HCURSOR previous = g_cursor;
  g_cursor = cursor;
  return previous;
}

HCURSOR GetCursor() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_cursor;
}

DWORD GetSysColor(int index) {
  // Red goes in the low byte, so rgb(212, 208, 200) gives 0x00C8D0D4.
  auto rgb = [](DWORD r, DWORD g, DWORD b) { return r | (g << 8) | (b << 16); };
  switch (index) {
    case COLOR_WINDOW: return rgb(255, 255, 255);
    case COLOR_WINDOWTEXT: return rgb(0, 0, 0);
    case COLOR_BTNFACE: return rgb(212, 208, 200);
    case COLOR_BTNTEXT: return rgb(0, 0, 0);
    case COLOR_HOTLIGHT: return rgb(0, 0, 128);
  }
  return 0;
}

BOOL MessageBeep(UINT type) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Only the latest 1000 beeps are kept, and the oldest is dropped first.
  if (g_beeps.size() >= 1000) g_beeps.erase(g_beeps.begin());
  g_beeps.push_back(type);
  return TRUE;
}

namespace rv::pointer {
std::vector<UINT> Beeps() {
  std::lock_guard<std::mutex> lock(g_lock);
  return g_beeps;
}
void ClearBeeps() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_beeps.clear();
}
}  // namespace rv::pointer
