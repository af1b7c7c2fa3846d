// The RIFF WAVE parser on good and broken images, and the conversions to device formats.
#include <gtest/gtest.h>

#include <functional>

#include "platform/audio/tests/test_util.h"
#include "platform/audio/wave_file.h"

namespace {

using namespace rv::audio;
using namespace rv::audio::test;

TEST(WaveParser, AcceptsTheLayoutsProgramsShip) {
  struct Case {
    const char* what;
    WaveLayout layout;
  };
  const Case cases[] = {
      {"8-bit mono, 16-byte format", {1, 8000, 8, 16, false}},
      {"8-bit mono with fact and LIST", {1, 8000, 8, 16, true}},
      {"16-bit mono, 18-byte format, fact and LIST", {1, 16000, 16, 18, true}},
      {"16-bit stereo 48 kHz", {2, 48000, 16, 16, false}},
      {"8-bit stereo 22.05 kHz", {2, 22050, 8, 16, false}},
      {"extensible PCM", {1, 44100, 16, 40, false}},
  };
  for (const Case& c : cases) {
    const std::vector<BYTE> samples(c.layout.channels * c.layout.bits / 8 * 101, 0x40);
    const auto image = MakeWave(c.layout, samples);
    WaveImage w;
    ASSERT_TRUE(ParseWave(image.data(), image.size(), w)) << c.what;
    EXPECT_EQ(w.channels, c.layout.channels) << c.what;
    EXPECT_EQ(w.rate, c.layout.rate) << c.what;
    EXPECT_EQ(w.bits, c.layout.bits) << c.what;
    EXPECT_EQ(w.frames, 101u) << c.what;
    EXPECT_EQ(w.data + samples.size(), image.data() + image.size() - (samples.size() & 1 ? 1 : 0))
        << c.what << ": data is the last chunk";
    EXPECT_EQ(DeclaredWaveSize(image.data()), image.size()) << c.what;
  }
}

// Each broken image is refused. The bytes are copied into a buffer of exactly the image's
// size, so AddressSanitizer catches any read past its end.
TEST(WaveParser, RefusesBrokenImagesWithoutReadingPastThem) {
  const auto good = MakeWave({1, 8000, 8, 16, true}, std::vector<BYTE>(64, 128));
  // Offsets in `good`: 12 "fact"(12 bytes), 24 "fmt "(8+16), 48 "LIST"(8+13+1), 70 "data".
  auto set32 = [](std::vector<BYTE>& v, std::size_t at, std::uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = static_cast<BYTE>(x >> (8 * i));
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<BYTE>&)> damage;
  };
  const Case cases[] = {
      {"empty", [](auto& v) { v.clear(); }},
      {"header only", [](auto& v) { v.resize(11); }},
      {"not RIFF", [](auto& v) { v[0] = 'X'; }},
      {"not WAVE", [](auto& v) { v[8] = 'X'; }},
      {"truncated inside data", [](auto& v) { v.resize(v.size() - 10); }},
      {"truncated inside a chunk header", [](auto& v) { v.resize(74); }},
      {"RIFF size past the end", [&](auto& v) { set32(v, 4, static_cast<std::uint32_t>(v.size())); }},
      {"RIFF size 0xFFFFFFFF", [&](auto& v) { set32(v, 4, 0xFFFFFFFF); }},
      {"data size past the end", [&](auto& v) { set32(v, 74, 65); }},
      {"data size 0xFFFFFFFF", [&](auto& v) { set32(v, 74, 0xFFFFFFFF); }},
      {"LIST size past the end", [&](auto& v) { set32(v, 52, 0x7FFFFFF0); }},
      {"fmt shorter than 16", [&](auto& v) { set32(v, 28, 14); }},
      {"no fmt", [](auto& v) { v[24] = 'x'; }},
      {"no data", [](auto& v) { v[70] = 'x'; }},
      {"not PCM", [](auto& v) { v[32] = 3; }},
      {"three channels", [](auto& v) { v[34] = 3; }},
      {"no channels", [](auto& v) { v[34] = 0; }},
      {"12-bit", [](auto& v) { v[46] = 12; }},
      {"block align wrong", [](auto& v) { v[44] = 2; }},
      {"rate 0", [&](auto& v) { set32(v, 36, 0); }},
      {"second fmt", [](auto& v) { v[48] = 'f'; v[49] = 'm'; v[50] = 't'; v[51] = ' '; }},
  };
  for (const Case& c : cases) {
    std::vector<BYTE> v = good;
    c.damage(v);
    const std::unique_ptr<BYTE[]> exact(new BYTE[v.size() ? v.size() : 1]);
    std::copy(v.begin(), v.end(), exact.get());
    WaveImage w;
    EXPECT_FALSE(ParseWave(exact.get(), v.size(), w)) << c.what;
  }
  WaveImage w;
  EXPECT_FALSE(ParseWave(nullptr, 100, w));
}

