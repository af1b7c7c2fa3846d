// Tunegate: opens the messenger client's audio tuning wizard and stays until the wizard has
// gone (or the user closes it), then records the audio wizard step. No command line; exit
// code 0. One instance at a time: a second start brings the running one forward and ends.
#include "platform/com/com.h"
#include "platform/window/window.h"
#include "tuning/shared/app_instance.h"
#include "tuning/tunegate/frmMain.h"
#include "tuning/tunegate/tunegate_ids.h"

int main() {
  tunegate::frmMain* shown = nullptr;
  tuning::AppInstance app(tunegate::kAppTitle, tunegate::kAppWindowClass,
                          [&shown] { return shown ? shown->hwnd() : nullptr; });
  if (!app.IsFirst()) return 0;

  CoInitialize(nullptr);
  {
    tunegate::frmMain form;
    shown = &form;
    if (form.Load()) {
      form.Show();
      MSG m;
      while (GetMessage(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessage(&m);
      }
    }
    shown = nullptr;
  }
  CoUninitialize();
  return 0;
}
