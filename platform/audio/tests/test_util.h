// Helpers shared by the audio tests: WAVE images built byte by byte, tones, and a
// single-frequency power measure.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::audio::test {

constexpr double kPi = 3.14159265358979323846;

// Points the prefix at a fresh temporary folder, once per test binary.
inline void UseTempPrefix() {
  static const bool done = [] {
    char tmpl[] = "/tmp/rv-audio-test-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    if (dir) ::setenv("RINGVALE_PREFIX", dir, 1);
    return true;
  }();
  (void)done;
}

inline void Put16(std::vector<BYTE>& v, unsigned x) {
  v.push_back(static_cast<BYTE>(x));
  v.push_back(static_cast<BYTE>(x >> 8));
}
inline void Put32(std::vector<BYTE>& v, std::uint32_t x) {
  Put16(v, x & 0xFFFF);
  Put16(v, x >> 16);
}
inline void PutChunk(std::vector<BYTE>& v, const char* id, const std::vector<BYTE>& body) {
  v.insert(v.end(), id, id + 4);
  Put32(v, static_cast<std::uint32_t>(body.size()));
  v.insert(v.end(), body.begin(), body.end());
  if (body.size() & 1) v.push_back(0);
}

struct WaveLayout {
  unsigned channels = 1;
  std::uint32_t rate = 8000;
  unsigned bits = 8;
  unsigned fmtSize = 16;     // 16, 18 or 40 (extensible)
  bool factAndList = false;  // "fact" before and an odd-sized "LIST" after the format
};

// A complete RIFF WAVE image holding `samples` (already in the format's byte layout).
inline std::vector<BYTE> MakeWave(const WaveLayout& s, const std::vector<BYTE>& samples) {
  std::vector<BYTE> fmt;
  const unsigned align = s.channels * s.bits / 8;
  Put16(fmt, s.fmtSize == 40 ? 0xFFFE : 1);
  Put16(fmt, s.channels);
  Put32(fmt, s.rate);
  Put32(fmt, s.rate * align);
  Put16(fmt, align);
  Put16(fmt, s.bits);
  if (s.fmtSize >= 18) Put16(fmt, s.fmtSize - 18);
  if (s.fmtSize == 40) {
    Put16(fmt, s.bits);
    Put32(fmt, 0);
    Put16(fmt, 1);  // sub-format GUID: PCM
    fmt.resize(40, 0);
  }
  std::vector<BYTE> body{'W', 'A', 'V', 'E'};
  if (s.factAndList) {
    std::vector<BYTE> fact;
    Put32(fact, static_cast<std::uint32_t>(samples.size() / align));
    PutChunk(body, "fact", fact);
  }
  PutChunk(body, "fmt ", fmt);
  if (s.factAndList) PutChunk(body, "LIST", {'I', 'N', 'F', 'O', 'I', 'S', 'F', 'T', 1, 0, 0, 0, 'x'});
  PutChunk(body, "data", samples);
  std::vector<BYTE> image{'R', 'I', 'F', 'F'};
  Put32(image, static_cast<std::uint32_t>(body.size()));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

// Sum of sines at `freqs`, each of amplitude `amp` (full scale 1.0), `frames` long.
inline std::vector<double> Tone(std::vector<double> freqs, double amp, std::uint32_t rate, std::size_t frames) {
  std::vector<double> out(frames);
  for (std::size_t i = 0; i < frames; ++i)
    for (double f : freqs) out[i] += amp * std::sin(2 * kPi * f * i / rate);
  return out;
}

// Encodes a signal as sample bytes: 8-bit unsigned or 16-bit signed, every channel equal.
inline std::vector<BYTE> Encode(const std::vector<double>& x, unsigned bits, unsigned channels) {
  std::vector<BYTE> out;
  for (double v : x) {
    for (unsigned c = 0; c < channels; ++c) {
      if (bits == 8) {
        out.push_back(static_cast<BYTE>(std::lround(128 + 127 * v)));
      } else {
        Put16(out, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(32767 * v))));
      }
    }
  }
  return out;
}

// Normalised power of `freq` in `x` (Goertzel); about amp^2/4 for a sine of amplitude amp.
template <class T>
double Power(const std::vector<T>& x, double freq, std::uint32_t rate, double scale, double offset = 0) {
  const double w = 2 * kPi * freq / rate;
  const double c = 2 * std::cos(w);
  double s1 = 0, s2 = 0;
  for (T v : x) {
    const double s0 = (static_cast<double>(v) - offset) / scale + c * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double n = static_cast<double>(x.size());
  return (s1 * s1 + s2 * s2 - c * s1 * s2) / (n * n);
}

}  // namespace rv::audio::test
