// Naming what the handset hears, on generated line audio: the computer's tones with their
// cadences, key tones, and sounds that are none of them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "companions/phone-sim/ear.h"
#include "companions/phone-sim/keypad.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
using Samples = std::vector<std::int16_t>;

// Appends `ms` of the two tones, each of peak `amp`.
void Pair(Samples& out, double f1, double f2, int ms, double amp = 10000) {
  // At 8000 Hz there are 8 samples per millisecond, so 125 ms gives 1000 samples.
  const std::size_t n = static_cast<std::size_t>(ms) * 8;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / 8000;
    // Each sine peaks at `amp`, so the sum can reach twice it: 20000 with the default, still
    // inside the 16-bit range.
    out.push_back(static_cast<std::int16_t>(amp * (std::sin(2 * kPi * f1 * t) + std::sin(2 * kPi * f2 * t))));
  }
}
void Quiet(Samples& out, int ms) { out.insert(out.end(), static_cast<std::size_t>(ms) * 8, 0); }
void Noise(Samples& out, int ms, double amp) {
  // The generator restarts from the same seed on every call, so each Noise run appends the same
  // sequence.
  std::uint32_t s = 12345;
  for (int i = 0; i < ms * 8; ++i) {
    s = s * 1664525u + 1013904223u;
    // The top 24 bits of `s` (0 to 16777215) divided by 2^23 give 0 to 2; minus 1 gives -1 to 1,
    // scaled to peak `amp`.
    out.push_back(static_cast<std::int16_t>(amp * ((static_cast<double>(s >> 8) / 8388608.0) - 1.0)));
  }
}

struct Change {
  std::uint64_t ms;
  std::string name;
};

// The ear gets the audio in slices of `piece` samples, so slice edges fall at odd places against
// its decisions; 1000 samples at 333 arrive as 333, 333, 333, 1.
std::vector<Change> Hear(const Samples& audio, std::size_t piece = 333) {
  std::vector<Change> out;
  phone::Ear ear([&](std::uint64_t ms, const std::string& name) { out.push_back({ms, name}); });
  for (std::size_t at = 0; at < audio.size(); at += piece)
    ear.Feed(audio.data() + at, std::min(piece, audio.size() - at));
  return out;
}

// An empty result means the ear reported nothing, as the faint hiss case expects.
std::string Names(const std::vector<Change>& changes) {
  std::string s;
  for (const Change& c : changes) s += (s.empty() ? "" : " ") + c.name;
  return s;
}

struct Case {
  const char* what;
  Samples (*make)();
  const char* expected;
};

const Case kCases[] = {
    {"dial tone, then stopped", [] { Samples s; Quiet(s, 300); Pair(s, 351, 439, 1049); Quiet(s, 500); return s; },
     "dial silence"},
    {"busy tone keeps its cadence as one tone", [] {
       Samples s;
       // Each busy cycle is 150 ms quiet, 515 ms tone and 303 ms quiet.
       for (int i = 0; i < 3; ++i) { Quiet(s, 150); Pair(s, 473, 612, 515); Quiet(s, 303); }
       Quiet(s, 1000);
       return s; },
     "busy silence"},
    {"error beep repeating every 240 ms", [] {
       Samples s;
       // 125 ms on and 115 ms off give the 240 ms repeat.
       for (int i = 0; i < 5; ++i) { Pair(s, 995, 1285, 125); Quiet(s, 115); }
       Quiet(s, 600);
       return s; },
     "error silence"},
    {"busy tone right after the dial tone", [] { Samples s; Pair(s, 351, 439, 600); Pair(s, 473, 612, 515); Quiet(s, 1000); return s; },
     "dial busy silence"},
    {"key tones from the keypad, 100 ms on, 150 ms off", [] {
       Samples s;
       phone::AppendKeys(s, "159#D*0", phone::KeyStyle{});
       return s; },
     "dtmf:1 silence dtmf:5 silence dtmf:9 silence dtmf:# silence dtmf:D silence dtmf:* silence dtmf:0 silence"},
    {"a key with twist and noise", [] {
       Samples s;
       phone::AppendKeys(s, "8", phone::KeyStyle{100, 150, 20, 4, 5});
       return s; },
     "dtmf:8 silence"},
    {"a single tone and noise are other sounds", [] {
       // Equal frequencies make a single 1000 Hz tone of peak 20000.
       Samples s; Pair(s, 1000, 1000, 300); Quiet(s, 200); Noise(s, 300, 8000); Quiet(s, 200); return s; },
     "other silence other silence"},
    {"faint hiss stays silence", [] { Samples s; Noise(s, 1000, 300); return s; }, ""},
};

TEST(Ear, NamesWhatIsHeard) {
  for (const Case& c : kCases) EXPECT_EQ(Names(Hear(c.make())), c.expected) << c.what;
}

// Changes carry the time they happened, within one decision step or two.
TEST(Ear, ChangesAreTimed) {
  Samples s;
  Quiet(s, 500);
  Pair(s, 351, 439, 1000);
  Quiet(s, 700);
  Pair(s, 473, 612, 515);  // busy: its end is known only once the gap is longer than a cadence
  Quiet(s, 1500);
  // 160 samples are 20 ms per slice.
  const auto changes = Hear(s, 160);
  ASSERT_EQ(Names(changes), "dial silence busy silence");
  // The expected times add up the parts: dial at 500, silence at 1500, busy at 2200 (after 700 ms
  // quiet), silence at 2715.
  EXPECT_NEAR(static_cast<double>(changes[0].ms), 500, 40);
  EXPECT_NEAR(static_cast<double>(changes[1].ms), 1500, 40);
  EXPECT_NEAR(static_cast<double>(changes[2].ms), 2200, 40);
  EXPECT_NEAR(static_cast<double>(changes[3].ms), 2715, 40);
}

}  // namespace
