/*
 * Checks a RIFF WAVE image held in memory and turns its samples into the stream a capture device
 * delivers. ParseWave walks the chunks and records where the PCM samples lie, pointing into the
 * caller's bytes, so a WaveImage is only usable while those bytes live. ToCaptureFormat calls
 * ToMono16, which averages channels into 16-bit samples and passes them through Resample, then
 * narrows each with ToU8. DeclaredWaveSize looks only at the 12-byte header.
 */
#include "platform/audio/wave_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/audio/internal.h"

namespace rv::audio {

namespace {

// Assembled byte by byte, so neither alignment nor host byte order matters.
DWORD Le32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}
WORD Le16(const BYTE* p) { return static_cast<WORD>(p[0] | p[1] << 8); }
bool Is(const BYTE* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

constexpr WORD kFormatExtensible = 0xFFFE;
constexpr DWORD kMinRate = 1000;    // below this nothing here is audio a phone could carry
constexpr DWORD kMaxRate = 384000;

}  // namespace

// Example: a RIFF size field of 36 gives 44, an image with a 16-byte "fmt " chunk and an empty
// "data" chunk.
std::size_t DeclaredWaveSize(const void* bytes) {
  const auto* p = static_cast<const BYTE*>(bytes);
  if (!p || !Is(p, "RIFF") || !Is(p + 8, "WAVE")) return 0;
  return 8 + static_cast<std::size_t>(Le32(p + 4));
}

bool ParseWave(const void* bytes, std::size_t size, WaveImage& out) {
  out = WaveImage{};
  const auto* p = static_cast<const BYTE*>(bytes);
  if (!p || size < 12 || !Is(p, "RIFF") || !Is(p + 8, "WAVE")) return false;
  // Done in 64 bits so that 8 plus a size field near 0xFFFFFFFF cannot wrap where size_t is 32
  // bits; bytes past riffEnd are ignored.
  const std::uint64_t riffEnd = 8ull + Le32(p + 4);
  if (riffEnd > size || riffEnd < 12) return false;  // the image claims more than it has
  const std::size_t end = static_cast<std::size_t>(riffEnd);

  bool haveFmt = false, haveData = false;
  WORD tag = 0, channels = 0, blockAlign = 0, bits = 0;
  DWORD rate = 0;
  const BYTE* data = nullptr;
  std::size_t dataBytes = 0;

  std::size_t off = 12;
  // end - off cannot underflow: off starts at 12, each chunk's length is checked against end -
  // off, and the pad byte is added only while off < end.
  while (end - off >= 8) {
    const BYTE* id = p + off;
    const std::size_t len = Le32(p + off + 4);
    off += 8;
    if (len > end - off) return false;  // chunk runs past the end of the image
    const BYTE* body = p + off;
    if (Is(id, "fmt ")) {
      // A second "fmt " is refused rather than overriding the first; 16 bytes cover every field
      // read below.
      if (haveFmt || len < 16) return false;
      tag = Le16(body);
      channels = Le16(body + 2);
      rate = Le32(body + 4);
      blockAlign = Le16(body + 12);
      bits = Le16(body + 14);
      if (tag == kFormatExtensible) {
        // The sub-format GUID starts with the plain format tag.
        if (len < 40 || Le16(body + 16) < 22) return false;
        // Offset 24 follows cbSize, valid bits and channel mask, where the sub-format GUID begins.
        tag = Le16(body + 24);
      }
      haveFmt = true;
    } else if (Is(id, "data")) {
      if (haveData) return false;
      // Not copied: the samples stay in the caller's buffer.
      data = body;
      dataBytes = len;
      haveData = true;
    }
    // Anything else ("fact", "LIST", ...) is skipped by its size.
    off += len;
    if ((len & 1) && off < end) ++off;  // chunks are padded to an even length
  }
  // Up to 7 bytes may remain; a single stray byte is tolerated, 2 to 7 are a cut-off header.
  if (off != end && end - off > 1) return false;  // a chunk header cut short

  if (!haveFmt || !haveData || tag != WAVE_FORMAT_PCM) return false;
  if (channels < 1 || channels > 2 || (bits != 8 && bits != 16)) return false;
  // Keeps the frame stride used by ToMono16 equal to the data layout; stereo 16-bit needs 4.
  if (blockAlign != channels * bits / 8 || rate < kMinRate || rate > kMaxRate) return false;

  out.channels = channels;
  out.rate = rate;
  out.bits = bits;
  out.data = data;
  // A trailing partial frame is dropped: 10 bytes at blockAlign 4 give 2 frames.
  out.frames = dataBytes / blockAlign;
  return true;
}

std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, DWORD from, DWORD to) {
  if (from == to || in.empty() || from == 0 || to == 0) return in;
  // Windowed-sinc interpolation. The cutoff sits just below the lower of the two Nyquist
  // frequencies; the kernel is tabulated at kPhases points per input sample.
  constexpr double kHalfTaps = 12;
  constexpr int kPhases = 256;
  constexpr double kPi = 3.14159265358979323846;
  // Example 44100 to 8000 Hz: fc ≈ 0.172, so width ≈ 69.6 and each output sums about 139 inputs.
  const double fc = std::min(1.0, static_cast<double>(to) / from) * 0.95;
  const double width = kHalfTaps / fc;  // half width, in input samples
  std::vector<float> kernel(static_cast<std::size_t>(std::ceil(width * kPhases)) + 2);
  for (std::size_t i = 0; i < kernel.size(); ++i) {
    const double x = static_cast<double>(i) / kPhases;
    if (x > width) continue;
    const double a = kPi * fc * x;
    const double sinc = x == 0 ? 1.0 : std::sin(a) / a;
    const double u = x / width;
    // Blackman window; it falls to zero at u = 1, the edge of the kernel.
    const double window = 0.42 + 0.5 * std::cos(kPi * u) + 0.08 * std::cos(2 * kPi * u);
    kernel[i] = static_cast<float>(fc * sinc * window);
  }

  const std::size_t n = in.size();
  // 64-bit product so n * to cannot overflow; 44100 samples at 44100 to 8000 give 8000.
  const std::size_t outLen = static_cast<std::size_t>(static_cast<std::uint64_t>(n) * to / from);
  std::vector<std::int16_t> out(outLen);
  const double step = static_cast<double>(from) / to;
  for (std::size_t j = 0; j < outLen; ++j) {
    const double t = j * step;
    // Near either end the taps are clipped to the input, so edge outputs use fewer samples.
    const auto k0 = static_cast<std::ptrdiff_t>(std::max(0.0, std::ceil(t - width)));
    const auto k1 = static_cast<std::ptrdiff_t>(std::min<double>(n - 1, std::floor(t + width)));
    double acc = 0;
    for (std::ptrdiff_t k = k0; k <= k1; ++k) {
      const auto idx = static_cast<std::size_t>(std::abs(k - t) * kPhases + 0.5);
      if (idx < kernel.size()) acc += in[static_cast<std::size_t>(k)] * kernel[idx];
    }
    // Filter ringing can overshoot, hence the clamp to the 16-bit range.
    out[j] = static_cast<std::int16_t>(std::clamp(std::lround(acc), -32768L, 32767L));
  }
  return out;
}

