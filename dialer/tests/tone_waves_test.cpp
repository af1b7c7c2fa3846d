// Measures each generated tone resource against what the handset must hear: format, length,
// the frequencies present (and nothing else of weight), silences, and peak level.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "dialer/ui/tone_waves.h"
#include "platform/audio/wave_file.h"
#include "platform/window/resources.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

struct Decoded {
  std::vector<std::string> chunks;  // ids in file order
  DWORD formatSize = 0;
  WORD formatTag = 0, channels = 0, bits = 0, blockAlign = 0;
  DWORD rate = 0, byteRate = 0;
  std::vector<std::vector<double>> channel;  // samples relative to the zero level
};

DWORD Le(const BYTE* p, int n) {
  DWORD v = 0;
  for (int i = n - 1; i >= 0; --i) v = v << 8 | p[i];
  return v;
}

// A walk of our own over the chunks, independent of the runtime's parser.
Decoded Decode(const BYTE* image, DWORD size) {
  Decoded d;
  EXPECT_GE(size, 12u);
  EXPECT_EQ(0, std::memcmp(image, "RIFF", 4));
  EXPECT_EQ(0, std::memcmp(image + 8, "WAVE", 4));
  EXPECT_EQ(size, Le(image + 4, 4) + 8);
  for (DWORD pos = 12; pos + 8 <= size;) {
    std::string id(reinterpret_cast<const char*>(image + pos), 4);
    DWORD len = Le(image + pos + 4, 4);
    const BYTE* body = image + pos + 8;
    EXPECT_LE(pos + 8 + len, size) << id;
    d.chunks.push_back(id);
    if (id == "fmt ") {
      d.formatSize = len;
      d.formatTag = static_cast<WORD>(Le(body, 2));
      d.channels = static_cast<WORD>(Le(body + 2, 2));
      d.rate = Le(body + 4, 4);
      d.byteRate = Le(body + 8, 4);
      d.blockAlign = static_cast<WORD>(Le(body + 12, 2));
      d.bits = static_cast<WORD>(Le(body + 14, 2));
    } else if (id == "data") {
      d.channel.assign(d.channels, {});
      const int bytes = d.bits / 8;
      for (DWORD i = 0; i + d.blockAlign <= len; i += d.blockAlign)
        for (WORD c = 0; c < d.channels; ++c) {
          const BYTE* s = body + i + c * bytes;
          d.channel[c].push_back(bytes == 1 ? s[0] - 128.0
                                            : static_cast<std::int16_t>(Le(s, 2)) * 1.0);
        }
    }
    pos += 8 + len + (len & 1);
  }
  return d;
}

// Amplitude of the component at `f` Hz in x[from, to).
double Goertzel(const std::vector<double>& x, std::size_t from, std::size_t to, double f, double rate) {
  const double coeff = 2 * std::cos(2 * kPi * f / rate);
  double s1 = 0, s2 = 0;
  for (std::size_t i = from; i < to; ++i) {
    double s0 = x[i] + coeff * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  double power = s1 * s1 + s2 * s2 - coeff * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(to - from);
}

struct Peak {
  double frequency, amplitude;
};
// The strongest frequency within `span` Hz of `f`.
Peak Strongest(const std::vector<double>& x, std::size_t from, std::size_t to, double f,
               double rate, double span) {
  Peak best{f, 0};
  for (double g = f - span; g <= f + span; g += 0.25) {
    double a = Goertzel(x, from, to, g, rate);
    if (a > best.amplitude) best = {g, a};
  }
  return best;
}

struct Segment {
  double from, to;          // seconds
  double f1, f2;            // 0: silence
  double tolerance = 1.5;   // Hz
  double margin = 0.005;    // s left out at each edge (the rise and fall of a burst)
};

struct Expected {
  WORD id;
  DWORD rate;
  WORD bits, channels;
  double seconds;
  DWORD formatSize;
  bool factAndList;
  double peak;  // 0: level not prescribed
  std::vector<Segment> segments;
};

const std::vector<Expected>& Table() {
  static const std::vector<Expected> table = {
      {137, 8000, 8, 1, 1.049, 16, false, 81, {{0, 1.049, 351, 439}}},
      {138, 8000, 8, 1, 0.240, 16, true, 0, {{0, 0.125, 995, 1285, 6, 0.032}, {0.125, 0.240, 0, 0}}},
      {141, 22050, 16, 1, 0.201, 16, false, 27400, {{0, 0.201, 941, 1633}}},
      {155, 48000, 16, 2, 0.499, 16, false, 22300,
       {{0, 0.2, 852, 1209}, {0.2, 0.3, 0, 0}, {0.3, 0.499, 697, 1633}}},
      {179, 16000, 16, 1, 0.968, 18, true, 0,
       {{0, 0.15, 0, 0}, {0.15, 0.665, 473, 612}, {0.665, 0.968, 0, 0}}},
  };
  return table;
}

std::vector<BYTE> LoadWave(WORD id) {
  HRSRC found = FindResource(nullptr, MAKEINTRESOURCE(id), "WAVE");
  if (!found) return {};
  auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found)));
  return std::vector<BYTE>(bytes, bytes + SizeofResource(nullptr, found));
}

