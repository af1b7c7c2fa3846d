// Runs the fuzz target without libFuzzer: over the files named on the command line, or, with
// none, over random byte mutations of a small valid image for the number of seconds in
// RV_FUZZ_SECONDS (default 10).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

#include "platform/audio/wave_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
std::vector<std::uint8_t> Seed() {
  // 16-bit stereo, 18-byte format chunk, a "LIST" chunk, four frames of data.
  const char header[] =
      "RIFF\x44\x00\x00\x00WAVEfmt \x12\x00\x00\x00\x01\x00\x02\x00\x40\x1f\x00\x00"
      "\x00\x7d\x00\x00\x04\x00\x10\x00\x00\x00LIST\x05\x00\x00\x00INFOx\x00"
      "data\x10\x00\x00\x00";
  std::vector<std::uint8_t> v(header, header + sizeof header - 1);
  for (int i = 0; i < 16; ++i) v.push_back(static_cast<std::uint8_t>(i * 37));
  return v;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    for (int i = 1; i < argc; ++i) {
      std::ifstream f(argv[i], std::ios::binary);
      std::vector<std::uint8_t> v((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      LLVMFuzzerTestOneInput(v.data(), v.size());
    }
    return 0;
  }
  const char* s = std::getenv("RV_FUZZ_SECONDS");
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(s ? std::atoi(s) : 10);
  std::mt19937 rng(12345);
  const auto seed = Seed();
  rv::audio::WaveImage w;
  if (!rv::audio::ParseWave(seed.data(), seed.size(), w)) {
    std::fprintf(stderr, "the seed image does not parse\n");
    return 1;
  }
  unsigned long runs = 0;
  while (std::chrono::steady_clock::now() < until) {
    auto v = seed;
    const int edits = 1 + static_cast<int>(rng() % 8);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 4) {
        case 0: v[rng() % v.size()] = static_cast<std::uint8_t>(rng()); break;
        case 1: v.resize(rng() % (v.size() + 1)); break;
        case 2: v.insert(v.begin() + static_cast<long>(rng() % (v.size() + 1)), static_cast<std::uint8_t>(rng())); break;
        case 3: if (v.size() > 8) v[4 + rng() % 4] = static_cast<std::uint8_t>(rng()); break;
      }
      if (v.empty()) break;
    }
    LLVMFuzzerTestOneInput(v.data(), v.size());
    ++runs;
  }
  std::printf("%lu runs\n", runs);
  return 0;
}