Pcm ToMono16(const WaveImage& wave, DWORD rate) {
  std::vector<std::int16_t> mono(wave.frames);
  const std::size_t bytesPerSample = wave.bits / 8;
  for (std::size_t f = 0; f < wave.frames; ++f) {
    int sum = 0;
    for (WORD c = 0; c < wave.channels; ++c) {
      const BYTE* s = wave.data + (f * wave.channels + c) * bytesPerSample;
      // Unsigned 8-bit is centred and scaled: 0 becomes -32768, 255 becomes 32512.
      sum += wave.bits == 8 ? (s[0] - 128) * 256 : static_cast<std::int16_t>(Le16(s));
    }
    mono[f] = static_cast<std::int16_t>(sum / wave.channels);
  }
  Pcm pcm;
  pcm.rate = rate;
  pcm.samples = Resample(mono, wave.rate, rate);
  return pcm;
}

std::vector<BYTE> ToCaptureFormat(const WaveImage& wave) {
  const Pcm pcm = ToMono16(wave, kCaptureRate);
  std::vector<BYTE> out(pcm.samples.size());
  std::transform(pcm.samples.begin(), pcm.samples.end(), out.begin(),
                 [](std::int16_t s) { return ToU8(s); });
  return out;
}

}  // namespace rv::audio
