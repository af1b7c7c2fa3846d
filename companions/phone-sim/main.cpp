// phone-sim: the telephone at the other end of the cable.
//
//   phone-sim press KEYS [--on MS] [--off MS] [--level STEPS] [--twist DB] [--noise STEPS] [--mark]
//       plugs into the cable of the session, sends what the telephone puts on the line when
//       KEYS are pressed, in real time, and ends when it has all been sent. --mark prints
//       "KEY START END" once each key's tone has gone into the cable: the tick counts (the
//       system's, which other programs of the session log with) at which its first and last
//       samples went in.
//   phone-sim listen [--seconds N]
//       prints what the handset hears, one line per change: the time in seconds since
//       listening began and what is heard: silence, dial, busy, error, dtmf:K or other.
//   phone-sim expect TONE [--within MS] [--heard FILE]
//       waits (5000 ms unless --within says otherwise, connecting included) until the handset
//       hears TONE: dial, busy, error, dtmf:K, or silence (400 ms of it after any sound).
//       Exit 0 when it did; 1 when not, printing what was heard instead (also written to
//       FILE with --heard, for a program that starts this one).
//   phone-sim
//       interactive: each line typed is pressed as KEYS; what the handset hears is printed as
//       it changes. An empty line or end of input ends it.
//   phone-sim wav FILE KEYS [--on MS] [--off MS] [--level STEPS] [--twist DB] [--noise STEPS]
//       writes what the telephone sends when KEYS are pressed, as an 8000 Hz 8-bit WAV file.
//
// KEYS may hold 0-9 * # A-D; "h" adds the off-hook signal, "p" the power-on burst, "," a pause
// of one key length. --on / --off are the tone and pause lengths of each key (100 / 150 ms),
// --level the peak of each tone in 8-bit sample steps (20), --twist the column tone's level
// against the row tone's in dB (0), --noise the peak of added white noise in steps (0).
//
// The cable is the one offered in the session (RINGVALE_SESSION) by the process recording from
// it; press and the interactive mode wait up to 5 s for it, listen until it appears.
//
// Exit status: 0 done; 1 no cable to plug into, the cable went away while pressing, or a file
// that cannot be written; 2 bad command line. expect: 0 heard, 1 not heard, 2 bad command
// line, 3 no cable to listen to.
//
// Examples: phone-sim press h4930123456#      phone-sim listen --seconds 30
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "companions/phone-sim/ear.h"
#include "companions/phone-sim/keypad.h"
#include "platform/audio/cable_link.h"
#include "platform/core/core.h"

