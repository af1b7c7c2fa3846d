// skype-sim: a stand-in for the desktop VoIP client, for tests and demonstrations. It runs one
// top-level window in the session (class "RingvaleVoipClientSim", title "skype-sim") and speaks
// the client's window-message protocol.
//
// Protocol
//   discover  The registered message "SkypeControlAPIDiscover" (wParam = the caller's window),
//             usually broadcast to HWND_BROADCAST, is answered at once, while the caller still
//             waits, with the registered message "SkypeControlAPIAttach" sent to that window:
//             wParam = the simulator's window (the API window), lParam = the attach status
//             (0 connected unless configured: 1 authorizing, 2 refused, 3 no API, 0x8001
//             pending ...). Only a window answered with status 0 may send commands.
//   commands  WM_COPYDATA to the simulator's window, wParam = the caller's window, dwData 0,
//             lpData = the text (cbData counts the zero). Accepted commands return 1; the
//             answers come afterwards as notifications, WM_COPYDATA of the same form sent to
//             the caller's window, one text per message. Keywords compare without case.
//               GET USERSTATUS              -> USERSTATUS ONLINE        (--userstatus)
//               GET CURRENTUSERHANDLE       -> CURRENTUSERHANDLE ringvale.tester   (--handle)
//               CALL +4930123456            -> CALL 77 STATUS ROUTING
//                                              CALL 77 STATUS RINGING     (--ring-delay later)
//                                              CALL 77 STATUS INPROGRESS  (--answer-delay later)
//               CALL <a --busy target>      -> CALL 78 STATUS ROUTING, then CALL 78 STATUS BUSY
//               CALL 12ab                   -> ERROR 92 Invalid number
//                                              (a target is "+" or a digit and 3-20 digits, or
//                                              a user name: a letter and 5-31 of A-Z a-z 0-9 .,-_)
//               SET CALL 77 STATUS FINISHED   -> CALL 77 STATUS FINISHED
//               SET CALL 77 STATUS INPROGRESS -> CALL 77 STATUS INPROGRESS (answers a ringing call)
//               GET CALL 77 STATUS          -> CALL 77 STATUS INPROGRESS
//               PING                        -> PONG
//               FOCUS                       -> (nothing)
//               SET CALL on an unknown id   -> ERROR 11 Invalid call id
//               SET CALL on an ended call   -> ERROR 24 Cannot hangup inactive call
//               anything else               -> ERROR 2 Unknown command
//             Call ids count up from 77 (--first-call-id).
//   requests  What a person or a test asks of the simulated client, one line each, from
//             standard input, from --at options, or from another process as WM_COPYDATA with
//             dwData 0x53494D ("skype-sim send REQUEST" does that and exits 0 when accepted):
//               incoming p2p|pstn [FROM]    a new call rings: CALL 79 STATUS RINGING, then
//                                           CALL 79 TYPE INCOMING_P2P (or _PSTN), to every
//                                           attached window
//               hangup [ID]                 the far end hangs up (the newest live call without
//                                           ID): CALL 79 STATUS FINISHED, or MISSED when an
//                                           incoming call had not been answered
//               notify TEXT                 sends TEXT as a notification to every attached window
//               attach N | userstatus V | handle NAME | busy TARGET    change the settings
//               quit                        closes the client
//             Standard input answers each request with "ok" or "refused".
//
// Usage
//   skype-sim [options]                  runs the client until "quit" or WM_CLOSE
//   skype-sim --replay FILE [options]    plays a scenario against the session's dialer
//   skype-sim send REQUEST...            hands a request to the running simulator
// Options: --attach N (decimal or 0x hex), --userstatus VALUE, --handle NAME, --ring-delay MS,
//   --answer-delay MS, --no-answer, --busy TARGET (repeatable), --first-call-id N,
//   --at MS REQUEST (repeatable: the request runs MS after the first discover), --no-stdin,
//   --quiet (no "<- command" / "-> notification" lines), --stamp (each such line starts with the
//   tick count, in ms, at which the command arrived or the notification left), --start-timeout S
//   (replay: how long to wait for a dialer, 30 s).
// Once its window exists the simulator prints "READY <window handle>". A second start finds
// the running simulator (named mutex, then the window), says so and exits with 0 (a replay
// exits with 1: it cannot become the session's client).
//
// Scenario files (--replay): one line each; blank lines and lines starting with "#" are
// ignored, trailing blanks are dropped. The simulator becomes the session's client (a dialer
// that starts the client later finds it running); leading "attach", "userstatus" and "handle"
// lines apply from the very start, the other lines run in order once a dialer has sent its
// first discover. GET USERSTATUS and GET CURRENTUSERHANDLE are always answered, never matched;
// every other command is recorded instead of answered, for ">" lines.
//   < CALL 77 STATUS ROUTING      the client sends this notification to the dialer
//   > CALL +4930123456            the next command the dialer sends is exactly this, within 5 s
//   attach 0x8001                 discover broadcasts get this attach status from now on
//   userstatus OFFLINE            the answer to GET USERSTATUS (default ONLINE)
//   handle alice.smith            the answer to GET CURRENTUSERHANDLE
//   phone 4930123456#             the telephone presses these keys (150 ms tone, 150 ms pause)
//   wait 300                      lets 300 ms pass (the client keeps answering)
//   log [cmd:FOCUS]               the dialer's activity log (edit 1000) contains this within 5 s
//   text 1003 Call Ringing        control 1003 of the dialer's main dialog shows exactly this
//                                 within 5 s, trailing blanks aside ("text 1003" alone: the
//                                 control is empty or blank)
//   hears dial                    within 5 s the handset hears dial, busy, error, silence or
//                                 dtmf:K (K one key)
// The dialer is the window that sent the discover (else the top-level dialog whose caption
// holds "Halvic@Ringvale"). "phone" and "hears" go through phone-sim (see phone_line.h).
// A dialer that does not take an attach reply or a notification within 5 s fails the line
// being played. Exit 0 when every line held ("replay: N lines held"), 1 with
//   skype-sim: line 12 "> SET CALL 77 STATUS FINISHED" did not hold: the dialer sent "FOCUS"
// on standard error for the first one that did not, or for a file that cannot be read.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <thread>
#include <utility>

