// Fuzz target for the RIFF WAVE parser and the conversions that follow a successful parse.
// With clang it is a libFuzzer target; otherwise plain_driver.cpp runs it over files or over
// random mutations of a small valid image.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/audio/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // An exact-size copy, so a read past the end is caught by AddressSanitizer.
  std::unique_ptr<std::uint8_t[]> copy(new std::uint8_t[size ? size : 1]);
  if (size) std::memcpy(copy.get(), data, size);
  rv::audio::WaveImage w;
  if (rv::audio::ParseWave(copy.get(), size, w)) {
    // Conversion cost grows with the length; long images add nothing the short ones miss.
    if (w.frames <= 1u << 16) {
      (void)rv::audio::ToCaptureFormat(w);
      (void)rv::audio::ToMono16(w, 44100);
    }
  }
  // sndPlaySound reads the declared size from the image itself; it must agree with the parse.
  if (size >= 12) (void)rv::audio::DeclaredWaveSize(copy.get());
  return 0;
}
