// The part of automation that lives in every program: message boxes another process can answer.
//
// The answerer installed here decides per box:
//   - a scripted answer (RINGVALE_MSGBOX_ANSWERS, QueueAnswers) answers at once;
//   - RINGVALE_MSGBOX_WAIT=MS (milliseconds, or "infinite") makes a box of a process in a
//     session wait for an answer from automation (winctl answer ...): the box is published in
//     the session, the thread keeps handling its messages as a modal box does, and after MS
//     without an answer the default button answers;
//   - otherwise the default button answers at once.
// So a program that nobody watches never hangs on a box: waiting is something a test or a person
// at winctl asks for explicitly. Every box is written to stderr with its answer either way.
//
// Popup menus (TrackPopupMenu) follow the same rule with RINGVALE_MENU_WAIT=MS: a popup with no
// queued choice waits that long for automation to choose one of its commands (winctl choose),
// and is cancelled when nobody does, as when the person clicks elsewhere. Popups are not kept in
// the session: automation asks each process for the popups it has open.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/process/process.h"
#include "platform/window/automation_service.h"
#include "platform/window/menu.h"
#include "platform/window/msgbox.h"
#include "platform/window/window_internal.h"

namespace {

using rv::automation::detail::kServiceAnswerBox;

struct Pending {
  HANDLE answered = nullptr;  // manual-reset event, set once an answer arrived
  UINT flags = 0;
  int answer = 0;  // under Boxes().lock
};

struct OpenBoxes {
  std::mutex lock;
  std::map<std::uint64_t, std::shared_ptr<Pending>> map;
};
OpenBoxes& Open() {
  static OpenBoxes* boxes = new OpenBoxes;  // the I/O thread may use it until exit
  return *boxes;
}

// Milliseconds to wait for an answer (variable `name`); 0 when there is nothing to wait for.
DWORD WaitFromEnvironment(const char* name = "RINGVALE_MSGBOX_WAIT") {
  const char* v = std::getenv(name);
  if (!v || !*v) return 0;
  std::string s(v);
  if (s == "infinite" || s == "INFINITE") return INFINITE;
  char* end = nullptr;
  errno = 0;
  unsigned long ms = std::strtoul(s.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || s[0] == '-' || ms >= INFINITE) {
    std::fprintf(stderr, "[Runtime] %s: ignoring \"%s\"\n", name, v);
    return 0;
  }
  return static_cast<DWORD>(ms);
}

void Reply(const rv::session::ReplyFn& reply, std::uint32_t status, std::int64_t result) {
  rv::session::Frame r;
  r.kind = rv::session::FrameKind::Reply;
  r.status = status;
  r.result = result;
  reply(std::move(r));
}

// Runs on the session's I/O thread: records the answer, confirms it, and wakes the box's thread.
void OnAnswer(const rv::session::Frame& f, const rv::session::ReplyFn& reply) {
  std::lock_guard<std::mutex> lock(Open().lock);
  auto it = Open().map.find(f.wParam);
  if (it == Open().map.end()) {
    Reply(reply, 0, 0);
    return;
  }
  Pending& p = *it->second;
  const auto buttons = rv::msgbox::Buttons(p.flags);
  const int answer = static_cast<int>(f.lParam);
  if (p.answer != 0 || std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) {
    Reply(reply, 1, 0);
    return;
  }
  p.answer = answer;
  // The reply first: a program that ends right after its box must not take the answer away
  // with it before the one who answered has heard so.
  Reply(reply, 1, 1);
  SetEvent(p.answered);
}

std::string OneLine(std::string text) {
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::erase(text, '\r');
  return text;
}

// Handles the thread's messages until `event` is set, the time is up or WM_QUIT arrives (which
// is put back for the program's own loop, as a modal loop does).
void ModalWait(HANDLE event, DWORD waitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (m.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(m.wParam));
        return;
      }
      TranslateMessage(&m);
      DispatchMessage(&m);
    }
    DWORD remaining = INFINITE;
    if (waitMs != INFINITE) {
      const DWORD elapsed = GetTickCount() - start;
      if (elapsed >= waitMs) return;
      remaining = waitMs - elapsed;
    }
    const DWORD r = MsgWaitForMultipleObjects(1, &event, FALSE, remaining, QS_ALLINPUT);
    // New input or the time up: the top of the loop handles both.
    if (r == WAIT_OBJECT_0 || r == WAIT_FAILED) return;
  }
}

class SessionAnswerer final : public rv::msgbox::Answerer {
 public:
  int Answer(const rv::msgbox::Box& box, int preset) override {
    rv::msgbox::ConsoleAnswerer console;
    if (preset != 0) return console.Answer(box, preset);
    const DWORD waitMs = WaitFromEnvironment();
    if (waitMs == 0 || !rv::session::Connected()) return console.Answer(box, 0);

    static const bool serviceSet = [] {
      rv::window::detail::SetService(kServiceAnswerBox, OnAnswer);
      return true;
    }();
    (void)serviceSet;
    auto p = std::make_shared<Pending>();
    p->flags = box.flags;
    p->answered = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    rv::session::MessageBoxRecord record;
    record.pid = GetCurrentProcessId();
    record.tid = GetCurrentThreadId();
    record.owner = rv::window::detail::FromHwnd(box.owner);
    record.text = box.text;
    record.caption = box.caption;
    record.flags = box.flags;
    const std::uint64_t id = p->answered ? rv::session::PublishBox(record) : 0;
    if (id == 0) {
      if (p->answered) CloseHandle(p->answered);
      return console.Answer(box, 0);
    }
    {
      std::lock_guard<std::mutex> lock(Open().lock);
      Open().map[id] = p;
    }
    std::fprintf(stderr, "[MessageBox] %s: %s  (box %llu waits for an answer)\n", box.caption.c_str(),
                 OneLine(box.text).c_str(), static_cast<unsigned long long>(id));
    std::fflush(stderr);

    ModalWait(p->answered, waitMs);

    rv::session::RetractBox(id);
    int answer;
    {
      std::lock_guard<std::mutex> lock(Open().lock);
      Open().map.erase(id);
      answer = p->answer;
    }
    CloseHandle(p->answered);
    const bool answered = answer != 0;
    if (!answered) answer = rv::msgbox::DefaultButton(box.flags);
    std::fprintf(stderr, "[MessageBox] -> %s (%s)\n", rv::msgbox::ButtonName(answer),
                 answered ? "answered" : "default button");
    std::fflush(stderr);
    return answer;
  }
};

