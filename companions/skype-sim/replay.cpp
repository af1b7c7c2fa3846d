/*
 * Parses scenario text into ScenarioLine records and plays them against a ClientSim and a
 * PhoneLine. ParseScenario checks every keyword and argument up front, so Replay only sees
 * well-formed lines. Runner maps each keyword to one of four actions: a ClientSim setter, a wait
 * for a recorded command, a poll of a dialer control, or a PhoneLine call. PhoneLine calls run on
 * a worker thread while the calling thread keeps pumping the simulator. Replay applies the leading
 * setup lines at once and waits for a dialer to discover the client. It then runs the remaining
 * lines in order and stops at the first one that does not hold, including a line during which the
 * simulator recorded a problem.
 */
#include "companions/skype-sim/replay.h"

#include <atomic>
#include <cctype>
#include <thread>

namespace skypesim {
namespace {

// How long `>`, `log`, `text` and `hears` lines wait for what they expect.
constexpr DWORD kExpectMs = 5000;
// The dialer's main dialog, when it is not the window that discovered the client.
constexpr char kDialerClass[] = "#32770";
// Matched as a substring of the window title, so extra text around it in the caption still
// matches.
constexpr char kDialerCaption[] = "Halvic@Ringvale";

// Decimal, or hex after "0x"/"0X", with at most 8 digits so the value fits 32 bits. For example
// "0x8001" gives 32769, while "123456789" (nine digits) is rejected. "0x" alone is too short to
// count as hex and then fails the decimal check on 'x'.
bool ParseNumber(const std::string& s, unsigned long* out) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hex ? s.substr(2) : s;
  if (digits.empty() || digits.size() > 8) return false;
  for (char c : digits)
    if (!(hex ? std::isxdigit(static_cast<unsigned char>(c)) : std::isdigit(static_cast<unsigned char>(c))))
      return false;
  *out = std::stoul(digits, nullptr, hex ? 16 : 10);
  return true;
}

// A dtmf tone is exactly six characters: "dtmf:#" passes, while "dtmf:12" (seven characters) and
// "dtmf:e" (not in the key set) fail.
bool ValidTone(const std::string& tone) {
  if (tone == "dial" || tone == "busy" || tone == "error" || tone == "silence") return true;
  return tone.size() == 6 && tone.compare(0, 5, "dtmf:") == 0 &&
         std::string("0123456789*#ABCD").find(tone[5]) != std::string::npos;
}

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// Uses the discovering window while it still exists. Otherwise it takes the first top-level window
// whose class is kDialerClass and whose title contains kDialerCaption. Returns null when none
// matches.
HWND FindDialer(HWND discoverer) {
  if (discoverer && IsWindow(discoverer)) return discoverer;
  struct Search {
    HWND found = nullptr;
  } search;
  // The callback cannot capture, so the result travels through the LPARAM; returning FALSE stops
  // the enumeration at the first match.
  EnumWindows(
      [](HWND h, LPARAM l) -> BOOL {
        char cls[64] = {}, title[256] = {};
        GetClassName(h, cls, sizeof cls);
        GetWindowText(h, title, sizeof title);
        if (std::string(cls) != kDialerClass || std::string(title).find(kDialerCaption) == std::string::npos)
          return TRUE;
        reinterpret_cast<Search*>(l)->found = h;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// The text of control `id` of the dialer's main dialog; false with the reason in `text`.
bool ReadControl(HWND discoverer, int id, std::string* text) {
  HWND dialog = FindDialer(discoverer);
  if (!dialog) {
    *text = "(no dialer window)";
    return false;
  }
  HWND control = GetDlgItem(dialog, id);
  if (!control) {
    *text = "(the dialer has no control " + std::to_string(id) + ")";
    return false;
  }
  // WM_GETTEXT writes at most size-1 characters plus a terminator, so anything past 8191
  // characters is cut off.
  std::vector<char> buffer(8192, '\0');
  DWORD_PTR copied = 0;
  // The one-second timeout turns a dialer that is hung into a failed read instead of blocking the
  // replay.
  if (!SendMessageTimeout(control, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()), SMTO_NORMAL,
                          1000, &copied)) {
    *text = "(control " + std::to_string(id) + " did not answer)";
    return false;
  }
  // The clamp keeps the assigned length inside the buffer whatever count the message reports.
  text->assign(buffer.data(), std::min<std::size_t>(copied, buffer.size() - 1));
  return true;
}

// Runs `work` on its own thread while the simulator keeps answering the dialer: a phone that
// presses keys makes the dialer send commands, which must not wait for the replay.
bool WhilePumping(ClientSim& sim, const std::function<bool()>& work) {
  // `done` is atomic because the worker writes it while this thread polls it; `ok` is read only
  // after join, so it needs no atomic.
  std::atomic<bool> done{false};
  bool ok = false;
  std::thread worker([&] {
    ok = work();
    done = true;
  });
  while (!done) sim.Pump(20);
  worker.join();
  return ok;
}

// Executes one parsed line at a time against the simulator and phone it holds by reference; the
// caller keeps both alive for the Runner's lifetime.
class Runner {
 public:
  Runner(ClientSim& sim, PhoneLine& phone) : sim_(sim), phone_(phone) {}

  // False with what was seen in `seen`.
  bool Run(const ScenarioLine& line, std::string* seen) {
    const std::string& arg = line.argument;
    if (line.keyword == "attach") {
      sim_.SetAttachStatus(static_cast<UINT>(line.value));
      return true;
    }
    if (line.keyword == "userstatus") {
      sim_.SetUserStatus(arg);
      return true;
    }
    if (line.keyword == "handle") {
      sim_.SetHandle(arg);
      return true;
    }
    // Pumps for the whole requested time, then fails only if the client was closed meanwhile.
    if (line.keyword == "wait") {
      sim_.Pump(static_cast<DWORD>(line.value));
      return Alive(seen);
    }
    // Notifications go to the window that last discovered the client; if that window was destroyed
    // the line fails.
    if (line.keyword == "<") {
      HWND dialer = sim_.LastDiscoverer();
      if (!IsWindow(dialer)) {
        *seen = "the dialer's window is gone";
        return false;
      }
      if (!sim_.Notify(dialer, arg)) {
        *seen = "the dialer did not take the notification";
        return false;
      }
      return true;
    }
    if (line.keyword == ">") {
      // Commands are consumed oldest first, so successive ">" lines must list commands in the
      // order the dialer sent them.
      auto& commands = sim_.RecordedCommands();
      if (!sim_.PumpUntil([&] { return !commands.empty(); }, kExpectMs)) {
        *seen = sim_.QuitRequested() ? "the client was closed" : "no command within 5 s";
        return false;
      }
      const std::string got = commands.front();
      commands.pop_front();
      if (got != arg) {
        *seen = "the dialer sent " + Quoted(got);
        return false;
      }
      return true;
    }
    if (line.keyword == "log" || line.keyword == "text") {
      const bool exact = line.keyword == "text";
      // "log" always reads control 1000 and passes when it contains the text anywhere; "text"
      // reads the given control and needs an exact match.
      const int id = exact ? static_cast<int>(line.value) : 1000;
      // "text ID TEXT": TEXT is what follows the id; "text ID" alone expects an empty control.
      const std::size_t space = arg.find(' ');
      // For argument "1000 Initialized Connected" the expected text is "Initialized Connected";
      // for "1000" alone it is empty.
      const std::string expected = !exact ? arg : space == std::string::npos ? std::string() : arg.substr(space + 1);
      std::string text;
      bool readable = false;
      // Starting a second in the past makes the first poll read at once; later polls read at most
      // every 50 ms.
      DWORD lastRead = GetTickCount() - 1000;
      const bool held = sim_.PumpUntil(
          [&] {
            if (GetTickCount() - lastRead < 50) return false;
            lastRead = GetTickCount();
            readable = ReadControl(sim_.LastDiscoverer(), id, &text);
            // Scenario lines lose their trailing blanks, so the control's are not compared.
            const std::size_t end = text.find_last_not_of(' ');
            // A control showing "Initialized " compares as "Initialized"; one holding only blanks
            // compares as empty.
            return readable && (exact ? text.substr(0, end == std::string::npos ? 0 : end + 1) == expected
                                      : text.find(expected) != std::string::npos);
          },
          kExpectMs);
      // If the last read failed, `text` already holds the reason; otherwise the last text read is
      // reported, quoted.
      if (!held) {
        *seen = !readable ? text
                          : (exact ? "control " + std::to_string(id) + " shows " : "the activity log reads ") +
                                Quoted(text);
        return false;
      }
      return true;
    }
    if (line.keyword == "phone") {
      std::string problem;
      // `problem` is written on the worker thread and read here only after WhilePumping has joined
      // it.
      if (!WhilePumping(sim_, [&] { return phone_.Press(arg, &problem); })) {
        *seen = problem;
        return false;
      }
      return Alive(seen);
    }
    if (line.keyword == "hears") {
      std::string heard;
      if (!WhilePumping(sim_, [&] { return phone_.Hears(arg, kExpectMs, &heard); })) {
        *seen = heard;
        return false;
      }
      return Alive(seen);
    }
    *seen = "unknown line";
    return false;
  }

 private:
  // Shared by the lines that pump, so a client closed during them fails that line.
  bool Alive(std::string* seen) {
    if (!sim_.QuitRequested()) return true;
    *seen = "the client was closed";
    return false;
  }

  ClientSim& sim_;
  PhoneLine& phone_;
};

}  // namespace

// Stops at the first bad line with its message; lines parsed before it stay in `lines`.
bool ParseScenario(std::istream& in, std::vector<ScenarioLine>* lines, std::string* error) {
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    // Blank and comment lines are counted too, so numbers match the file.
    ++number;
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    const std::size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text[start] == '#') continue;
    text.erase(0, start);
    ScenarioLine line;
    line.number = number;
    line.raw = text;
    auto fail = [&](const std::string& why) {
      *error = "line " + std::to_string(number) + " " + Quoted(text) + ": " + why;
      return false;
    };
    // The space after "<" or ">" is optional: "< X" and "<X" both give argument "X". A bare "<"
    // fails because its argument is empty.
    if (text[0] == '<' || text[0] == '>') {
      line.keyword = text.substr(0, 1);
      line.argument = text.substr(text.size() > 1 && text[1] == ' ' ? 2 : 1);
      if (line.argument.empty()) return fail("a text must follow");
    } else {
      const std::size_t space = text.find(' ');
      line.keyword = text.substr(0, space);
      // Trailing whitespace is already gone, so a space after the keyword always has a non-space
      // after it and `find_first_not_of` cannot return npos here.
      line.argument = space == std::string::npos ? "" : text.substr(text.find_first_not_of(' ', space));
      const std::string& k = line.keyword;
      const std::string& a = line.argument;
      const bool oneWord = !a.empty() && a.find(' ') == std::string::npos;
      if (k == "attach" || k == "wait") {
        if (!ParseNumber(a, &line.value)) return fail("a number must follow (decimal or 0x hex)");
      } else if (k == "userstatus" || k == "handle") {
        if (!oneWord) return fail("one word must follow");
      } else if (k == "phone") {
        // Besides the key set, one word is required, so "phone 12 34" fails.
        if (!oneWord || a.find_first_not_of("0123456789*#ABCDhp,") != std::string::npos)
          return fail("keys 0-9 * # A-D (h off-hook, p power-on, \",\" a pause) must follow");
      } else if (k == "log") {
        if (a.empty()) return fail("a text must follow");
      } else if (k == "text") {
        // Only the first word is parsed as the id; the text after it stays in `argument` for
        // Runner.
        if (!ParseNumber(a.substr(0, a.find(' ')), &line.value)) return fail("a control id must follow");
      } else if (k == "hears") {
        if (!ValidTone(a)) return fail("one of dial, busy, error, silence or dtmf:K must follow");
      } else {
        return fail("unknown line");
      }
    }
    lines->push_back(std::move(line));
  }
  return true;
}

