// A process that takes part in a session for the cross-process tests.
//
//   session_peer serve CLASS TITLE   a window that answers the test messages, pumping until closed
//   session_peer hang CLASS TITLE    a window whose thread never pumps
//   session_peer mutex NAME          owns the named mutex NAME until it is killed
//
// It prints "READY <hwnd> <id of RvPeerPing>" once set up.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/window/window.h"

namespace {

UINT g_ping, g_discover, g_attach;
long g_posts = 0;
bool g_outOfOrder = false;

constexpr UINT kCounted = WM_USER + 7;  // posted with wParam = 1, 2, 3, ...
constexpr UINT kCount = WM_USER + 8;    // answers how many arrived, negative when out of order
constexpr UINT kCallBack = WM_USER + 9; // sends kCallBack + 1 to the window in wParam, adds 1

LRESULT Proc(HWND hwnd, UINT msg, WPARAM w, LPARAM l) {
  if (msg == g_ping) return static_cast<LRESULT>(w + 1);
  if (msg == g_discover) {
    // As a VoIP client does: the attach message goes back while the discoverer still waits.
    SendMessage(reinterpret_cast<HWND>(w), g_attach, reinterpret_cast<WPARAM>(hwnd), 0);
    return 1;
  }
  switch (msg) {
    case WM_COPYDATA: {
      auto* cds = reinterpret_cast<COPYDATASTRUCT*>(l);
      if (cds->dwData == 1) {
        COPYDATASTRUCT back{2, cds->cbData, cds->lpData};
        SendMessage(reinterpret_cast<HWND>(w), WM_COPYDATA, reinterpret_cast<WPARAM>(hwnd), reinterpret_cast<LPARAM>(&back));
      }
      return static_cast<LRESULT>(cds->cbData) + 1000;
    }
    case kCounted:
      if (static_cast<long>(w) != g_posts + 1) g_outOfOrder = true;
      ++g_posts;
      return 0;
    case kCount:
      return g_outOfOrder ? -g_posts : g_posts;
    case kCallBack:
      return SendMessage(reinterpret_cast<HWND>(w), kCallBack + 1, 0, 0) + 1;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, w, l);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  const std::string mode = argv[1];
  g_ping = RegisterWindowMessage("RvPeerPing");
  if (mode == "mutex") {
    HANDLE m = CreateMutex(nullptr, TRUE, argv[2]);
    if (!m) return 3;
    std::printf("READY 0 %u\n", g_ping);
    std::fflush(stdout);
    for (;;) Sleep(1000);
  }
  if (argc < 4) return 2;
  g_discover = RegisterWindowMessage("RvPeerDiscover");
  g_attach = RegisterWindowMessage("RvPeerAttach");
  WNDCLASSA wc{};
  wc.lpfnWndProc = Proc;
  wc.lpszClassName = argv[2];
  RegisterClass(&wc);
  HWND h = CreateWindowEx(0, argv[2], argv[3], WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  if (!h) return 4;
  std::printf("READY %llu %u\n", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(h)), g_ping);
  std::fflush(stdout);
  if (mode == "hang")
    for (;;) Sleep(1000);
  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}
