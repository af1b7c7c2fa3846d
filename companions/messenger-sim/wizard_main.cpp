// messenger-sim: the messenger stand-in's own process, where its audio tuning wizard lives.
//
//   messenger-sim wizard "<title>" <owner window>
//
// shows the wizard, a dialog with the given title, until the user presses Finish or Cancel or
// closes it; the owner window (decimal handle, 0 for none) is what the caller asked the wizard
// to belong to, shown in the dialog. Exit code 0, or 2 for a command line it does not know.
#include <cstdio>
#include <cstring>
#include <string>

#include "companions/messenger-sim/messenger_ids.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"
#include "platform/window/resource_builder.h"
#include "platform/window/window.h"

namespace {

using namespace messengersim;

constexpr DWORD kDsSetFont = 0x40, kDsModalFrame = 0x80;

INT_PTR WizardProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetForegroundWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL) EndDialog(dialog, LOWORD(wParam));
      return TRUE;
  }
  return FALSE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || std::strcmp(argv[1], "wizard") != 0) {
    std::fprintf(stderr, "usage: messenger-sim wizard \"<title>\" <owner window>\n");
    return 2;
  }
  using namespace rv::res;
  DialogTemplate wizard;
  wizard.style = kDsModalFrame | WS_POPUP | WS_CAPTION | WS_SYSMENU | kDsSetFont;
  wizard.cx = 240;
  wizard.cy = 90;
  wizard.caption = argv[2];
  wizard.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  const std::string owner = std::string("Owner window: ") + argv[3];
  wizard.items = {
      Control("Static", "Speak into the microphone and listen to the speakers, then press Finish.",
              IDC_WIZARD_TEXT, 7, 7, 226, 20, WS_CHILD | WS_VISIBLE),
      Control("Static", owner, IDC_WIZARD_OWNER, 7, 32, 226, 10, WS_CHILD | WS_VISIBLE),
      Control("Button", "Finish", IDOK, 129, 69, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP | 0x1),
      Control("Button", "Cancel", IDCANCEL, 183, 69, 50, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP),
  };
  DialogBoxIndirectParam(nullptr, wizard, nullptr, WizardProc, 0);
  return 0;
}