TEST(ToneWaves, ResourcesMatchTheirDescription) {
  for (const Expected& e : Table()) {
    SCOPED_TRACE("WAVE " + std::to_string(e.id));
    std::vector<BYTE> image = LoadWave(e.id);
    ASSERT_FALSE(image.empty());
    Decoded d = Decode(image.data(), static_cast<DWORD>(image.size()));

    // Format.
    EXPECT_EQ(1, d.formatTag);
    EXPECT_EQ(e.rate, d.rate);
    EXPECT_EQ(e.bits, d.bits);
    EXPECT_EQ(e.channels, d.channels);
    EXPECT_EQ(e.channels * e.bits / 8, d.blockAlign);
    EXPECT_EQ(e.rate * d.blockAlign, d.byteRate);
    EXPECT_EQ(e.formatSize, d.formatSize);
    auto has = [&](const char* id) {
      return std::find(d.chunks.begin(), d.chunks.end(), id) != d.chunks.end();
    };
    EXPECT_EQ(e.factAndList, has("fact"));
    EXPECT_EQ(e.factAndList, has("LIST"));
    rv::audio::WaveImage parsed;
    EXPECT_TRUE(rv::audio::ParseWave(image.data(), image.size(), parsed));

    // Length.
    ASSERT_EQ(e.channels, d.channel.size());
    const std::vector<double>& x = d.channel[0];
    EXPECT_NEAR(e.seconds, static_cast<double>(x.size()) / e.rate, 0.0005);
    for (std::size_t c = 1; c < d.channel.size(); ++c) EXPECT_EQ(x, d.channel[c]);

    // Level: the prescribed peak, and never clipped.
    double peak = 0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    double fullScale = e.bits == 8 ? 127 : 32767;
    EXPECT_LT(peak, fullScale);
    if (e.peak > 0) {
      EXPECT_NEAR(e.peak, peak, e.peak * 0.03);
    }

    // Content of each part, measured inside its edges.
    for (const Segment& s : e.segments) {
      SCOPED_TRACE("part from " + std::to_string(s.from) + " s");
      std::size_t from = static_cast<std::size_t>((s.from + s.margin) * e.rate);
      std::size_t to = static_cast<std::size_t>((s.to - s.margin) * e.rate);
      ASSERT_LT(from, to);
      ASSERT_LE(to, x.size());
      if (s.f1 == 0) {
        for (std::size_t i = from; i < to; ++i) ASSERT_LE(std::fabs(x[i]), 1.0) << "at " << i;
        continue;
      }
      Peak low = Strongest(x, from, to, s.f1, e.rate, s.tolerance + 3);
      Peak high = Strongest(x, from, to, s.f2, e.rate, s.tolerance + 3);
      EXPECT_NEAR(s.f1, low.frequency, s.tolerance);
      EXPECT_NEAR(s.f2, high.frequency, s.tolerance);
      EXPECT_NEAR(1.0, low.amplitude / high.amplitude, 0.1);  // equal levels
      // The two tones carry (nearly) all of the power: nothing else of weight is present.
      double power = 0;
      for (std::size_t i = from; i < to; ++i) power += x[i] * x[i];
      power /= static_cast<double>(to - from);
      double tones = (low.amplitude * low.amplitude + high.amplitude * high.amplitude) / 2;
      EXPECT_GT(tones / power, 0.95);
      EXPECT_GT(low.amplitude, fullScale / 8);
    }
  }
}

// The dial tone loops with no gap and no click: its end runs into its start as smoothly as
// any two neighbouring samples inside it.
TEST(ToneWaves, DialToneLoopsSeamlessly) {
  std::vector<BYTE> image = LoadWave(137);
  ASSERT_FALSE(image.empty());
  Decoded d = Decode(image.data(), static_cast<DWORD>(image.size()));
  const std::vector<double>& x = d.channel.at(0);
  double largestStep = 0;
  for (std::size_t i = 1; i < x.size(); ++i) largestStep = std::max(largestStep, std::fabs(x[i] - x[i - 1]));
  EXPECT_LE(std::fabs(x.front() - x.back()), largestStep);
}

// The resources are exactly what the generator makes.
TEST(ToneWaves, ResourcesComeFromTheGenerator) {
  EXPECT_EQ(MakeDialToneWave(), LoadWave(137));
  EXPECT_EQ(MakeErrorBeepWave(), LoadWave(138));
  EXPECT_EQ(MakeIncomingSignalWave(), LoadWave(141));
  EXPECT_EQ(MakeLinkTestSignalWave(), LoadWave(155));
  EXPECT_EQ(MakeBusyToneWave(), LoadWave(179));
}

}  // namespace