#include "companions/skype-sim/client_sim.h"
#include "companions/skype-sim/phone_line.h"
#include "companions/skype-sim/replay.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: skype-sim [--replay FILE] [--attach N] [--userstatus V] [--handle NAME] [--ring-delay MS]\n"
               "                 [--answer-delay MS] [--no-answer] [--busy TARGET]... [--first-call-id N]\n"
               "                 [--at MS REQUEST]... [--no-stdin] [--quiet] [--stamp] [--start-timeout S]\n"
               "       skype-sim send REQUEST...\n");
  return 2;
}

bool Number(const std::string& s, unsigned long* out) {
  const bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
  const std::string digits = hex ? s.substr(2) : s;
  if (digits.empty() || digits.size() > 9) return false;
  char* end = nullptr;
  *out = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
  return *end == '\0';
}

// "skype-sim send REQUEST": the control tool.
int Send(int argc, char** argv) {
  std::string request;
  for (int i = 2; i < argc; ++i) request += (i > 2 ? " " : "") + std::string(argv[i]);
  HWND sim = FindWindow(skypesim::kWindowClass, nullptr);
  if (!sim) {
    std::fprintf(stderr, "skype-sim: no simulator runs in this session\n");
    return 2;
  }
  COPYDATASTRUCT cds{skypesim::kControlTag, static_cast<DWORD>(request.size() + 1), request.data()};
  DWORD_PTR accepted = 0;
  if (!SendMessageTimeout(sim, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds), SMTO_NORMAL, 5000, &accepted) ||
      !accepted) {
    std::fprintf(stderr, "skype-sim: request refused: %s\n", request.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::string(argv[1]) == "send") return argc >= 3 ? Send(argc, argv) : Usage();

  skypesim::Options options;
  std::string replayFile;
  bool readStdin = true;
  unsigned long startTimeoutS = 30;
  std::vector<std::pair<DWORD, std::string>> timed;
  for (int i = 1; i < argc; ++i) {
    const std::string opt = argv[i];
    const bool hasValue = i + 1 < argc;
    unsigned long n = 0;
    if (opt == "--no-answer") {
      options.neverAnswer = true;
    } else if (opt == "--no-stdin") {
      readStdin = false;
    } else if (opt == "--quiet") {
      options.echo = false;
    } else if (opt == "--stamp") {
      options.stamp = true;
    } else if (!hasValue) {
      return Usage();
    } else if (opt == "--replay") {
      replayFile = argv[++i];
    } else if (opt == "--userstatus") {
      options.userStatus = argv[++i];
    } else if (opt == "--handle") {
      options.handle = argv[++i];
    } else if (opt == "--busy") {
      options.busyTargets.insert(argv[++i]);
    } else if (!Number(argv[i + 1], &n)) {
      return Usage();
    } else if (opt == "--attach") {
      options.attachStatus = static_cast<UINT>(n), ++i;
    } else if (opt == "--ring-delay") {
      options.ringDelayMs = static_cast<DWORD>(n), ++i;
    } else if (opt == "--answer-delay") {
      options.answerDelayMs = static_cast<DWORD>(n), ++i;
    } else if (opt == "--first-call-id") {
      options.firstCallId = static_cast<unsigned>(n), ++i;
    } else if (opt == "--start-timeout") {
      startTimeoutS = n, ++i;
    } else if (opt == "--at" && i + 2 < argc) {
      timed.emplace_back(static_cast<DWORD>(n), argv[i + 2]);
      i += 2;
    } else {
      return Usage();
    }
  }

  std::vector<skypesim::ScenarioLine> scenario;
  const bool replay = !replayFile.empty();
  if (replay) {
    std::ifstream in(replayFile);
    std::string error;
    if (!in) {
      std::fprintf(stderr, "skype-sim: cannot read %s\n", replayFile.c_str());
      return 1;
    }
    if (!skypesim::ParseScenario(in, &scenario, &error)) {
      std::fprintf(stderr, "skype-sim: %s\n", error.c_str());
      return 1;
    }
    options.recordCommands = true;
    readStdin = false;
  }

  // One client per session, like the real one: the first start holds the name.
  HANDLE single = CreateMutex(nullptr, FALSE, "skype-sim single instance");
  const bool another = !single || GetLastError() == static_cast<DWORD>(ERROR_ALREADY_EXISTS) ||
                       FindWindow(skypesim::kWindowClass, nullptr) != nullptr;
  if (another) {
    if (HWND first = FindWindow(skypesim::kWindowClass, nullptr)) SetForegroundWindow(first);
    std::printf("skype-sim: already running in this session\n");
    std::fflush(stdout);
    if (single) CloseHandle(single);
    return replay ? 1 : 0;
  }

  int exitCode = 0;
  {
    skypesim::ClientSim sim(options);
    if (!sim.Create()) {
      std::fprintf(stderr, "skype-sim: cannot create the client window\n");
      CloseHandle(single);
      return 1;
    }
    std::printf("READY %llu\n", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(sim.Window())));
    std::fflush(stdout);

    if (readStdin) {
      // Requests typed in a terminal. The end of input does not close the client (started in
      // the background its input is empty). The thread may stay blocked in a read after the
      // client has gone; the inbox then drops what it brings.
      std::thread([inbox = sim.RequestInbox()] {
        for (std::string line; std::getline(std::cin, line);)
          if (!line.empty()) inbox->Post(line);
      }).detach();
    }

    if (replay) {
      auto phone = skypesim::MakeSessionPhoneLine();
      std::string failure;
      if (skypesim::Replay(sim, scenario, *phone, static_cast<DWORD>(startTimeoutS * 1000), &failure)) {
        std::printf("replay: %zu lines held\n", scenario.size());
      } else {
        std::fprintf(stderr, "skype-sim: %s\n", failure.c_str());
        exitCode = 1;
      }
    } else {
      // Timed requests count from the first discover, so that a dialer is there to get them.
      DWORD base = 0;
      std::size_t nextTimed = 0;
      std::stable_sort(timed.begin(), timed.end(), [](auto& a, auto& b) { return a.first < b.first; });
      while (!sim.QuitRequested()) {
        sim.Pump(nextTimed < timed.size() ? 20 : 500);
        if (!sim.Discovered() || nextTimed >= timed.size()) continue;
        if (!base) base = GetTickCount() | 1;
        while (nextTimed < timed.size() && GetTickCount() - base >= timed[nextTimed].first) {
          std::string answer;
          const bool ok = sim.Control(timed[nextTimed].second, &answer);
          std::printf("%s: %s%s%s\n", timed[nextTimed].second.c_str(), ok ? "ok" : "refused",
                      answer.empty() ? "" : ": ", answer.c_str());
          std::fflush(stdout);
          ++nextTimed;
        }
      }
    }
  }
  CloseHandle(single);
  std::fflush(stdout);
  return exitCode;
}