// ---- popup menus ----

struct WaitingPopup {
  HANDLE chosen = nullptr;  // manual-reset event
  HWND owner = nullptr;
  std::vector<std::pair<UINT, rv::menu::ItemView>> commands;  // flattened, nested popups too
  UINT choice = 0;  // under Popups().lock
};

struct OpenPopups {
  std::mutex lock;
  std::uint64_t next = 0;
  std::map<std::uint64_t, std::shared_ptr<WaitingPopup>> map;
};
OpenPopups& Popups() {
  static OpenPopups* popups = new OpenPopups;
  return *popups;
}

void Flatten(const std::vector<rv::menu::ItemView>& items, WaitingPopup* p) {
  for (const auto& i : items) {
    if (i.state & MF_POPUP)
      Flatten(i.items, p);
    else if (!(i.state & MF_SEPARATOR) && i.id != 0)
      p->commands.emplace_back(i.id, i);
  }
}

void OnListPopups(const rv::session::Frame&, const rv::session::ReplyFn& reply) {
  std::string data;
  {
    std::lock_guard<std::mutex> lock(Popups().lock);
    for (const auto& [id, p] : Popups().map) {
      data += "P " + std::to_string(id) + " " + std::to_string(rv::window::detail::FromHwnd(p->owner)) + "\n";
      for (const auto& [cmd, item] : p->commands) {
        const bool enabled = !(item.state & (MF_GRAYED | MF_DISABLED));
        data += "I " + std::to_string(cmd) + " " + (enabled ? "1 " : "0 ") + OneLine(item.text) + "\n";
      }
    }
  }
  rv::session::Frame r;
  r.kind = rv::session::FrameKind::Reply;
  r.status = 1;
  r.data = std::move(data);
  reply(std::move(r));
}

void OnChoosePopup(const rv::session::Frame& f, const rv::session::ReplyFn& reply) {
  std::lock_guard<std::mutex> lock(Popups().lock);
  auto it = Popups().map.find(f.wParam);
  if (it == Popups().map.end()) {
    Reply(reply, 0, 0);
    return;
  }
  WaitingPopup& p = *it->second;
  const UINT cmd = static_cast<UINT>(f.lParam);
  const bool valid = std::any_of(p.commands.begin(), p.commands.end(), [&](const auto& c) {
    return c.first == cmd && !(c.second.state & (MF_GRAYED | MF_DISABLED));
  });
  if (p.choice != 0 || !valid) {
    Reply(reply, 1, 0);
    return;
  }
  p.choice = cmd;
  SetEvent(p.chosen);
  Reply(reply, 1, 1);
}

class SessionChooser final : public rv::menu::Chooser {
 public:
  UINT Choose(const rv::menu::Popup& popup, UINT preset) override {
    if (preset != 0) return preset;
    const DWORD waitMs = WaitFromEnvironment("RINGVALE_MENU_WAIT");
    if (waitMs == 0 || !rv::session::Connected()) return 0;
    static const bool servicesSet = [] {
      rv::window::detail::SetService(rv::automation::detail::kServiceListPopups, OnListPopups);
      rv::window::detail::SetService(rv::automation::detail::kServiceChoosePopup, OnChoosePopup);
      return true;
    }();
    (void)servicesSet;
    auto p = std::make_shared<WaitingPopup>();
    p->owner = popup.owner;
    Flatten(popup.items, p.get());
    p->chosen = CreateEvent(nullptr, TRUE, FALSE, nullptr);
    if (!p->chosen) return 0;
    std::uint64_t id;
    {
      std::lock_guard<std::mutex> lock(Popups().lock);
      id = ++Popups().next;
      Popups().map[id] = p;
    }
    std::fprintf(stderr, "[Menu] popup %llu of process %lu waits for a choice\n", static_cast<unsigned long long>(id),
                 static_cast<unsigned long>(GetCurrentProcessId()));
    std::fflush(stderr);
    ModalWait(p->chosen, waitMs);
    UINT choice;
    {
      std::lock_guard<std::mutex> lock(Popups().lock);
      Popups().map.erase(id);
      choice = p->choice;
    }
    CloseHandle(p->chosen);
    return choice;
  }
};

// Installed when the runtime is loaded, so that every program's boxes and popups follow the
// rules above.
const bool g_installed = [] {
  rv::msgbox::SetAnswerer(std::make_shared<SessionAnswerer>());
  rv::menu::SetChooser(std::make_shared<SessionChooser>());
  return true;
}();

}  // namespace
