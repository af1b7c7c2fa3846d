#include "dialer/ui/tone_waves.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Whole-sample lengths of the parts of each sound.
constexpr std::size_t kDialToneFrames = 8392;        // 1.049 s at 8000 Hz
constexpr std::size_t kErrorBeepFrames = 1920;       // 0.240 s at 8000 Hz
constexpr std::size_t kErrorBeepToneFrames = 1000;   // 0.125 s
constexpr std::size_t kIncomingFrames = 4432;        // 0.201 s at 22050 Hz
constexpr std::size_t kLinkTestKeyFrames = 9600;     // 0.2 s at 48000 Hz
constexpr std::size_t kLinkTestGapFrames = 4800;     // 0.1 s
constexpr std::size_t kLinkTestFrames = 23952;       // 0.499 s: the second key is 1 ms short
constexpr std::size_t kBusyFrames = 15488;           // 0.968 s at 16000 Hz
constexpr std::size_t kBusyLeadFrames = 2400;        // 0.15 s
constexpr std::size_t kBusyToneFrames = 8240;        // 0.515 s

// The dial tone loops without a break, so both of its tones complete whole cycles in the file:
// 368 and 461 cycles in 8392 samples are 350.8 Hz and 439.5 Hz.
constexpr double kDialToneLow = 368.0 * 8000.0 / kDialToneFrames;
constexpr double kDialToneHigh = 461.0 * 8000.0 / kDialToneFrames;

// About 995 Hz and 1285 Hz, on bins of the key-tone filter's 512-point spectrum at 8000 Hz.
constexpr double kErrorBeepLow = 64 * 8000.0 / 512;    // 1000 Hz
constexpr double kErrorBeepHigh = 82 * 8000.0 / 512;   // 1281.25 Hz

// Edges of the tone bursts rise and fall smoothly (raised cosine) so that starting and stopping
// do not click: a click spreads energy over the key-tone bands.
constexpr double kKeyRampSeconds = 0.002;
// The beeps start and stop more softly still: the filter hears what we play, and the sharper an
// edge, the wider its spectrum reaches into the key bands. The error beep sits closest to them
// (three bins from the 941 Hz row band) and gets the longest edges.
constexpr double kBusyRampSeconds = 0.010;
constexpr double kErrorBeepRampSeconds = 0.030;

// A sum of two equal sine tones, starting in phase, scaled so that its largest magnitude over
// `frames` is `peak`; both ends of the burst rise and fall over `ramp` seconds (0: none).
std::vector<double> TonePair(double f1, double f2, double rate, std::size_t frames, double peak,
                             double ramp) {
  std::vector<double> s(frames);
  double largest = 0;
  for (std::size_t i = 0; i < frames; ++i) {
    double t = static_cast<double>(i) / rate;
    s[i] = std::sin(2 * kPi * f1 * t) + std::sin(2 * kPi * f2 * t);
    double edge = std::min(static_cast<double>(i), static_cast<double>(frames - 1 - i)) / rate;
    if (edge < ramp) s[i] *= 0.5 - 0.5 * std::cos(kPi * edge / ramp);
    largest = std::max(largest, std::fabs(s[i]));
  }
  for (double& v : s) v *= peak / largest;
  return s;
}

void Append(std::vector<double>& to, const std::vector<double>& part) {
  to.insert(to.end(), part.begin(), part.end());
}

void AppendSilence(std::vector<double>& to, std::size_t frames) { to.resize(to.size() + frames, 0.0); }

void Put16(std::vector<BYTE>& out, std::uint16_t v) {
  out.push_back(static_cast<BYTE>(v & 0xFF));
  out.push_back(static_cast<BYTE>(v >> 8));
}

void Put32(std::vector<BYTE>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>((v >> (8 * i)) & 0xFF));
}

void PutId(std::vector<BYTE>& out, const char* id) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<BYTE>(id[i]));
}

