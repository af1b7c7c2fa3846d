/*
 * Implements the message box entry points on one process-wide State guarded by a mutex: a queue of
 * scripted answers, the installed answerer and a bounded log of answered boxes. MessageBox checks
 * the button set, then under the lock reads the environment once, takes the next scripted answer
 * and copies the answerer pointer. It calls the answerer with the lock released and locks again
 * only to append the record. A scripted answer the box cannot give and an answerer result outside
 * its buttons both fall back to DefaultButton. The other functions let tests swap the answerer,
 * queue or clear answers and read or clear the records.
 */
#include "platform/window/msgbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>

#include "platform/core/core.h"

namespace rv::msgbox {
namespace {

// Once the log holds this many records, each new box drops the oldest.
constexpr std::size_t kMaxRecords = 1000;

struct State {
  std::mutex mutex;
  std::shared_ptr<Answerer> answerer;  // null: the console answerer
  std::deque<int> scripted;
  std::deque<Record> records;
  // Set on the first box, by LoadAnswersFromEnvironment and by ClearAnswers; after that MessageBox
  // stops consulting the environment.
  bool environmentRead = false;
};

// Never destroyed, so that a box shown from a static destructor at exit still works.
State& TheState() {
  alignas(State) static unsigned char storage[sizeof(State)];
  // The State is built in static storage and no destructor is ever run for it; the function-local
  // static makes construction happen once even with concurrent first calls.
  static State* state = new (storage) State();
  return *state;
}

// Parses "6,7,1"; called with the state's lock held.
void AppendFromEnvironment(State& s) {
  s.environmentRead = true;
  const char* list = std::getenv("RINGVALE_MSGBOX_ANSWERS");
  if (list == nullptr) return;
  std::string all(list);
  std::size_t pos = 0;
  // Using <= also handles the item after the last comma. "6, x,7," queues 6 and 7, reports "x" on
  // stderr, and skips the empty trailing item.
  while (pos <= all.size()) {
    std::size_t comma = all.find(',', pos);
    if (comma == std::string::npos) comma = all.size();
    std::string item = all.substr(pos, comma - pos);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) {
      char* end = nullptr;
      errno = 0;
      long id = std::strtol(item.c_str(), &end, 10);
      // errno catches overflow, and *end rejects trailing text. Only ids from IDOK through
      // IDCONTINUE are kept, so "0" or "12" is skipped.
      if (errno == 0 && *end == '\0' && id >= IDOK && id <= IDCONTINUE) {
        s.scripted.push_back(static_cast<int>(id));
      } else {
        std::fprintf(stderr, "[MessageBox] RINGVALE_MSGBOX_ANSWERS: skipping \"%s\"\n", item.c_str());
      }
    }
    pos = comma + 1;
  }
}

const char* IconName(UINT flags) {
  switch (flags & MB_ICONMASK) {
    case MB_ICONHAND:
      // Each name starts with ", " so ConsoleAnswerer can append it right after the button list;
      // unknown icon bits add nothing.
      return ", stop";
    case MB_ICONQUESTION:
      return ", question";
    case MB_ICONEXCLAMATION:
      return ", warning";
    case MB_ICONASTERISK:
      return ", information";
    default:
      return "";
  }
}

}  // namespace

std::vector<int> Buttons(UINT flags) {
  switch (flags & MB_TYPEMASK) {
    case MB_OK:
      return {IDOK};
    case MB_OKCANCEL:
      return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE:
      return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL:
      return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO:
      return {IDYES, IDNO};
    case MB_RETRYCANCEL:
      return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE:
      return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    default:
      return {};
  }
}

int DefaultButton(UINT flags) {
  std::vector<int> buttons = Buttons(flags);
  if (buttons.empty()) return 0;
  // The default-button field sits in bits 8 to 11. MB_DEFBUTTON3 (0x200) gives index 2; with
  // MB_YESNO only two buttons exist, so IDYES is returned.
  std::size_t index = (flags & MB_DEFMASK) >> 8;
  return index < buttons.size() ? buttons[index] : buttons.front();
}

