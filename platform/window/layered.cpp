// Layered-window attributes, kept with the window (nothing is drawn yet).
#include "platform/window/layered.h"

#include <atomic>
#include <cstdlib>

#include "platform/process/module.h"
#include "platform/window/window_internal.h"

using namespace rv::window::detail;

namespace {
// Tri-state cache: -1 until LayeredWindowsAvailable first reads the environment or
// SetLayeredWindowsAvailable sets it, then 1 for available or 0 for not.
std::atomic<int> g_available{-1};  // -1: not decided yet

// Programs find these by name in "user32"; on a system without layered windows the look-up
// fails, which is the path they must survive.
template <typename F>
FARPROC AsFarProc(F* f) {
  return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f));  // via the type that matches all
}

// Registers both functions by name, or null pointers when unavailable, so a program's look-up by
// name fails the way it would on a system without them.
void PublishFunctions(bool available) {
  rv::module::RegisterSystemFunction("SetLayeredWindowAttributes",
                                     available ? AsFarProc(&SetLayeredWindowAttributes) : nullptr);
  rv::module::RegisterSystemFunction("GetLayeredWindowAttributes",
                                     available ? AsFarProc(&GetLayeredWindowAttributes) : nullptr);
}

// Runs during static initialisation, so the names are registered before any program looks them up;
// the bool itself is never read.
const bool g_published = [] {
  PublishFunctions(rv::window::LayeredWindowsAvailable());
  return true;
}();
}  // namespace

namespace rv::window {
// Overrides the environment's answer and registers again, so later look-ups by name follow the new
// setting.
void SetLayeredWindowsAvailable(bool available) {
  g_available = available ? 1 : 0;
  PublishFunctions(available);
}
bool LayeredWindowsAvailable() {
  // The environment is read only once, on the first call without a prior
  // SetLayeredWindowsAvailable. A value whose first character is not '0' (e.g. "1") turns layered
  // windows off; unset, empty or starting with '0' (e.g. "0") leaves them on.
  if (g_available < 0) {
    const char* env = std::getenv("RINGVALE_NO_LAYERED");
    g_available = (env && *env && *env != '0') ? 0 : 1;
  }
  return g_available == 1;
}
}  // namespace rv::window

BOOL SetLayeredWindowAttributes(HWND hwnd, COLORREF key, BYTE alpha, DWORD flags) {
  if (!rv::window::LayeredWindowsAvailable()) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Zero flags are accepted; any bit besides LWA_COLORKEY and LWA_ALPHA is rejected before
  // anything is stored.
  if (!(w->exStyle & WS_EX_LAYERED) || (flags & ~(LWA_COLORKEY | LWA_ALPHA))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Marks the attributes as set: GetLayeredWindowAttributes fails with ERROR_INVALID_PARAMETER
  // until this has run once for the window.
  w->layered = true;
  w->layeredKey = key;
  w->layeredAlpha = alpha;
  w->layeredFlags = flags;
  return TRUE;
}

BOOL GetLayeredWindowAttributes(HWND hwnd, COLORREF* key, BYTE* alpha, DWORD* flags) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = FindLocked(hwnd);
  // A known window that lacks WS_EX_LAYERED or was never given attributes gives
  // ERROR_INVALID_PARAMETER; an unknown handle gives ERROR_INVALID_WINDOW_HANDLE.
  if (!w || !(w->exStyle & WS_EX_LAYERED) || !w->layered) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (key) *key = w->layeredKey;
  if (alpha) *alpha = w->layeredAlpha;
  if (flags) *flags = w->layeredFlags;
  return TRUE;
}
