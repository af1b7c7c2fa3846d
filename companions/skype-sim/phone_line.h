// The telephone at the far end of the cable, as the replay sees it: press keys, and learn what
// the handset hears. The simulator only needs these two verbs, so a replay can drive a real
// phone line, a simulated one, or a stand-in in a test.
#pragma once

#include <memory>
#include <string>

#include "platform/core/win_types.h"

namespace skypesim {

class PhoneLine {
 public:
  virtual ~PhoneLine() = default;
  // The telephone presses `keys` (150 ms tone, 150 ms pause each) and returns once they are
  // sent. False with a reason in `problem` when the keys could not be sent.
  virtual bool Press(const std::string& keys, std::string* problem) = 0;
  // True when the handset hears `tone` ("dial", "busy", "error", "silence" or "dtmf:K") within
  // `withinMs`; otherwise false with what was heard (or why nothing could be heard) in `seen`.
  virtual bool Hears(const std::string& tone, DWORD withinMs, std::string* seen) = 0;
};

// The phone of this session's virtual cable, reached through the `phone-sim` program that sits
// beside this one:
//   phone-sim press KEYS --on 150 --off 150     exit 0 once the keys are sent
//   phone-sim expect TONE --within MS --heard F exit 0 when the handset heard TONE in time,
//                                                1 when not (what it heard instead is in F)
// Any other exit code means the phone side cannot do it; the replay line then fails with it.
std::unique_ptr<PhoneLine> MakeSessionPhoneLine();

}  // namespace skypesim
