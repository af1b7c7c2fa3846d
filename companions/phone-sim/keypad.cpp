/*
 * Generates 16-bit audio for phone scripts: keypad tone pairs, silence, a low sine, and noise
 * bursts, all appended to one growing sample vector. Noise comes from a seeded generator, so the
 * same seed and inputs always yield the same samples. WaveImage8 then packs a finished buffer into
 * an 8-bit mono PCM WAV image at kRate.
 */
#include "companions/phone-sim/keypad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace phone {
namespace {

constexpr double kPi = 3.14159265358979323846;
// One 8-bit sample step in 16-bit units.
constexpr double kStep = 256.0;

struct KeyEntry {
  char key;
  double row;
  double column;
};
constexpr KeyEntry kKeys[] = {
    {'1', 697, 1209}, {'2', 697, 1336}, {'3', 697, 1477}, {'A', 697, 1633},
    {'4', 770, 1209}, {'5', 770, 1336}, {'6', 770, 1477}, {'B', 770, 1633},
    {'7', 852, 1209}, {'8', 852, 1336}, {'9', 852, 1477}, {'C', 852, 1633},
    {'*', 941, 1209}, {'0', 941, 1336}, {'#', 941, 1477}, {'D', 941, 1633},
};

// Clamps to the int16 range before the cast, so sums of two tones plus noise saturate instead of
// wrapping.
std::int16_t Clip(double v) { return static_cast<std::int16_t>(std::clamp(v, -32768.0, 32767.0)); }

// A small deterministic generator, so that the same script always makes the same audio.
struct Noise {
  std::uint32_t state;
  double Next() {
    // A linear congruential step; uint32 arithmetic wraps modulo 2^32.
    state = state * 1664525u + 1013904223u;
    // The top 24 bits divided by 2^23 give 0 to just under 2. For example, 8388608 maps to 0.0
    // after the minus one.
    return (static_cast<double>(state >> 8) / 8388608.0) - 1.0;  // -1 .. 1
  }
};

}  // namespace

bool KeyFrequencies(char key, double& row, double& column) {
  // Lowercase letters match too: 'a' finds the 'A' entry.
  char k = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
  for (const KeyEntry& e : kKeys) {
    if (e.key == k) {
      row = e.row;
      column = e.column;
      return true;
    }
  }
  return false;
}

void AppendSilence(std::vector<std::int16_t>& out, int ms) {
  // Negative durations clamp to zero samples.
  out.insert(out.end(), static_cast<std::size_t>(std::max(ms, 0)) * kRate / 1000, 0);
}

void AppendKeys(std::vector<std::int16_t>& out, const std::string& keys, const KeyStyle& style,
                std::uint32_t seed) {
  Noise noise{seed};
  const double rowAmp = style.level * kStep;
  // Twist sets the column tone relative to the row tone. For example, twistDb 6 makes colAmp about
  // 1.995 times rowAmp.
  const double colAmp = rowAmp * std::pow(10.0, style.twistDb / 20.0);
  const std::size_t toneSamples = static_cast<std::size_t>(style.toneMs) * kRate / 1000;
  for (char key : keys) {
    double row = 0, column = 0;
    if (!KeyFrequencies(key, row, column)) {
      // An unknown key still takes a full tone and pause of silence, so later keys keep their
      // timing.
      AppendSilence(out, style.toneMs + style.pauseMs);
      continue;
    }
    for (std::size_t i = 0; i < toneSamples; ++i) {
      double t = static_cast<double>(i) / kRate;
      double v = rowAmp * std::sin(2 * kPi * row * t) + colAmp * std::sin(2 * kPi * column * t);
      // One generator runs across all keys, so each key gets different noise.
      if (style.noise > 0) v += style.noise * kStep * noise.Next();
      out.push_back(Clip(v));
    }
    AppendSilence(out, style.pauseMs);
  }
}

void AppendOffHook(std::vector<std::int16_t>& out, int ms) {
  const std::size_t n = static_cast<std::size_t>(ms) * kRate / 1000;
  for (std::size_t i = 0; i < n; ++i)
    out.push_back(Clip(60.0 * kStep * std::sin(2 * kPi * 31.25 * static_cast<double>(i) / kRate)));
}

void AppendPowerBurst(std::vector<std::int16_t>& out, int ms, std::uint32_t seed) {
  Noise noise{seed};
  const std::size_t n = static_cast<std::size_t>(ms) * kRate / 1000;
  // Uniform noise of up to 100 steps (25600), inside the int16 range.
  for (std::size_t i = 0; i < n; ++i) out.push_back(Clip(100.0 * kStep * noise.Next()));
}

std::vector<std::uint8_t> WaveImage8(const std::vector<std::int16_t>& samples) {
  auto put32 = [](std::vector<std::uint8_t>& v, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
  };
  auto put16 = [](std::vector<std::uint8_t>& v, std::uint16_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
  };
  std::vector<std::uint8_t> w;
  const std::uint32_t dataSize = static_cast<std::uint32_t>(samples.size());
  w.insert(w.end(), {'R', 'I', 'F', 'F'});
  // The RIFF size is 36 header bytes plus data plus one pad byte when the data length is odd. The
  // data chunk size below leaves the pad out.
  put32(w, 36 + dataSize + (dataSize & 1));
  w.insert(w.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  put32(w, 16);
  put16(w, 1);        // PCM
  put16(w, 1);        // mono
  put32(w, kRate);
  put32(w, kRate);    // bytes per second
  put16(w, 1);        // block align
  put16(w, 8);        // bits
  w.insert(w.end(), {'d', 'a', 't', 'a'});
  put32(w, dataSize);
  // Keeps the high byte and offsets it to unsigned 8-bit. For example, -32768 becomes 0, 0 becomes
  // 128, and 32767 becomes 255.
  for (std::int16_t s : samples) w.push_back(static_cast<std::uint8_t>((s >> 8) + 128));
  if (dataSize & 1) w.push_back(0);
  return w;
}

}  // namespace phone
