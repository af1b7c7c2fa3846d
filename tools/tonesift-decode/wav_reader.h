// Reading PCM WAV files and turning them into what the sound card delivers to the key filter:
// 8000 Hz, 8-bit unsigned, mono.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tonesift {

struct WavAudio {
  int channels = 0;      // 1 or 2
  std::uint32_t rate = 0;
  int bits = 0;          // 8 (unsigned) or 16 (signed, little-endian)
  std::vector<std::uint8_t> data;  // whole frames only
  std::size_t Frames() const {
    return channels && bits ? data.size() / (static_cast<std::size_t>(channels) * bits / 8) : 0;
  }
};

// Parses a complete RIFF WAVE image. Chunks are walked by id and size and nothing outside
// `bytes` is read. On failure returns false and a short reason ("not a RIFF WAVE file",
// "truncated: ...", "unsupported format: ...").
bool ParseWav(const std::vector<std::uint8_t>& bytes, WavAudio& out, std::string& error);

// Reads and parses `path`; the reason names the problem without the path.
bool ReadWav(const std::string& path, WavAudio& out, std::string& error);

// Channels averaged, resampled to 8000 Hz (low-pass filtered below 3600 Hz first when the rate
// differs, so nothing above 4000 Hz folds back), then 8-bit unsigned with 128 as zero. Audio
// that is already 8000 Hz 8-bit mono passes through unchanged.
std::vector<std::uint8_t> ToCaptureFormat(const WavAudio& wav);

}  // namespace tonesift