namespace {

constexpr DWORD kConnectMs = 5000;
constexpr DWORD kTailMs = 300;  // after the last sample went out: the cable's own buffering

int Usage() {
  std::fprintf(stderr,
               "usage: phone-sim press KEYS [--on MS] [--off MS] [--level STEPS] [--twist DB] [--noise STEPS] [--mark]\n"
               "       phone-sim listen [--seconds N]\n"
               "       phone-sim expect dial|busy|error|silence|dtmf:K [--within MS] [--heard FILE]\n"
               "       phone-sim\n"
               "       phone-sim wav FILE KEYS [--on MS] [--off MS] [--level STEPS] [--twist DB] [--noise STEPS]\n");
  return 2;
}

// Where the tone of a key starts and ends in a script, in samples from its beginning.
struct Mark {
  char key;
  std::size_t start;
  std::size_t end;
};

std::vector<std::int16_t> Script(const std::string& keys, const phone::KeyStyle& style,
                                 std::vector<Mark>* marks = nullptr) {
  std::vector<std::int16_t> out;
  phone::AppendSilence(out, 200);
  std::uint32_t seed = 1;
  for (char c : keys) {
    if (c == 'h') {
      phone::AppendOffHook(out);
      phone::AppendSilence(out, 300);
    } else if (c == 'p') {
      phone::AppendPowerBurst(out);
      phone::AppendSilence(out, 300);
    } else {
      const std::size_t start = out.size();
      phone::AppendKeys(out, std::string(1, c), style, seed++);
      double row = 0, column = 0;
      if (marks && phone::KeyFrequencies(c, row, column))
        marks->push_back({c, start, out.size() - static_cast<std::size_t>(style.pauseMs) * phone::kRate / 1000});
    }
  }
  phone::AppendSilence(out, 300);
  return out;
}

bool Number(const char* text, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0';
}

// Options after the positional arguments; false on anything unknown, malformed or out of range
// (a key of a minute, a level beyond the 8-bit range, a twist beyond 40 dB).
bool StyleOptions(int argc, char** argv, int from, phone::KeyStyle& style) {
  if ((argc - from) % 2 != 0) return false;
  for (int i = from; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    double v = 0;
    if (!Number(argv[i + 1], v)) return false;
    const bool ms = v >= 0 && v <= 60000, steps = v >= 0 && v <= 128;
    if (opt == "--on" && ms) style.toneMs = static_cast<int>(v);
    else if (opt == "--off" && ms) style.pauseMs = static_cast<int>(v);
    else if (opt == "--level" && steps) style.level = v;
    else if (opt == "--twist" && v >= -40 && v <= 40) style.twistDb = v;
    else if (opt == "--noise" && steps) style.noise = v;
    else return false;
  }
  return true;
}

std::unique_ptr<rv::audio::CablePlug> Plug(DWORD timeoutMs) {
  std::string why;
  auto plug = rv::audio::CablePlug::Connect(timeoutMs, &why);
  if (!plug) std::fprintf(stderr, "phone-sim: %s\n", why.c_str());
  return plug;
}

// Sends `samples` and waits until they are on their way; false when the cable went away.
// Each mark is printed, once its tone has gone, as "KEY START END": the tick counts at which
// the tone's first and last samples went into the cable.
bool Send(rv::audio::CablePlug& plug, const std::vector<std::int16_t>& samples, const std::vector<Mark>& marks = {}) {
  plug.Queue(samples);
  std::size_t nextMark = 0, nextStart = 0;
  std::vector<DWORD> started(marks.size(), 0);
  for (;;) {
    const std::size_t pending = plug.Pending();
    const std::size_t sent = samples.size() - std::min(pending, samples.size());
    const DWORD now = GetTickCount();
    for (; nextStart < marks.size() && marks[nextStart].start < sent; ++nextStart) started[nextStart] = now;
    for (; nextMark < marks.size() && marks[nextMark].end <= sent; ++nextMark) {
      std::printf("%c %lu %lu\n", marks[nextMark].key, static_cast<unsigned long>(started[nextMark]),
                  static_cast<unsigned long>(now));
      std::fflush(stdout);
    }
    if (pending == 0) break;
    if (!plug.Connected()) return false;
    Sleep(marks.empty() ? 10 : 1);
  }
  Sleep(kTailMs);
  return plug.Connected();
}

int Wav(int argc, char** argv) {
  if (argc < 4) return Usage();
  phone::KeyStyle style;
  if (!StyleOptions(argc, argv, 4, style)) return Usage();
  auto image = phone::WaveImage8(Script(argv[3], style));
  std::ofstream out(argv[2], std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "phone-sim: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}

int Press(int argc, char** argv) {
  if (argc < 3) return Usage();
  // --mark takes no value; the other options come in pairs.
  std::vector<char*> args(argv, argv + argc);
  const auto mark = std::find_if(args.begin() + 3, args.end(), [](char* a) { return std::string(a) == "--mark"; });
  const bool marking = mark != args.end();
  if (marking) args.erase(mark);
  phone::KeyStyle style;
  if (!StyleOptions(static_cast<int>(args.size()), args.data(), 3, style)) return Usage();
  auto plug = Plug(kConnectMs);
  if (!plug) return 1;
  std::vector<Mark> marks;
  const auto samples = Script(argv[2], style, marking ? &marks : nullptr);
  if (!Send(*plug, samples, marks)) {
    std::fprintf(stderr, "phone-sim: the cable went away\n");
    return 1;
  }
  return 0;
}

// Prints each change of what the handset hears, "SECONDS NAME".
class Printer {
 public:
  Printer() { Restart(0); }
  void Feed(const std::vector<std::int16_t>& samples) { ear_->Feed(samples); }
  // A new plug's audio starts at 0; its times count from `sinceStartMs`.
  void Restart(std::uint64_t sinceStartMs) {
    offsetMs_ = sinceStartMs;
    ear_ = std::make_unique<phone::Ear>([this](std::uint64_t ms, const std::string& name) { Print(ms, name); });
  }

 private:
  void Print(std::uint64_t ms, const std::string& name) const {
    const unsigned long long t = offsetMs_ + ms;
    std::printf("%llu.%03llu %s\n", t / 1000, t % 1000, name.c_str());
    std::fflush(stdout);
  }
  std::uint64_t offsetMs_ = 0;
  std::unique_ptr<phone::Ear> ear_;
};

int Listen(int argc, char** argv) {
  double seconds = -1;
  if (argc == 4 && std::string(argv[2]) == "--seconds") {
    if (!Number(argv[3], seconds) || !(seconds >= 0 && seconds <= 1e7)) return Usage();
  } else if (argc != 2) {
    return Usage();
  }
  const std::uint64_t start = rv::clock::NowMs();
  auto left = [&]() -> DWORD {
    if (seconds < 0) return 0xFFFFFFFF;
    const std::uint64_t end = start + static_cast<std::uint64_t>(seconds * 1000);
    const std::uint64_t now = rv::clock::NowMs();
    return now >= end ? 0 : static_cast<DWORD>(end - now);
  };
  Printer printer;
  bool warned = false;
  while (left() > 0) {
    std::string why;
    auto plug = rv::audio::CablePlug::Connect(std::min<DWORD>(left(), 1000), &why);
    if (!plug) {
      if (!warned) std::fprintf(stderr, "phone-sim: %s; waiting\n", why.c_str());
      warned = true;
      continue;
    }
    warned = false;
    printer.Restart(rv::clock::NowMs() - start);
    while (left() > 0 && plug->Connected()) {
      printer.Feed(plug->TakeHeard());
      Sleep(20);
    }
    printer.Feed(plug->TakeHeard());
    if (!plug->Connected()) std::fprintf(stderr, "phone-sim: the cable went away\n");
  }
  return 0;
}

// Waits until the handset hears one tone; the names the ear gave on the way are the report.
int Expect(int argc, char** argv) {
  if (argc < 3) return Usage();
  const std::string tone = argv[2];
  static const std::string kNames[] = {"dial", "busy", "error", "silence"};
  const bool key = tone.size() == 6 && tone.compare(0, 5, "dtmf:") == 0 &&
                   std::string("0123456789*#ABCD").find(tone[5]) != std::string::npos;
  if (!key && std::find(std::begin(kNames), std::end(kNames), tone) == std::end(kNames)) return Usage();
  double within = 5000;
  std::string reportFile;
  for (int i = 3; i < argc; i += 2) {
    const std::string opt = argv[i];
    if (i + 1 >= argc) return Usage();
    if (opt == "--within") {
      if (!Number(argv[i + 1], within) || !(within >= 0 && within <= 3600000)) return Usage();
    } else if (opt == "--heard") {
      reportFile = argv[i + 1];
    } else {
      return Usage();
    }
  }
  const std::uint64_t deadline = rv::clock::NowMs() + static_cast<std::uint64_t>(within);
  auto left = [&]() -> DWORD {
    const std::uint64_t now = rv::clock::NowMs();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
  };
  auto report = [&](const std::string& text) {
    std::printf("phone-sim: %s\n", text.c_str());
    std::fflush(stdout);
    if (!reportFile.empty()) std::ofstream(reportFile) << text << "\n";
  };

  std::string why;
  auto plug = rv::audio::CablePlug::Connect(std::max<DWORD>(left(), 1), &why);
  if (!plug) {
    report("cannot listen: " + why);
    return 3;
  }
  // Silence counts once it has lasted this long after the last sound: a cadenced tone's own
  // gaps are shorter than what the ear bridges, so they never pass for it.
  constexpr std::uint64_t kQuietMs = 400;
  std::vector<std::string> heard;
  std::uint64_t lastChangeMs = 0, fedMs = 0;
  bool held = false;
  phone::Ear ear([&](std::uint64_t ms, const std::string& name) {
    heard.push_back(name);
    lastChangeMs = ms;
    if (name == tone && tone != "silence") held = true;
  });
  for (;;) {
    const auto samples = plug->TakeHeard();
    ear.Feed(samples);
    fedMs += samples.size() * 1000 / phone::kRate;
    if (tone == "silence" && ear.Current() == "silence" && fedMs >= lastChangeMs + kQuietMs) held = true;
    if (held) return 0;
    if (left() == 0 || !plug->Connected()) break;
    Sleep(20);
  }
  std::string text;
  for (const std::string& name : heard) text += (text.empty() ? "" : ", ") + name;
  report("expected " + tone + " within " + std::to_string(static_cast<long>(within)) + " ms, heard " +
         (text.empty() ? "only silence" : text) + (plug->Connected() ? "" : " (the cable went away)"));
  return 1;
}

// Lines from the terminal are pressed; what the handset hears is printed as it changes.
int Interactive() {
  auto plug = Plug(kConnectMs);
  if (!plug) return 1;
  std::fprintf(stderr,
               "phone-sim: plugged in. Type keys and Enter (0-9 * # A-D, h off-hook, p power-on); "
               "an empty line ends.\n");
  std::atomic<bool> done{false};
  std::mutex mutex;
  std::vector<std::string> lines;
  std::thread reader([&] {
    std::string line;
    while (std::getline(std::cin, line) && !line.empty()) {
      std::lock_guard lock(mutex);
      lines.push_back(line);
    }
    done = true;
  });
  Printer printer;
  phone::KeyStyle style;
  while (!done && plug->Connected()) {
    std::vector<std::string> now;
    {
      std::lock_guard lock(mutex);
      now.swap(lines);
    }
    for (const std::string& keys : now) plug->Queue(Script(keys, style));
    printer.Feed(plug->TakeHeard());
    Sleep(20);
  }
  const bool lost = !plug->Connected();
  if (lost) std::fprintf(stderr, "phone-sim: the cable went away; press Enter to end\n");
  reader.join();
  return lost ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Interactive();
  const std::string mode = argv[1];
  if (mode == "wav") return Wav(argc, argv);
  if (mode == "press") return Press(argc, argv);
  if (mode == "listen") return Listen(argc, argv);
  if (mode == "expect") return Expect(argc, argv);
  return Usage();
}
