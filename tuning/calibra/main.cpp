// Calibra: the tuning sequence of a new installation. No command line; exit code 0.
// One instance at a time: a second start brings the running one forward and ends.
#include "platform/window/window.h"
#include "tuning/calibra/calibra_ids.h"
#include "tuning/calibra/frmMain.h"
#include "tuning/calibra/mdWait.h"
#include "tuning/shared/app_instance.h"

int main() {
  calibra::frmMain* shown = nullptr;
  tuning::AppInstance app(calibra::kAppTitle, calibra::kAppWindowClass,
                          [&shown] { return shown ? shown->hwnd() : nullptr; });
  if (!app.IsFirst()) return 0;

  calibra::frmMain form;
  shown = &form;
  if (form.Load()) {
    form.Show();
    MSG m;
    while (!calibra::QuitRequested() && GetMessage(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
  }
  shown = nullptr;
  return 0;
}
