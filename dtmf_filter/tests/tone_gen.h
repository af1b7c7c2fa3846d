// Test signals for the DTMF engine: key tones, bin-centred tones, noise and silence as 8000 Hz,
// 8-bit unsigned samples. The frequency table is the tests' own, so a wrong constant in the
// detector is not silently shared.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tonegen {

constexpr int kRate = 8000;
constexpr int kBlock = 512;
constexpr double kPi = 3.14159265358979323846;

// Telephone keypad: row frequency (low group) x column frequency (high group).
constexpr double kLowHz[4] = {697.0, 770.0, 852.0, 941.0};
constexpr double kHighHz[4] = {1209.0, 1336.0, 1477.0, 1633.0};
constexpr const char* kPad[4] = {"123A", "456B", "789C", "*0#D"};

struct Tone {
  double hz;
  double amplitude;  // in 8-bit steps
};

// Frequency of the centre of FFT bin k for 512-point blocks at 8000 Hz.
inline double BinHz(int k) { return k * static_cast<double>(kRate) / kBlock; }

// Sum of tones, rounded and clipped to 0..255 around 128. `start` is the sample index of the
// first sample, so consecutive calls continue the same waves.
inline std::vector<std::uint8_t> Tones(const std::vector<Tone>& tones, int count, long start = 0) {
  std::vector<std::uint8_t> out(count);
  for (int i = 0; i < count; ++i) {
    double v = 0;
    const double t = static_cast<double>(start + i) / kRate;
    for (const Tone& tone : tones) v += tone.amplitude * std::sin(2 * kPi * tone.hz * t);
    const long s = std::lround(128.0 + v);
    out[i] = static_cast<std::uint8_t>(s < 0 ? 0 : s > 255 ? 255 : s);
  }
  return out;
}

// The row and column tones of `key` (one of the sixteen keypad characters).
inline std::vector<Tone> KeyTones(char key, double amplitude = 20.0) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      if (kPad[r][c] == key) return {{kLowHz[r], amplitude}, {kHighHz[c], amplitude}};
  return {};
}

inline std::vector<std::uint8_t> Key(char key, int count = kBlock, double amplitude = 20.0,
                                     long start = 0) {
  return Tones(KeyTones(key, amplitude), count, start);
}

inline std::vector<std::uint8_t> Constant(std::uint8_t value, int count = kBlock) {
  return std::vector<std::uint8_t>(count, value);
}

inline std::vector<std::uint8_t> Silence(int count = kBlock) { return Constant(128, count); }

// Uniform noise over the whole 8-bit range: energy in every bin.
inline std::vector<std::uint8_t> Noise(int count = kBlock, unsigned seed = 1) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> dist(0, 255);
  std::vector<std::uint8_t> out(count);
  for (auto& s : out) s = static_cast<std::uint8_t>(dist(gen));
  return out;
}

// Hook-switch rumble: bin-centred tones on bins 1..4 (15.6 .. 62.5 Hz).
inline std::vector<std::uint8_t> LowRumble(int count = kBlock, double amplitude = 10.0) {
  return Tones({{BinHz(1), amplitude}, {BinHz(2), amplitude}, {BinHz(3), amplitude},
                {BinHz(4), amplitude}},
               count);
}

// Ordinary audio: a quiet bin-centred tone that is neither a key, nor broadband, nor low, nor
// silence.
inline std::vector<std::uint8_t> Hum(int count = kBlock) { return Tones({{BinHz(20), 3.0}}, count); }

// A key sequence as presses of `onMs` with `offMs` of silence after each.
inline std::vector<std::uint8_t> Presses(const std::string& keys, int onMs = 100, int offMs = 150,
                                         double amplitude = 20.0) {
  std::vector<std::uint8_t> out;
  for (char k : keys) {
    auto on = Key(k, onMs * kRate / 1000, amplitude, static_cast<long>(out.size()));
    out.insert(out.end(), on.begin(), on.end());
    out.insert(out.end(), offMs * kRate / 1000, 128);
  }
  return out;
}

}  // namespace tonegen
