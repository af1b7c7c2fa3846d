// phone-sim: the telephone at the other end of the cable.
//
//   phone-sim wav FILE KEYS [--on MS] [--off MS] [--level STEPS] [--twist DB] [--noise STEPS]
//       writes what the telephone sends when KEYS are pressed, as an 8000 Hz 8-bit WAV file.
//       KEYS may hold 0-9 * # A-D; "h" adds the off-hook signal, "p" the power-on burst,
//       "," a pause of one key length.
//
// Example: phone-sim wav call.wav h4930123456#
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "companions/phone-sim/keypad.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: phone-sim wav FILE KEYS [--on MS] [--off MS] [--level STEPS] [--twist DB] "
               "[--noise STEPS]\n");
  return 2;
}

std::vector<std::int16_t> Script(const std::string& keys, const phone::KeyStyle& style) {
  std::vector<std::int16_t> out;
  phone::AppendSilence(out, 200);
  std::uint32_t seed = 1;
  for (char c : keys) {
    if (c == 'h') {
      phone::AppendOffHook(out);
      phone::AppendSilence(out, 300);
    } else if (c == 'p') {
      phone::AppendPowerBurst(out);
      phone::AppendSilence(out, 300);
    } else {
      phone::AppendKeys(out, std::string(1, c), style, seed++);
    }
  }
  phone::AppendSilence(out, 300);
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || std::string(argv[1]) != "wav") return Usage();
  const std::string file = argv[2];
  const std::string keys = argv[3];
  phone::KeyStyle style;
  for (int i = 4; i + 1 < argc; i += 2) {
    std::string opt = argv[i];
    double v = std::atof(argv[i + 1]);
    if (opt == "--on") style.toneMs = static_cast<int>(v);
    else if (opt == "--off") style.pauseMs = static_cast<int>(v);
    else if (opt == "--level") style.level = v;
    else if (opt == "--twist") style.twistDb = v;
    else if (opt == "--noise") style.noise = v;
    else return Usage();
  }
  if ((argc - 4) % 2 != 0) return Usage();
  auto image = phone::WaveImage8(Script(keys, style));
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  if (!out) {
    std::fprintf(stderr, "phone-sim: cannot write %s\n", file.c_str());
    return 1;
  }
  return 0;
}
