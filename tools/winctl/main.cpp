// winctl: operates the windows, controls, tray icons and message boxes of every program of the
// session (RINGVALE_SESSION) from the command line, as a person at the screen would.
//
//   winctl list                              top-level windows, one a line:
//                                            HWND<TAB>PID<TAB>visible|hidden<TAB>CLASS<TAB>TITLE
//   winctl text HWND [ID]                    text and state of the window or of its control ID:
//                                            "text: ...", "class: ...", "enabled: 0|1",
//                                            "visible: 0|1", and "check: N" for buttons,
//                                            "scroll: N" for scroll bars; for list boxes
//                                            "selection: N" (-1: none) and one "item: TEXT"
//                                            line per item, top to bottom
//   winctl click HWND ID                     clicks button ID (BM_CLICK)
//   winctl item HWND ID INDEX [--double]     clicks (double-clicks) item INDEX (from 0) of
//                                            list box ID
//   winctl command HWND ID                   posts WM_COMMAND ID (a menu or tray-menu command)
//   winctl menu HWND ID                      chooses ID from the window's menu bar (only an
//                                            existing, enabled item)
//   winctl scroll HWND ID POS                moves scroll bar ID to POS (WM_HSCROLL/WM_VSCROLL
//                                            with SB_THUMBPOSITION, then SB_ENDSCROLL)
//   winctl tray list                         HWND<TAB>ID<TAB>PID<TAB>CLASS<TAB>TIP
//   winctl tray dblclick|rclick|click OWNERCLASS
//                                            WM_LBUTTONDBLCLK / WM_RBUTTONUP / WM_LBUTTONUP to
//                                            the icon of the window of class OWNERCLASS
//   winctl boxes                             open message boxes waiting for an answer:
//                                            BOXID<TAB>PID<TAB>BUTTONS<TAB>CAPTION<TAB>TEXT
//   winctl answer BOXID|any BUTTON           BUTTON: 6, IDYES, Yes, ok, cancel, ...
//   winctl popups                            popup menus waiting for a choice, then their items:
//                                            POPUPID<TAB>PID<TAB>OWNER
//                                            <TAB>COMMAND<TAB>enabled|disabled<TAB>TEXT
//   winctl choose POPUPID|any COMMAND        chooses an enabled command of a waiting popup
//   winctl send HWND MSG [WPARAM [LPARAM]]   prints the result; MSG is a number or the name of
//                                            a registered message
//   winctl copydata HWND TEXT [--tag N]      WM_COPYDATA with TEXT and its terminating zero
//   winctl wait CLASS [TITLE]                waits for a top-level window, prints its handle
//
// Numbers are decimal or 0x hexadecimal. Sends and waits give up after --timeout MS (5000 by
// default). Exit status 0 on success; 1 with one "winctl: ..." line on stderr otherwise.
// Boxes wait for an answer only in programs started with RINGVALE_MSGBOX_WAIT=MS, popup menus
// only with RINGVALE_MENU_WAIT=MS; otherwise they close at once by themselves.
//
// Examples:
//   winctl wait HalvicRingvaleWnd --timeout 10000
//   winctl text 0x30002 1001
//   winctl tray rclick HalvicRingvaleWnd && winctl choose any 32777
//   winctl answer any No
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <strings.h>
#include <vector>

#include "platform/window/automation.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

namespace au = rv::automation;

int Error(const std::string& text) {
  std::fprintf(stderr, "winctl: %s\n", text.c_str());
  return 1;
}

int Usage() { return Error("usage: winctl list|text|click|item|command|menu|scroll|tray|boxes|answer|popups|choose|send|copydata|wait ... (see the top of tools/winctl/main.cpp)"); }