void PutChunk(std::vector<BYTE>& out, const char* id, const std::vector<BYTE>& body) {
  PutId(out, id);
  Put32(out, static_cast<std::uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  if (body.size() % 2) out.push_back(0);  // chunks start on even offsets
}

struct WaveLayout {
  DWORD rate;
  WORD bits;
  WORD channels;
  bool extendedFormat = false;  // 18-byte format chunk
  const char* title = nullptr;  // adds "fact" and "LIST" chunks when set
};

// Writes `samples` (one value per frame, copied to every channel) as a RIFF WAVE image.
std::vector<BYTE> MakeImage(const WaveLayout& layout, const std::vector<double>& samples) {
  const WORD blockAlign = static_cast<WORD>(layout.channels * layout.bits / 8);

  std::vector<BYTE> format;
  Put16(format, 1);  // PCM
  Put16(format, layout.channels);
  Put32(format, layout.rate);
  Put32(format, layout.rate * blockAlign);
  Put16(format, blockAlign);
  Put16(format, layout.bits);
  if (layout.extendedFormat) Put16(format, 0);

  std::vector<BYTE> data;
  data.reserve(samples.size() * blockAlign);
  for (double v : samples) {
    for (WORD c = 0; c < layout.channels; ++c) {
      if (layout.bits == 8) {
        long q = std::lround(128.0 + v);
        data.push_back(static_cast<BYTE>(std::clamp(q, 0L, 255L)));
      } else {
        long q = std::clamp(std::lround(v), -32768L, 32767L);
        Put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(q)));
      }
    }
  }

  std::vector<BYTE> body;
  PutId(body, "WAVE");
  PutChunk(body, "fmt ", format);
  if (layout.title) {
    std::vector<BYTE> fact;
    Put32(fact, static_cast<std::uint32_t>(samples.size()));
    PutChunk(body, "fact", fact);
  }
  PutChunk(body, "data", data);
  if (layout.title) {
    std::vector<BYTE> info;
    PutId(info, "INFO");
    std::string name(layout.title);
    std::vector<BYTE> text(name.begin(), name.end());
    text.push_back(0);
    PutChunk(info, "INAM", text);
    const std::string software = "Halvic@Ringvale";
    std::vector<BYTE> tool(software.begin(), software.end());
    tool.push_back(0);
    PutChunk(info, "ISFT", tool);
    PutChunk(body, "LIST", info);
  }

  std::vector<BYTE> image;
  PutId(image, "RIFF");
  Put32(image, static_cast<std::uint32_t>(body.size()));
  image.insert(image.end(), body.begin(), body.end());
  return image;
}

}  // namespace

std::vector<BYTE> MakeDialToneWave() {
  // Peak 81 steps from the zero level of 8-bit samples.
  return MakeImage({8000, 8, 1},
                   TonePair(kDialToneLow, kDialToneHigh, 8000, kDialToneFrames, 81, 0));
}

std::vector<BYTE> MakeErrorBeepWave() {
  // The cable carries what we play back into the key-tone filter. At 995 Hz and 1285 Hz the
  // beep leaks into the 941 Hz row band and sits at the edge of the 1336 Hz column band, and
  // the filter hears key "0". Both tones are put on exact analysis bins instead (64 and 82
  // cycles per 512-sample block), where a steady tone leaks into no other bin, whatever the
  // alignment of the blocks.
  std::vector<double> s = TonePair(kErrorBeepLow, kErrorBeepHigh, 8000, kErrorBeepToneFrames, 80,
                                   kErrorBeepRampSeconds);
  AppendSilence(s, kErrorBeepFrames - kErrorBeepToneFrames);
  return MakeImage({8000, 8, 1, false, "Error beep"}, s);
}

std::vector<BYTE> MakeIncomingSignalWave() {
  return MakeImage({22050, 16, 1},
                   TonePair(941, 1633, 22050, kIncomingFrames, 27400, kKeyRampSeconds));
}

std::vector<BYTE> MakeLinkTestSignalWave() {
  std::vector<double> s = TonePair(852, 1209, 48000, kLinkTestKeyFrames, 22300, kKeyRampSeconds);
  AppendSilence(s, kLinkTestGapFrames);
  Append(s, TonePair(697, 1633, 48000, kLinkTestFrames - s.size(), 22300, kKeyRampSeconds));
  return MakeImage({48000, 16, 2}, s);
}

std::vector<BYTE> MakeBusyToneWave() {
  std::vector<double> s;
  AppendSilence(s, kBusyLeadFrames);
  Append(s, TonePair(473, 612, 16000, kBusyToneFrames, 16000, kBusyRampSeconds));
  AppendSilence(s, kBusyFrames - s.size());
  return MakeImage({16000, 16, 1, true, "Busy tone"}, s);
}
