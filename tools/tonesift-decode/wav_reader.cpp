/*
 * Parses a RIFF WAVE byte image by walking its chunks, keeping the format fields from "fmt " and a
 * pointer into "data", then checking them against the supported PCM shapes. ReadWav loads a whole
 * file under a size cap and hands the bytes to ParseWav. ToCaptureFormat turns the resulting
 * WavAudio into 8000 Hz, 8-bit unsigned mono: it averages the channels on a 16-bit scale,
 * resamples with a windowed sinc when the rate differs, then requantises. It relies on ParseWav
 * having kept whole frames only, so its frame count never reads past the data.
 */
#include "tools/tonesift-decode/wav_reader.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

namespace tonesift {

namespace {

constexpr std::uint32_t kCaptureRate = 8000;
constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
// Larger files are refused rather than read whole into memory (about 3 hours of CD audio).
constexpr std::uintmax_t kMaxFileBytes = 2u << 30;

// Both readers assemble little-endian values byte by byte, so the host byte order and the pointer
// alignment do not matter.
std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
// Compares exactly four bytes with no terminator; callers make sure four bytes are available.
bool Id(const std::uint8_t* p, const char* id) { return std::equal(p, p + 4, id); }

}  // namespace

bool ParseWav(const std::vector<std::uint8_t>& bytes, WavAudio& out, std::string& error) {
  const std::size_t size = bytes.size();
  const std::uint8_t* b = bytes.data();
  // The size check comes first, so both Id calls stay within the first 12 bytes.
  if (size < 12 || !Id(b, "RIFF") || !Id(b + 8, "WAVE")) {
    error = "not a RIFF WAVE file";
    return false;
  }
  bool haveFormat = false;
  const std::uint8_t* data = nullptr;
  std::size_t dataSize = 0;
  std::uint16_t tag = 0, channels = 0, align = 0, bits = 0;
  std::uint32_t rate = 0;

  std::size_t at = 12;
  // A chunk needs a full 8-byte header to be examined, so trailing bytes shorter than that are
  // ignored; since at + 8 <= size, room cannot underflow.
  while (at + 8 <= size) {
    const std::uint8_t* chunk = b + at;
    const std::size_t length = Le32(chunk + 4);
    const std::size_t room = size - at - 8;
    if (Id(chunk, "fmt ")) {
      if (length > room) {
        error = "truncated: the format chunk runs past the end of the file";
        return false;
      }
      // The fields below are read up to body offset 15, so a body shorter than 16 bytes would read
      // into the next chunk.
      if (length < 16) {
        error = "malformed: the format chunk is shorter than 16 bytes";
        return false;
      }
      tag = Le16(chunk + 8);
      channels = Le16(chunk + 10);
      rate = Le32(chunk + 12);
      align = Le16(chunk + 20);
      bits = Le16(chunk + 22);
      // WAVE_FORMAT_EXTENSIBLE: the real tag is the first two bytes of the sub-format.
      if (tag == kFormatExtensible && length >= 40) tag = Le16(chunk + 8 + 24);
      haveFormat = true;
    } else if (Id(chunk, "data")) {
      if (length > room) {
        error = "truncated: the data chunk declares " + std::to_string(length) +
                " bytes but the file holds " + std::to_string(room);
        return false;
      }
      data = chunk + 8;
      dataSize = length;
    } else if (length > room) {
      error = "truncated: a chunk runs past the end of the file";
      return false;
    }
    // The walk stops once both chunks are found, in either order, so later chunks are not looked
    // at.
    if (data && haveFormat) break;
    // A LIST of length 5 advances 8 + 5 + 1 = 14; if at passes the end, the loop condition ends
    // the walk.
    at += 8 + length + (length & 1);  // chunks are padded to an even length
  }
  if (!haveFormat) {
    error = "malformed: no format chunk";
    return false;
  }
  // align must match the other fields, for example 4 for stereo 16-bit. This check comes before
  // the data check, so an unsupported file without data reports the format.
  if (tag != kFormatPcm || (bits != 8 && bits != 16) || (channels != 1 && channels != 2) ||
      rate == 0 || rate > 1000000 || align != channels * bits / 8) {
    error = "unsupported format: tag " + std::to_string(tag) + ", " + std::to_string(channels) +
            " channels, " + std::to_string(bits) + " bits, " + std::to_string(rate) +
            " Hz (PCM 8 or 16 bits, 1 or 2 channels expected)";
    return false;
  }
  if (!data) {
    error = "malformed: no data chunk";
    return false;
  }
  out.channels = channels;
  out.rate = rate;
  out.bits = bits;
  // A trailing partial frame is dropped: 1001 bytes with align 2 keep 1000.
  out.data.assign(data, data + dataSize - dataSize % align);  // whole frames only
  return true;
}

bool ReadWav(const std::string& path, WavAudio& out, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    error = "cannot open the file";
    return false;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff length = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg returns -1 when the size cannot be found.
  if (length < 0 || !in) {
    error = "cannot read the file";
    return false;
  }
  if (static_cast<std::uintmax_t>(length) > kMaxFileBytes) {
    error = "the file is too large";
    return false;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
  // An empty file skips the read and reaches ParseWav, which reports "not a RIFF WAVE file".
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), length)) {
    error = "cannot read the file";
    return false;
  }
  return ParseWav(bytes, out, error);
}

