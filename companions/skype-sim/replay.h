// Replay of a scenario against the dialer of this session (format at the top of main.cpp).
#pragma once

#include <istream>
#include <string>
#include <vector>

#include "companions/skype-sim/client_sim.h"
#include "companions/skype-sim/phone_line.h"

namespace skypesim {

struct ScenarioLine {
  int number = 0;        // 1-based line of the file
  std::string keyword;   // "<", ">", "attach", "userstatus", "handle", "phone", "wait", "log", "text", "hears"
  std::string argument;  // the rest, as written (for "text": "ID TEXT")
  std::string raw;       // the whole line, for messages
  unsigned long value = 0;  // attach status, wait time or control id
};

// Reads a scenario; false with "line N: ..." in `error` for the first line it cannot read.
bool ParseScenario(std::istream& in, std::vector<ScenarioLine>* lines, std::string* error);

// Plays the scenario: the leading attach / userstatus / handle lines apply at once, then it
// waits (at most `startTimeoutMs`) for a dialer to discover the client and runs the rest in
// order. True when every line held; otherwise false with the failing line and what was seen.
bool Replay(ClientSim& sim, const std::vector<ScenarioLine>& lines, PhoneLine& phone, DWORD startTimeoutMs,
            std::string* failure);

}  // namespace skypesim
