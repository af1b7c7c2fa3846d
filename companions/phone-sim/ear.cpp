#include "companions/phone-sim/ear.h"

#include <cmath>

namespace phone {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kRate = 8000;
// Below this RMS (16-bit units, about -40 dB of full scale) the line counts as silent.
constexpr double kSilenceRms = 330;
// A pair is heard when its two tones hold at least this share of the power, each at least
// kMinEach of it. A tone filling only part of the window holds about that part of it, so a
// window across the start or end of a tone still counts as the tone rather than as other sound.
constexpr double kMinPair = 0.3;
constexpr double kMinEach = 0.08;

struct Pair {
  const char* name;
  double a;
  double b;
  int holdMs;  // silence shorter than this inside the tone is part of its cadence
};

// The computer's tones, then the keypad, rows 697 770 852 941 x columns 1209 1336 1477 1633.
constexpr Pair kPairs[] = {
    {"dial", 351, 439, 0},        {"busy", 473, 612, 700},       {"error", 995, 1285, 300},
    {"dtmf:1", 697, 1209, 0},     {"dtmf:2", 697, 1336, 0},      {"dtmf:3", 697, 1477, 0},
    {"dtmf:A", 697, 1633, 0},     {"dtmf:4", 770, 1209, 0},      {"dtmf:5", 770, 1336, 0},
    {"dtmf:6", 770, 1477, 0},     {"dtmf:B", 770, 1633, 0},      {"dtmf:7", 852, 1209, 0},
    {"dtmf:8", 852, 1336, 0},     {"dtmf:9", 852, 1477, 0},      {"dtmf:C", 852, 1633, 0},
    {"dtmf:*", 941, 1209, 0},     {"dtmf:0", 941, 1336, 0},      {"dtmf:#", 941, 1477, 0},
    {"dtmf:D", 941, 1633, 0},
};

// Power at `f`, scaled so that a sine of amplitude A gives A*A/4.
double Goertzel(const std::int16_t* x, std::size_t n, double f) {
  const double c = 2 * std::cos(2 * kPi * f / kRate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const double s0 = x[i] + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double dn = static_cast<double>(n);
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (dn * dn);
}

int HoldMs(const std::string& name) {
  for (const Pair& p : kPairs)
    if (name == p.name) return p.holdMs;
  return 0;
}

}  // namespace

Ear::Ear(std::function<void(std::uint64_t, const std::string&)> onChange)
    : onChange_(std::move(onChange)), window_(kWindow, 0) {}

std::string Ear::Judge(const std::int16_t* x, std::size_t n) {
  if (n == 0) return "silence";
  double energy = 0;
  for (std::size_t i = 0; i < n; ++i) energy += static_cast<double>(x[i]) * x[i];
  const double mean = energy / static_cast<double>(n);
  if (std::sqrt(mean) < kSilenceRms) return "silence";
  // A sine of amplitude A has mean power A*A/2 and Goertzel power A*A/4: its share is 2P/mean.
  const char* best = nullptr;
  double bestScore = 0;
  for (const Pair& p : kPairs) {
    const double fa = 2 * Goertzel(x, n, p.a) / mean;
    const double fb = 2 * Goertzel(x, n, p.b) / mean;
    if (fa + fb < kMinPair || fa < kMinEach || fb < kMinEach) continue;
    if (fa + fb > bestScore) {
      bestScore = fa + fb;
      best = p.name;
    }
  }
  return best ? best : "other";
}

void Ear::Feed(const std::int16_t* samples, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    window_.erase(window_.begin());
    window_.push_back(samples[i]);
    ++samples_;
    if (++fill_ == kStep) {
      fill_ = 0;
      Step();
    }
  }
}

void Ear::Step() {
  const std::uint64_t nowMs = samples_ / 8;
  const std::string name = Judge(window_.data(), window_.size());
  if (name == current_) {
    candidate_.clear();
    agree_ = 0;
    inGap_ = false;
    return;
  }
  // The silent part of a cadenced tone: keep hearing the tone while the gap is short.
  const int hold = HoldMs(current_);
  if (name == "silence" && hold > 0) {
    if (!inGap_) {
      inGap_ = true;
      gapStartMs_ = nowMs - kStep / 8;
    }
    candidate_.clear();  // steps on either side of a gap do not agree with each other
    agree_ = 0;
    if (nowMs - gapStartMs_ <= static_cast<std::uint64_t>(hold)) return;
    current_ = name;
    inGap_ = false;
    candidate_.clear();
    agree_ = 0;
    onChange_(gapStartMs_, current_);
    return;
  }
  if (name != candidate_) {
    candidate_ = name;
    agree_ = 1;
    return;
  }
  if (++agree_ < 2) return;
  const std::uint64_t startMs = inGap_ ? gapStartMs_ : nowMs - 2 * kStep / 8;
  current_ = name;
  candidate_.clear();
  agree_ = 0;
  inGap_ = false;
  onChange_(startMs, current_);
}

}  // namespace phone
