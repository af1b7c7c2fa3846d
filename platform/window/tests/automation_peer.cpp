// A program for the automation tests: a top-level window with a push button (id 100), a
// horizontal scroll bar (id 200, range 0..100) and an edit (id 300), and a tray icon.
//
//   automation_peer CLASS TITLE LOG          runs until its window is closed
//   automation_peer CLASS TITLE LOG box      also shows a Yes/No message box once running
//
// Its menu bar has File > Save (40001). A right click on its tray icon opens a popup menu: Open (32777), Exit (32778) and a grayed
// Disabled (32779).
//
// It prints "READY <hwnd> 0" once set up, and appends what reaches it to LOG, one line each:
//   COMMAND <id> <code>     TRAY <mouse message>     HSCROLL <code> <pos>
//   COPYDATA <tag> <text>   BOX <answer>
#include <cstdio>
#include <string>

#include "platform/window/controls.h"
#include "platform/window/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/notify_icon.h"
#include "platform/window/window.h"

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;
constexpr UINT kShowBox = WM_APP + 2;
constexpr int kButton = 100, kScroll = 200, kEdit = 300;

std::FILE* g_log = nullptr;
std::string g_title;

void Log(const std::string& line) {
  std::fprintf(g_log, "%s\n", line.c_str());
  std::fflush(g_log);
}

LRESULT Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  switch (msg) {
    case WM_COMMAND:
      Log("COMMAND " + std::to_string(LOWORD(w)) + " " + std::to_string(HIWORD(w)));
      return 0;
    case kTrayMessage:
      Log("TRAY " + std::to_string(l));
      if (l == WM_RBUTTONUP) {
        HMENU menu = CreatePopupMenu();
        AppendMenu(menu, MF_STRING, 32777, "Open");
        AppendMenu(menu, MF_STRING, 32778, "Exit");
        AppendMenu(menu, MF_STRING | MF_GRAYED, 32779, "Disabled");
        SetForegroundWindow(hwnd);
        TrackPopupMenu(menu, TPM_RIGHTBUTTON, 0, 0, 0, hwnd, nullptr);
        DestroyMenu(menu);
      }
      return 0;
    case WM_HSCROLL: {
      const int pos = HIWORD(w);
      if (LOWORD(w) == SB_THUMBPOSITION) SetScrollPos(reinterpret_cast<HWND>(l), SB_CTL, pos, TRUE);
      Log("HSCROLL " + std::to_string(LOWORD(w)) + " " + std::to_string(pos));
      return 0;
    }
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
      if (!text.empty() && text.back() == '\0') text.pop_back();
      Log("COPYDATA " + std::to_string(cds->dwData) + " " + text);
      return TRUE;
    }
    case kShowBox:
      Log("BOX " + std::to_string(MessageBox(hwnd, "Keep the changes?", g_title.c_str(),
                                             MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2)));
      return 0;
    case WM_DESTROY: {
      NOTIFYICONDATAA nid{};
      nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
      nid.hWnd = hwnd;
      nid.uID = 1;
      Shell_NotifyIcon(NIM_DELETE, &nid);
      PostQuitMessage(0);
      return 0;
    }
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) return 2;
  g_title = argv[2];
  g_log = std::fopen(argv[3], "a");
  if (!g_log) return 3;
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = argv[1];
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, argv[1], argv[2], WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                          nullptr, nullptr);
  if (!h) return 4;
  const DWORD child = WS_CHILD | WS_VISIBLE;
  auto menuId = [](int id) { return reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)); };
  HWND button = CreateWindowEx(0, "Button", "Press me", child | BS_PUSHBUTTON, 10, 10, 80, 20, h, menuId(kButton), nullptr, nullptr);
  HWND bar = CreateWindowEx(0, "ScrollBar", "", child | SBS_HORZ, 10, 40, 200, 16, h, menuId(kScroll), nullptr, nullptr);
  HWND edit = CreateWindowEx(0, "Edit", ("hello from " + g_title).c_str(), child | ES_AUTOHSCROLL, 10, 70, 200, 20, h,
                             menuId(kEdit), nullptr, nullptr);
  if (!button || !bar || !edit) return 5;
  HMENU file = CreatePopupMenu();
  AppendMenu(file, MF_STRING, 40001, "Save");
  HMENU menuBar = CreateMenu();
  AppendMenu(menuBar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "File");
  SetMenu(h, menuBar);
  SetScrollRange(bar, SB_CTL, 0, 100, FALSE);

  NOTIFYICONDATAA nid{};
  nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
  nid.hWnd = h;
  nid.uID = 1;
  nid.uFlags = NIF_MESSAGE | NIF_TIP;
  nid.uCallbackMessage = kTrayMessage;
  std::snprintf(nid.szTip, sizeof nid.szTip, "%s tip", argv[2]);
  if (!Shell_NotifyIcon(NIM_ADD, &nid)) return 6;

  if (argc > 4 && std::string(argv[4]) == "box") PostMessage(h, kShowBox, 0, 0);
  std::printf("READY %llu 0\n", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(h)));
  std::fflush(stdout);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  std::fclose(g_log);
  DestroyMenu(menuBar);
  return 0;
}