const char* ButtonName(int id) {
  switch (id) {
    case IDOK:
      return "OK";
    case IDCANCEL:
      return "Cancel";
    case IDABORT:
      return "Abort";
    case IDRETRY:
      return "Retry";
    case IDIGNORE:
      return "Ignore";
    case IDYES:
      return "Yes";
    case IDNO:
      return "No";
    case IDCLOSE:
      return "Close";
    case IDHELP:
      return "Help";
    case IDTRYAGAIN:
      return "Try Again";
    case IDCONTINUE:
      return "Continue";
    default:
      return "?";
  }
}

int ConsoleAnswerer::Answer(const Box& box, int preset) {
  std::string buttons;
  for (int id : Buttons(box.flags)) {
    if (!buttons.empty()) buttons += '/';
    buttons += ButtonName(id);
  }
  // A box text may span lines; keep the record on one line so logs stay greppable.
  std::string text = box.text;
  std::replace(text.begin(), text.end(), '\n', ' ');
  std::erase(text, '\r');
  // preset is nonzero only for a queued answer that MessageBox has already checked against the
  // box's buttons.
  int answer = preset != 0 ? preset : DefaultButton(box.flags);
  std::fprintf(out_, "[MessageBox] %s: %s  (%s%s)\n[MessageBox] -> %s (%s)\n", box.caption.c_str(),
               text.c_str(), buttons.c_str(), IconName(box.flags), ButtonName(answer),
               preset != 0 ? "scripted" : "default button");
  std::fflush(out_);
  return answer;
}

std::shared_ptr<Answerer> SetAnswerer(std::shared_ptr<Answerer> answerer) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // The previous answerer leaves through the parameter as the return value, so it is never
  // destroyed while the mutex is held.
  std::swap(s.answerer, answerer);
  return answerer;
}

void QueueAnswers(const std::vector<int>& answers) {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.scripted.insert(s.scripted.end(), answers.begin(), answers.end());
}

void ClearAnswers() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.scripted.clear();
  s.environmentRead = true;  // a test that clears wants no answers from the environment either
}

void LoadAnswersFromEnvironment() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  AppendFromEnvironment(s);
}

std::vector<Record> Records() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  // The records are copied under the lock, so the caller can read them while other threads keep
  // showing boxes.
  return {s.records.begin(), s.records.end()};
}

void ClearRecords() {
  State& s = TheState();
  std::lock_guard lock(s.mutex);
  s.records.clear();
}

}  // namespace rv::msgbox

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  using namespace rv::msgbox;
  std::vector<int> buttons = Buttons(flags);
  if (buttons.empty()) {
    SetLastError(ERROR_INVALID_MSGBOX_STYLE);
    return 0;
  }
  // A null text becomes an empty string.
  Box box{owner, text != nullptr ? text : "", caption != nullptr ? caption : "Error", flags};

  State& s = TheState();
  int preset = 0;
  std::shared_ptr<Answerer> answerer;
  {
    std::lock_guard lock(s.mutex);
    if (!s.environmentRead) AppendFromEnvironment(s);
    if (!s.scripted.empty()) {
      preset = s.scripted.front();
      s.scripted.pop_front();
    }
    // Holding a copy of the pointer keeps the answerer alive even if SetAnswerer replaces it while
    // this box is open.
    answerer = s.answerer;
  }
  // A scripted answer the box cannot give (IDYES for an OK box) would hand the program a
  // result Windows never returns; the default button answers instead.
  if (preset != 0 && std::find(buttons.begin(), buttons.end(), preset) == buttons.end()) {
    std::fprintf(stderr,
                 "[MessageBox] scripted answer %d is not a button of \"%s\"; the default button answers\n",
                 preset, box.caption.c_str());
    preset = 0;
  }

  int answer;
  if (answerer) {
    answer = answerer->Answer(box, preset);
  } else {
    ConsoleAnswerer console;
    answer = console.Answer(box, preset);
  }
  // Any answerer result outside the box's buttons, 0 included, is replaced by the default button,
  // so callers only ever get a button id.
  if (std::find(buttons.begin(), buttons.end(), answer) == buttons.end()) answer = DefaultButton(flags);

  {
    std::lock_guard lock(s.mutex);
    s.records.push_back(Record{box.owner, std::move(box.text), std::move(box.caption), flags, answer});
    // The lock is held only long enough to append the record and trim the log to kMaxRecords.
    if (s.records.size() > kMaxRecords) s.records.pop_front();
  }
  return answer;
}

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags) {
  return MessageBox(owner, text, caption, flags);
}