TEST(WaveParser, OddChunksArePaddedAndUnknownChunksSkipped) {
  // A "junk" chunk of 3 bytes (padded to 4) before the format, and a trailing pad byte after
  // an odd-sized data chunk that is the last one.
  std::vector<BYTE> body{'W', 'A', 'V', 'E'};
  PutChunk(body, "junk", {1, 2, 3});
  std::vector<BYTE> fmt;
  Put16(fmt, 1); Put16(fmt, 1); Put32(fmt, 8000); Put32(fmt, 8000); Put16(fmt, 1); Put16(fmt, 8);
  PutChunk(body, "fmt ", fmt);
  PutChunk(body, "data", {10, 20, 30});
  std::vector<BYTE> image{'R', 'I', 'F', 'F'};
  Put32(image, static_cast<std::uint32_t>(body.size() - 1));  // the last pad byte not counted
  image.insert(image.end(), body.begin(), body.end());
  WaveImage w;
  ASSERT_TRUE(ParseWave(image.data(), image.size() - 1, w));
  EXPECT_EQ(w.frames, 3u);
  EXPECT_EQ(w.data[2], 30);
}

TEST(WaveConversion, ChannelsAreAveragedAndEightBitRoundTrips) {
  // Stereo 8-bit with left and right different: the mono sample is their mean.
  const auto image = MakeWave({2, 8000, 8, 16, false}, {128 + 40, 128 - 20, 0, 255, 128, 128});
  WaveImage w;
  ASSERT_TRUE(ParseWave(image.data(), image.size(), w));
  EXPECT_EQ(ToCaptureFormat(w), (std::vector<BYTE>{128 + 10, 128, 128}));
  const Pcm pcm = ToMono16(w, 8000);
  EXPECT_EQ(pcm.samples, (std::vector<std::int16_t>{10 * 256, -128, 0}));
}

// A two-tone pair at 48 kHz stereo and at 22.05 kHz comes out at 8 kHz with both tones at their
// level and no tone where there was none; a tone above 4 kHz does not fold back into the band.
TEST(WaveConversion, ResamplingKeepsTonesAndRejectsAliases) {
  struct Case {
    std::uint32_t rate;
    unsigned channels;
    unsigned bits;
  };
  for (Case c : {Case{48000, 2, 16}, Case{22050, 1, 16}, Case{16000, 1, 8}}) {
    const auto x = Tone({852, 1209}, 0.3, c.rate, c.rate / 2);
    const auto image = MakeWave({c.channels, c.rate, c.bits, 16, false}, Encode(x, c.bits, c.channels));
    WaveImage w;
    ASSERT_TRUE(ParseWave(image.data(), image.size(), w));
    const auto out = ToCaptureFormat(w);
    EXPECT_NEAR(out.size(), 4000u, 1) << c.rate;
    const double expected = 0.3 * 0.3 / 4;  // power of a sine of amplitude 0.3
    EXPECT_NEAR(Power(out, 852, 8000, 128, 128), expected, expected * 0.1) << c.rate;
    EXPECT_NEAR(Power(out, 1209, 8000, 128, 128), expected, expected * 0.1) << c.rate;
    EXPECT_LT(Power(out, 1477, 8000, 128, 128), expected / 100) << c.rate;
  }
  // 6 kHz at 48 kHz would alias to 2 kHz with plain decimation.
  const auto x = Tone({6000}, 0.5, 48000, 24000);
  std::vector<std::int16_t> in(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) in[i] = static_cast<std::int16_t>(x[i] * 32767);
  const auto out = Resample(in, 48000, 8000);
  EXPECT_LT(Power(out, 2000, 8000, 32768), 0.25 * 0.25 / 4 / 1000);
}

}  // namespace