std::vector<std::uint8_t> ToCaptureFormat(const WavAudio& wav) {
  const std::size_t frames = wav.Frames();
  if (wav.rate == kCaptureRate && wav.channels == 1 && wav.bits == 8) return wav.data;

  // Mono, on the 16-bit scale.
  std::vector<double> mono(frames);
  const std::uint8_t* p = wav.data.data();
  for (std::size_t f = 0; f < frames; ++f) {
    double sum = 0;
    for (int c = 0; c < wav.channels; ++c) {
      if (wav.bits == 8) {
        // Unsigned 8-bit is centred at 128 and scaled by 256, so 148 becomes 5120.
        sum += (static_cast<int>(*p) - 128) * 256.0;
        p += 1;
      } else {
        sum += static_cast<std::int16_t>(Le16(p));
        p += 2;
      }
    }
    mono[f] = sum / wav.channels;
  }

  std::vector<double> resampled;
  if (wav.rate == kCaptureRate) {
    resampled = std::move(mono);
  } else {
    // Windowed-sinc interpolation; the cutoff sits below the lower of the two Nyquist
    // frequencies, so downsampling does not fold high frequencies into the key bands.
    const double cutoff = 0.45 * std::min(wav.rate, kCaptureRate) / wav.rate;  // cycles/sample
    // About 98 taps on each side at 44100 Hz; a lower cutoff needs a wider kernel.
    const double half = std::ceil(8.0 / cutoff);  // taps on each side
    const double step = static_cast<double>(wav.rate) / kCaptureRate;
    // Integer arithmetic, so a partial output sample at the end is dropped: 44100 frames at 44100
    // Hz give 8000.
    const std::size_t count = static_cast<std::size_t>(frames * kCaptureRate / wav.rate);
    constexpr double kPi = 3.14159265358979323846;
    resampled.resize(count);
    for (std::size_t n = 0; n < count; ++n) {
      const double t = n * step;
      // Taps are clamped to the input, so output near either end sums fewer samples.
      const long first = std::max(0L, static_cast<long>(std::ceil(t - half)));
      const long last = std::min(static_cast<long>(frames) - 1, static_cast<long>(std::floor(t + half)));
      double acc = 0;
      for (long k = first; k <= last; ++k) {
        const double d = t - k;
        const double x = 2.0 * cutoff * d;
        const double sinc = x == 0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        // Blackman window over d from -half to half, which tapers the sinc to zero at the kernel
        // edges.
        const double w = 0.42 + 0.5 * std::cos(kPi * d / half) + 0.08 * std::cos(2 * kPi * d / half);
        // The factor 2 x cutoff gives the filter unit gain at zero frequency, so silence and
        // offsets keep their level.
        acc += mono[k] * 2.0 * cutoff * sinc * w;
      }
      resampled[n] = acc;
    }
  }

  std::vector<std::uint8_t> out(resampled.size());
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Back to 8-bit: divide by 256, round, recentre at 128 and clamp, since filtering can
    // overshoot the range.
    const long v = std::lround(resampled[i] / 256.0) + 128;
    out[i] = static_cast<std::uint8_t>(std::clamp(v, 0L, 255L));
  }
  return out;
}

}  // namespace tonesift
