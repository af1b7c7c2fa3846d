// mixerctl: the session's mixers from a terminal, and the "other program" of the tests.
//
//   mixerctl [list] [-d N]               every device, line and control with its value
//   mixerctl get [-d N] [-c ID]          the value of one control (first channel)
//   mixerctl set VALUE [-d N] [-c ID]    sets one control (every channel)
//
// Without -c the control is the recording microphone's volume: the volume of the microphone
// source of the first recording destination. -d picks the device (default 0). Exit code 0 on
// success, 1 on failure with an "ERROR:" line on stderr.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace rv::mixerctl {
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
}  // namespace rv::mixerctl
