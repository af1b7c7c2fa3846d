/*
 * Pumps the thread's queue during waits. A WM_QUIT taken here is kept in g_quit, which the main
 * loop checks, so the quit is not lost.
 */
#include "tuning/calibra/mdWait.h"

#include "platform/window/window.h"

namespace calibra {
namespace {
bool g_quit = false;
}

void DoEvents() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) {
      g_quit = true;
      continue;
    }
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

bool QuitRequested() { return g_quit; }

void WaitMs(DWORD ms) {
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < ms) {
    SleepEx(10, TRUE);
    DoEvents();
  }
}

}  // namespace calibra
