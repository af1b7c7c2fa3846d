// RIFF WAVE images: parsing and conversion to the formats the devices use.
//
// The parser walks chunks by id and size and never reads outside [bytes, bytes + size); an
// image whose chunks do not fit, whose format is not PCM 8-bit unsigned or 16-bit signed with
// one or two channels, or that lacks a "fmt " or "data" chunk is refused.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/audio/backend.h"
#include "platform/core/win_types.h"

namespace rv::audio {

struct WaveImage {
  WORD channels = 0;        // 1 or 2
  DWORD rate = 0;           // frames per second
  WORD bits = 0;            // 8 (unsigned) or 16 (signed)
  const BYTE* data = nullptr;  // the samples, inside the parsed bytes
  std::size_t frames = 0;      // whole frames in the data chunk
};

// Parses a complete image of `size` bytes.
bool ParseWave(const void* bytes, std::size_t size, WaveImage& out);

// The length a memory image declares for itself (8 + the RIFF size), or 0 when the first
// bytes are not a RIFF WAVE header. Reads exactly 12 bytes.
std::size_t DeclaredWaveSize(const void* bytes);

// Mono 16-bit at `rate` (channels averaged; resampled with a low-pass filter when the rate
// differs, so nothing above the new Nyquist frequency folds back).
Pcm ToMono16(const WaveImage& wave, DWORD rate);

// What a sound card recording this sound would deliver: 8000 Hz, 8-bit unsigned, mono.
std::vector<BYTE> ToCaptureFormat(const WaveImage& wave);

// Resamples mono 16-bit samples from `from` Hz to `to` Hz.
std::vector<std::int16_t> Resample(const std::vector<std::int16_t>& in, DWORD from, DWORD to);

}  // namespace rv::audio
