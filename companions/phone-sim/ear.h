// What the handset hears, named: the computer's tones on the line, told apart by their
// frequency pairs with a Goertzel filter per frequency.
//
// Audio is cut into 20 ms steps, each judged on the last 40 ms (25 Hz resolution, enough to tell
// the 439 Hz of the dial tone from the 473 Hz of the busy tone). A step is one of: silence, a
// known tone pair, or other sound. What is heard changes only when two steps in a row agree,
// and the gaps of a cadenced tone (busy tone, error beep) do not count as a change while they
// are no longer than the tone's own gaps.
//
// Names, as printed: "silence", "dial", "busy", "error", "dtmf:K" (K one of 0-9 * # A-D),
// "other".
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace phone {

class Ear {
 public:
  static constexpr int kStep = 160;    // samples per decision (20 ms at 8000 Hz)
  static constexpr int kWindow = 320;  // samples each decision looks at

  // `onChange(ms, name)` is called for every change of what is heard; `ms` is the time of the
  // change in milliseconds of audio fed so far.
  explicit Ear(std::function<void(std::uint64_t ms, const std::string& name)> onChange);

  // Feeds 16-bit samples at 8000 Hz, any number at a time.
  void Feed(const std::int16_t* samples, std::size_t count);
  void Feed(const std::vector<std::int16_t>& samples) { Feed(samples.data(), samples.size()); }

  // What is heard now ("silence" before anything was fed).
  const std::string& Current() const { return current_; }

  // The name of one 40 ms window on its own (no cadence, no agreement of steps).
  static std::string Judge(const std::int16_t* window, std::size_t count);

 private:
  void Step();

  std::function<void(std::uint64_t, const std::string&)> onChange_;
  std::vector<std::int16_t> window_;  // the last kWindow samples
  std::size_t fill_ = 0;              // samples in the current step
  std::uint64_t samples_ = 0;         // fed so far
  std::string current_ = "silence";
  std::string candidate_;
  int agree_ = 0;
  std::uint64_t gapStartMs_ = 0;  // when the silence inside a cadenced tone began
  bool inGap_ = false;
};

}  // namespace phone