bool ParseNumber(const std::string& s, long long* out) {
  if (s.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(s.c_str(), &end, 0);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

bool ParseButton(std::string s, int* out) {
  long long n = 0;
  if (ParseNumber(s, &n)) {
    *out = static_cast<int>(n);
    return n > 0 && n <= 0xFFFF;
  }
  if (s.size() > 2 && strncasecmp(s.c_str(), "ID", 2) == 0 && strcasecmp(s.c_str(), "IDIGNORE") != 0) s = s.substr(2);
  if (strcasecmp(s.c_str(), "IDIGNORE") == 0) s = "Ignore";
  for (int id = IDOK; id <= IDCONTINUE; ++id) {
    std::string name = rv::msgbox::ButtonName(id);
    std::erase(name, ' ');
    if (strcasecmp(name.c_str(), s.c_str()) == 0) {
      *out = id;
      return true;
    }
  }
  return false;
}

std::string Buttons(UINT flags) {
  std::string s;
  for (int id : rv::msgbox::Buttons(flags)) {
    if (!s.empty()) s += '/';
    s += rv::msgbox::ButtonName(id);
  }
  return s;
}

std::string OneLine(std::string s) {
  for (char& c : s)
    if (c == '\n' || c == '\t' || c == '\r') c = ' ';
  return s;
}

struct Args {
  std::vector<std::string> words;
  DWORD timeoutMs = au::kDefaultTimeoutMs;
  long long tag = 0;
  bool twice = false;  // --double
};

bool Split(int argc, char** argv, Args* a, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string w = argv[i];
    if (w == "--double") {
      a->twice = true;
    } else if (w == "--timeout" || w == "--tag") {
      long long v = 0;
      if (i + 1 >= argc || !ParseNumber(argv[i + 1], &v) || v < 0 || v > 0x7FFFFFFF) {
        *error = w + " needs a number";
        return false;
      }
      if (w == "--timeout")
        a->timeoutMs = static_cast<DWORD>(v);
      else
        a->tag = v;
      ++i;
    } else {
      a->words.push_back(w);
    }
  }
  return true;
}

int Run(const Args& a) {
  const auto& w = a.words;
  if (w.empty()) return Usage();
  const std::string& cmd = w[0];
  std::string error;
  HWND hwnd = nullptr;
  auto handleAt = [&](std::size_t i) {
    if (w.size() <= i || !au::ParseHandle(w[i], &hwnd)) {
      error = w.size() <= i ? "a window handle is missing" : "not a window handle: " + w[i];
      return false;
    }
    return true;
  };
  auto numberAt = [&](std::size_t i, long long* v) {
    if (w.size() <= i || !ParseNumber(w[i], v)) {
      error = w.size() <= i ? "a number is missing" : "not a number: " + w[i];
      return false;
    }
    return true;
  };

  if (cmd == "list" && w.size() == 1) {
    for (const auto& i : au::ListWindows())
      std::printf("%s\t%lu\t%s\t%s\t%s\n", au::FormatHandle(i.hwnd).c_str(), static_cast<unsigned long>(i.pid),
                  i.visible ? "visible" : "hidden", i.className.c_str(), OneLine(i.title).c_str());
    return 0;
  }
  if (cmd == "text" && (w.size() == 2 || w.size() == 3)) {
    long long id = -1;
    if (!handleAt(1) || (w.size() == 3 && !numberAt(2, &id))) return Error(error);
    au::ControlState s;
    if (!au::ReadControl(hwnd, static_cast<int>(id), &s, &error)) return Error(error);
    std::printf("text: %s\nclass: %s\nenabled: %d\nvisible: %d\n", OneLine(s.text).c_str(), s.className.c_str(),
                s.enabled ? 1 : 0, s.visible ? 1 : 0);
    if (s.check >= 0) std::printf("check: %d\n", s.check);
    if (s.scrollPos >= 0) std::printf("scroll: %d\n", s.scrollPos);
    if (strcasecmp(s.className.c_str(), "ListBox") == 0) {
      std::printf("selection: %d\n", s.selection);
      for (std::string item : s.items) {
        std::erase(item, '\r');
        std::replace(item.begin(), item.end(), '\n', ' ');
        std::printf("item: %s\n", item.c_str());
      }
    }
    return 0;
  }
  if (cmd == "item" && w.size() == 4) {
    long long id = 0, index = 0;
    if (!handleAt(1) || !numberAt(2, &id) || !numberAt(3, &index)) return Error(error);
    if (index < 0 || index > 0x7FFFFFFF) return Error("not an item index: " + w[3]);
    return au::ClickItem(hwnd, static_cast<int>(id), static_cast<int>(index), a.twice, &error) ? 0 : Error(error);
  }
  if ((cmd == "click" || cmd == "command" || cmd == "menu") && w.size() == 3) {
    long long id = 0;
    if (!handleAt(1) || !numberAt(2, &id)) return Error(error);
    if (id < 0 || id > 0xFFFF) return Error("not a command id: " + w[2]);
    bool ok = cmd == "click"     ? au::Click(hwnd, static_cast<int>(id), &error)
              : cmd == "command" ? au::Command(hwnd, static_cast<UINT>(id), &error)
                                 : au::ChooseMenu(hwnd, static_cast<UINT>(id), &error);
    return ok ? 0 : Error(error);
  }
  if (cmd == "scroll" && w.size() == 4) {
    long long id = 0, pos = 0;
    if (!handleAt(1) || !numberAt(2, &id) || !numberAt(3, &pos)) return Error(error);
    return au::Scroll(hwnd, static_cast<int>(id), static_cast<int>(pos), &error, a.timeoutMs) ? 0 : Error(error);
  }
  if (cmd == "tray" && w.size() == 2 && w[1] == "list") {
    for (const auto& i : au::ListTray())
      std::printf("%s\t%u\t%lu\t%s\t%s\n", au::FormatHandle(i.hwnd).c_str(), i.id, static_cast<unsigned long>(i.pid),
                  i.ownerClass.c_str(), OneLine(i.tip).c_str());
    return 0;
  }
  if (cmd == "tray" && w.size() == 3) {
    UINT mouse = 0;
    if (w[1] == "dblclick") mouse = WM_LBUTTONDBLCLK;
    else if (w[1] == "rclick") mouse = WM_RBUTTONUP;
    else if (w[1] == "click") mouse = WM_LBUTTONUP;
    else return Usage();
    return au::ClickTray(w[2], mouse, &error) ? 0 : Error(error);
  }
  if (cmd == "boxes" && w.size() == 1) {
    for (const auto& b : au::ListBoxes())
      std::printf("%llu\t%lu\t%s\t%s\t%s\n", static_cast<unsigned long long>(b.id), static_cast<unsigned long>(b.pid),
                  Buttons(b.flags).c_str(), OneLine(b.caption).c_str(), OneLine(b.text).c_str());
    return 0;
  }
  if (cmd == "answer" && w.size() == 3) {
    long long id = 0;
    if (w[1] != "any" && (!numberAt(1, &id) || id <= 0)) return Error("not a box id: " + w[1]);
    int button = 0;
    if (!ParseButton(w[2], &button)) return Error("not a button: " + w[2]);
    return au::AnswerBox(static_cast<std::uint64_t>(id), button, &error, a.timeoutMs) ? 0 : Error(error);
  }
  if (cmd == "popups" && w.size() == 1) {
    for (const auto& p : au::ListPopups(a.timeoutMs)) {
      std::printf("%llu\t%lu\t%s\n", static_cast<unsigned long long>(p.id), static_cast<unsigned long>(p.pid),
                  au::FormatHandle(p.owner).c_str());
      for (const auto& i : p.items)
        std::printf("\t%u\t%s\t%s\n", i.command, i.enabled ? "enabled" : "disabled", OneLine(i.text).c_str());
    }
    return 0;
  }
  if (cmd == "choose" && w.size() == 3) {
    long long id = 0, command = 0;
    if (w[1] != "any" && (!numberAt(1, &id) || id <= 0)) return Error("not a popup id: " + w[1]);
    if (!numberAt(2, &command) || command <= 0 || command > 0xFFFF) return Error("not a command id: " + w[2]);
    return au::ChoosePopup(static_cast<std::uint64_t>(id), static_cast<UINT>(command), &error, a.timeoutMs) ? 0
                                                                                                          : Error(error);
  }
  if (cmd == "send" && w.size() >= 3 && w.size() <= 5) {
    if (!handleAt(1)) return Error(error);
    long long msg = 0, wp = 0, lp = 0;
    if (!ParseNumber(w[2], &msg)) msg = RegisterWindowMessage(w[2].c_str());
    if (msg <= 0 || msg > 0xFFFF) return Error("not a message: " + w[2]);
    if ((w.size() > 3 && !numberAt(3, &wp)) || (w.size() > 4 && !numberAt(4, &lp))) return Error(error);
    LRESULT r = 0;
    if (!au::Send(hwnd, static_cast<UINT>(msg), static_cast<WPARAM>(wp), static_cast<LPARAM>(lp), &r, &error,
                  a.timeoutMs))
      return Error(error);
    std::printf("%lld\n", static_cast<long long>(r));
    return 0;
  }
  if (cmd == "copydata" && w.size() == 3) {
    if (!handleAt(1)) return Error(error);
    LRESULT r = 0;
    if (!au::CopyData(hwnd, w[2], static_cast<ULONG_PTR>(a.tag), &r, &error, a.timeoutMs)) return Error(error);
    std::printf("%lld\n", static_cast<long long>(r));
    return 0;
  }
  if (cmd == "wait" && (w.size() == 2 || w.size() == 3)) {
    HWND found = au::WaitWindow(w[1].c_str(), w.size() == 3 ? w[2].c_str() : nullptr, a.timeoutMs);
    if (!found) return Error("no window of class " + w[1] + (w.size() == 3 ? " titled \"" + w[2] + "\"" : "") +
                             " within " + std::to_string(a.timeoutMs) + " ms");
    std::printf("%s\n", au::FormatHandle(found).c_str());
    return 0;
  }
  return Usage();
}

}  // namespace

int main(int argc, char** argv) {
  Args a;
  std::string error;
  if (!Split(argc, argv, &a, &error)) return Error(error);
  return Run(a);
}
