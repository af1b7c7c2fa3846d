// hh: the help viewer. Started as `hh.exe "FILE"`, it opens one top-level window of class
// "HH Parent", titled by the help file, that shows the file's text in a read-only edit.
//
// Help file format (plain text):
//
//   Title: Halvic@Ringvale Help        first line: the window title
//   = Placing a call                   a line starting with "= " begins a section
//   Lift the handset, dial, press #.   any other line is text; an empty line ends a paragraph
//
// A file that cannot be read still opens the viewer, titled "HTML Help", saying so.
// The viewer ends when its window is closed (or its process is ended).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/process/paths.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"

namespace {

constexpr int kTextId = 100;

struct HelpFile {
  std::string title = "HTML Help";
  std::string text;
};

// The path from the command line: the first argument, quotes removed by the argument rules.
HelpFile Read(const std::string& path) {
  HelpFile help;
  std::ifstream in(path);
  if (path.empty() || !in) {
    help.text = "The help file \"" + path + "\" cannot be opened.";
    return help;
  }
  std::string line;
  bool first = true;
  std::ostringstream text;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (first && line.rfind("Title:", 0) == 0) {
      std::size_t start = line.find_first_not_of(' ', 6);
      help.title = start == std::string::npos ? "" : line.substr(start);
      first = false;
      continue;
    }
    first = false;
    if (line.rfind("= ", 0) == 0) {
      const std::string heading = line.substr(2);
      text << "\r\n" << heading << "\r\n" << std::string(heading.size(), '-') << "\r\n";
    } else {
      text << line << "\r\n";
    }
  }
  help.text = text.str();
  return help;
}

LRESULT ViewerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      if (HWND edit = GetDlgItem(hwnd, kTextId)) MoveWindow(edit, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

}  // namespace

int main(int argc, char** argv) {
  // Windows paths ("Z:\...\HalvicRingvale.chm") are what the dialer passes.
  std::string path = argc > 1 ? argv[1] : "";
  const HelpFile help = Read(rv::paths::ToLinux(path).value_or(""));

  WNDCLASSA wc{};
  wc.lpfnWndProc = ViewerProc;
  wc.lpszClassName = "HH Parent";
  RegisterClass(&wc);
  HWND viewer = CreateWindowEx(0, "HH Parent", help.title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                               640, 480, nullptr, nullptr, nullptr, nullptr);
  if (!viewer) {
    std::fprintf(stderr, "hh: cannot open the viewer window\n");
    return 1;
  }
  RECT client{};
  GetClientRect(viewer, &client);
  CreateWindowEx(WS_EX_CLIENTEDGE, "Edit", help.text.c_str(),
                 WS_CHILD | WS_VISIBLE | WS_VSCROLL | ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, 0,
                 client.right, client.bottom, viewer, reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(kTextId)), nullptr,
                 nullptr);
  ShowWindow(viewer, SW_SHOWNORMAL);

  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  return 0;
}
