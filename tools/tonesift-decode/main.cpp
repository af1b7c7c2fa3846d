// tonesift-decode: the telephone keys and line events in a recording, as the key filter hears
// them.
//
//   tonesift-decode [--threshold N] [--events] FILE.wav
//
// The file (PCM, 8 or 16 bits, any rate, mono or stereo) is converted to what the sound card
// delivers (8000 Hz, 8-bit unsigned, mono) and cut into 512-sample blocks (64 ms; a last,
// shorter block is completed with silence). Every block goes through the same detector and
// per-block step as in the control, on a virtual clock: block i (from 0) is analysed at tick
// (i + 1) x 64 ms, the module being loaded at tick 0. The threshold is N (default 10, what the
// control uses when nothing is stored); 1 or less means the lowest level.
//
// Output: one line with the detected keys in order (empty when none), or with --events one line
// per event, "TICK NAME[ ARGUMENT]":
//
//   832 Detected 5
//   1216 CallCommand 123
//   5824 PowerOff
//
// Exit status 0; 2 for a bad command line or a file that cannot be read or is not a usable WAV
// file, with one line on stderr.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "dtmf_filter/FilterEngine.h"
#include "platform/core/core.h"
#include "tools/tonesift-decode/wav_reader.h"

namespace {

constexpr int kBadInput = 2;
constexpr int kDefaultThreshold = 10;

int Fail(const std::string& message) {
  std::fprintf(stderr, "tonesift-decode: %s\n", message.c_str());
  return kBadInput;
}

int Usage() { return Fail("usage: tonesift-decode [--threshold N] [--events] FILE.wav"); }

class Printer final : public IFilterEvents {
 public:
  explicit Printer(bool events) : m_bEvents(events) {}
  std::string keys;

  void Detected(std::string& n) override {
    keys += n;
    Line("Detected", n);
  }
  void CallCommand(std::string& n) override { Line("CallCommand", n); }
  void EndCallCommand() override { Line("EndCallCommand"); }
  void AcceptCall() override { Line("AcceptCall"); }
  void RejectCall() override { Line("RejectCall"); }
  void Offhook() override { Line("Offhook"); }
  void Switch() override { Line("Switch"); }
  void PowerOn() override { Line("PowerOn"); }
  void PowerOff() override { Line("PowerOff"); }

 private:
  void Line(const char* name, const std::string& arg = {}) {
    if (!m_bEvents) return;
    std::printf("%lu %s%s%s\n", static_cast<unsigned long>(GetTickCount()), name,
                arg.empty() ? "" : " ", arg.c_str());
  }
  bool m_bEvents;
};

bool ParseThreshold(const std::string& text, int& out) {
  if (text.empty() || text.size() > 10) return false;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < -2147483647L || v > 2147483647L) return false;
  out = static_cast<int>(v);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  bool events = false;
  int threshold = kDefaultThreshold;
  std::string path;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--events") {
      events = true;
    } else if (arg == "--threshold") {
      if (i + 1 >= argc || !ParseThreshold(argv[++i], threshold))
        return Fail("--threshold needs a whole number");
    } else if ((arg.size() > 1 && arg[0] == '-') || !path.empty()) {
      return Usage();
    } else {
      path = arg;
    }
  }
  if (path.empty()) return Usage();

  tonesift::WavAudio wav;
  std::string error;
  if (!tonesift::ReadWav(path, wav, error)) return Fail(path + ": " + error);
  std::vector<std::uint8_t> samples = tonesift::ToCaptureFormat(wav);
  const std::size_t block = CFilterEngine::kBlockSamples;
  if (samples.size() % block) samples.resize(samples.size() + block - samples.size() % block, 128);

  rv::clock::UseVirtualClock(0);
  Printer printer(events);
  {
    CFilterEngine engine(&printer, nullptr, 0);
    engine.Detector().SetThreshold(static_cast<float>(threshold));
    for (std::size_t at = 0; at < samples.size(); at += block) {
      rv::clock::Advance(64);
      CSampleBlock b{samples.data() + at, nullptr, 0, static_cast<DWORD>(block)};
      engine.Listen(b);
    }
  }
  if (!events) std::printf("%s\n", printer.keys.c_str());
  return 0;
}