// `seen` is shared across lines and holds only the reason for the most recent failure.
bool Replay(ClientSim& sim, const std::vector<ScenarioLine>& lines, PhoneLine& phone, DWORD startTimeoutMs,
            std::string* failure) {
  Runner runner(sim, phone);
  std::size_t next = 0;
  std::string seen;
  for (; next < lines.size(); ++next) {
    const std::string& k = lines[next].keyword;
    // These setup branches always return true, so their results need no check.
    if (k != "attach" && k != "userstatus" && k != "handle") break;
    runner.Run(lines[next], &seen);
  }
  // A scenario of setup lines only holds without waiting for any dialer.
  if (next == lines.size()) return true;
  if (!sim.PumpUntil([&] { return sim.Discovered(); }, startTimeoutMs)) {
    *failure = "no dialer discovered the client within " + std::to_string(startTimeoutMs / 1000) + " s";
    return false;
  }
  // Problems recorded before discovery are dropped so they do not fail the first real line.
  sim.Problems().clear();
  for (; next < lines.size(); ++next) {
    const ScenarioLine& line = lines[next];
    bool held = runner.Run(line, &seen);
    // A dialer that stops taking the client's messages fails the line during which it happened.
    if (held && !sim.Problems().empty()) {
      held = false;
      seen = sim.Problems().front();
    }
    if (!held) {
      *failure = "line " + std::to_string(line.number) + " " + Quoted(line.raw) + " did not hold: " + seen;
      return false;
    }
  }
  return true;
}

}  // namespace skypesim
