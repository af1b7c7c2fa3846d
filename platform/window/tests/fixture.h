// Data shared by the test modules' resource declarations and the tests that read them back.
#pragma once

#include <cmath>
#include <vector>

#include "platform/window/resource_builder.h"

namespace rv::res::fixture {

// 0.1 s of a 440 Hz tone, 8000 samples per second, 8 bits, mono.
inline std::vector<BYTE> ToneWave(double hz) {
  std::vector<BYTE> samples(800);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<BYTE>(128 + std::lround(80 * std::sin(2 * M_PI * hz * i / 8000.0)));
  }
  return MakeWave(8000, 8, 1, samples);
}

// A 40 x 40 picture with a few colours in bands, so rows and columns can be told apart.
inline Image BandedImage(int width, int height) {
  Image image{width, height, {}};
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint32_t colour = x < width / 2 ? 0xFF0000C0 : 0xFF00A000;
      if (y == 0) colour = 0xFFFF0000;
      image.pixels.push_back(colour);
    }
  }
  return image;
}

inline std::vector<BYTE> TypeLibraryBytes() { return {'M', 'S', 'F', 'T', 0, 1, 2, 3, 0xFF}; }

}  // namespace rv::res::fixture
