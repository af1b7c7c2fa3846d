// tonesift-decode on WAV files written here: keys at 100 ms on / 150 ms off in several formats,
// the event lines, the threshold option, and broken files.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dtmf_filter/tests/tone_gen.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Key presses as levels in 8-bit steps (0 = silence) at any rate.
std::vector<double> PressLevels(const std::string& keys, int rate, double amplitude = 20.0,
                                int onMs = 100, int offMs = 150) {
  // Each key gives onMs of summed sine tones and then offMs of zeros; the time comes from the
  // running output length, so the phase carries on across keys. At 8000 Hz with the defaults a key
  // takes 800 tone samples plus 1200 silent ones.
  std::vector<double> out;
  for (char k : keys) {
    const auto tones = tonegen::KeyTones(k, amplitude);
    for (int i = 0; i < onMs * rate / 1000; ++i) {
      const double t = static_cast<double>(out.size()) / rate;
      double v = 0;
      for (const auto& tone : tones) v += tone.amplitude * std::sin(2 * tonegen::kPi * tone.hz * t);
      out.push_back(v);
    }
    out.insert(out.end(), offMs * rate / 1000, 0.0);
  }
  return out;
}

// Little-endian, low byte first; Put32 writes the low half and then the high half.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(Bytes& b, std::uint32_t v) {
  Put16(b, v & 0xFFFF);
  Put16(b, v >> 16);
}
void PutId(Bytes& b, const char* id) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(id[i]));
}

// A RIFF WAVE image; `levels` are in 8-bit steps and go to every channel.
Bytes Wav(const std::vector<double>& levels, int rate, int channels, int bits, unsigned tag = 1) {
  Bytes data;
  for (double v : levels) {
    for (int c = 0; c < channels; ++c) {
      if (bits == 8) {
        // 8-bit samples are unsigned with 128 as zero; 16-bit ones are scaled by 256, so a level
        // of 20 becomes 5120 and has the same loudness on both scales.
        data.push_back(static_cast<std::uint8_t>(std::lround(128 + v)));
      } else {
        Put16(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 256))));
      }
    }
  }
  Bytes b;
  PutId(b, "RIFF");
  // RIFF size counts "WAVE" (4), the fmt header and body (8 + 16), the LIST header and its padded
  // body (8 + 6), the data header (8) and the samples.
  Put32(b, static_cast<std::uint32_t>(4 + 8 + 16 + 8 + 6 + 8 + data.size()));
  PutId(b, "WAVE");
  PutId(b, "fmt ");
  Put32(b, 16);
  Put16(b, tag);
  Put16(b, channels);
  Put32(b, rate);
  // Byte rate and then block align; stereo 16-bit at 44100 Hz gives 176400 and 4.
  Put32(b, rate * channels * bits / 8);
  Put16(b, channels * bits / 8);
  Put16(b, bits);
  PutId(b, "LIST");  // a chunk the reader must step over (odd length, padded)
  Put32(b, 5);
  // Five payload bytes and one pad zero, matching the declared length of 5.
  b.insert(b.end(), {'I', 'N', 'F', 'O', '!', 0});
  PutId(b, "data");
  Put32(b, static_cast<std::uint32_t>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

class DecodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    // A random suffix keeps directories of tests run in parallel from colliding.
    dir = fs::temp_directory_path() / ("tonesift-decode-test-" + std::to_string(rd()));
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  std::string Write(const std::string& name, const Bytes& bytes) {
    const fs::path p = dir / name;
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                             static_cast<std::streamsize>(bytes.size()));
    return p.string();
  }
  // A missing file gives an empty string, which the tests rely on when a run wrote nothing.
  static std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // args are pasted into the shell command as given, so callers wrap paths with Quote; status is
  // -1 when the process did not exit normally.
  Outcome Decode(const std::string& args) {
    const fs::path out = dir / "stdout", err = dir / "stderr";
    const std::string cmd = std::string(RV_TONESIFT_DECODE) + " " + args + " >'" + out.string() +
                            "' 2>'" + err.string() + "'";
    const int raw = std::system(cmd.c_str());
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, Slurp(out), Slurp(err)};
  }
  std::string Quote(const std::string& path) { return "'" + path + "'"; }

  fs::path dir;
};

// The formats cover 8 and 16 bits, mono and stereo, rates above 8000 Hz that are downsampled and
// 6000 Hz that is upsampled, with all sixteen keys in each.
TEST_F(DecodeTest, PrintsThePressedKeysInEveryFormat) {
  const std::string keys = "147*2580369#ABCD";
  const struct {
    int rate, channels, bits;
  } formats[] = {{8000, 1, 8}, {8000, 1, 16}, {8000, 2, 8}, {11025, 1, 8},
                 {22050, 2, 16}, {44100, 2, 16}, {48000, 1, 16}, {6000, 1, 16}};
  for (const auto& f : formats) {
    const std::string name = std::to_string(f.rate) + "-" + std::to_string(f.channels) + "ch-" +
                             std::to_string(f.bits) + ".wav";
    SCOPED_TRACE(name);
    const auto path = Write(name, Wav(PressLevels(keys, f.rate), f.rate, f.channels, f.bits));
    const Outcome r = Decode(Quote(path));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, keys + "\n");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(DecodeTest, EventsCarryTheBlockTickAndCallCommandFollowsTheHash) {
  // Presses aligned to blocks: key blocks 1, 3, 5 are analysed at 128, 256 and 384 ms.
  Bytes samples;
  for (char k : std::string("12#")) {
    const auto s = tonegen::Silence(), key = tonegen::Key(k);
    samples.insert(samples.end(), s.begin(), s.end());
    samples.insert(samples.end(), key.begin(), key.end());
  }
  // Subtracting 128 turns the unsigned samples back into levels, so at 8000 Hz 8-bit mono Wav
  // writes them out unchanged and the decoder's pass-through path sees exactly these blocks.
  std::vector<double> levels(samples.begin(), samples.end());
  for (double& v : levels) v -= 128;
  const auto path = Write("aligned.wav", Wav(levels, 8000, 1, 8));
  const Outcome r = Decode("--events " + Quote(path));
  EXPECT_EQ(r.status, 0);
  // The "#" press yields both its Detected line and CallCommand with the digits before it, at the
  // same tick.
  EXPECT_EQ(r.out, "128 Detected 1\n256 Detected 2\n384 Detected #\n384 CallCommand 12\n");

  // The usual cadence: every line "TICK NAME[ ARG]", ticks on block ends and never decreasing.
  const auto cadence = Write("cadence.wav", Wav(PressLevels("*#42#", 8000), 8000, 1, 16));
  // The option comes after the file to show that argument order does not matter.
  const Outcome c = Decode(Quote(cadence) + " --events");
  ASSERT_EQ(c.status, 0);
  std::istringstream lines(c.out);
  std::vector<std::string> names;
  unsigned long previous = 0;
  const std::regex line("([0-9]+) ([A-Za-z]+)( [0-9A-D*#]+)?");
  for (std::string l; std::getline(lines, l);) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(l, m, line)) << l;
    const unsigned long tick = std::stoul(m[1]);
    // Ticks are multiples of 64 because the virtual clock advances 64 ms per block.
    EXPECT_EQ(tick % 64, 0u);
    EXPECT_GE(tick, previous);
    previous = tick;
    names.push_back(m[2].str() + m[3].str());
  }
  // A "#" right after "*" is expected to give EndCallCommand, while "#" after "42" gives
  // CallCommand 42.
  EXPECT_EQ(names, (std::vector<std::string>{"Detected *", "Detected #", "EndCallCommand",
                                             "Detected 4", "Detected 2", "Detected #",
                                             "CallCommand 42"}));
}

TEST_F(DecodeTest, ThresholdOptionAndTheShortLastBlock) {
  const auto path = Write("keys.wav", Wav(PressLevels("59", 8000), 8000, 1, 8));
  // At amplitude 20, a threshold of 100 hides both presses while 12 still hears them.
  EXPECT_EQ(Decode("--threshold 100 " + Quote(path)).out, "\n");
  EXPECT_EQ(Decode("--threshold 12 " + Quote(path)).out, "59\n");
  // A press in the last 40 ms: the short block is completed with silence, not dropped.
  std::vector<double> late(1024, 0.0);
  const auto tail = PressLevels("7", 8000, 20.0, 40, 0);
  late.insert(late.end(), tail.begin(), tail.end());
  EXPECT_EQ(Decode(Quote(Write("late.wav", Wav(late, 8000, 1, 8)))).out, "7\n");
  // Silence only: an empty line.
  EXPECT_EQ(Decode(Quote(Write("quiet.wav", Wav(std::vector<double>(4000), 8000, 1, 8)))).out,
            "\n");
}

// The broken files are copies of one good 16-bit file with bytes altered at fixed offsets: byte 16
// is the fmt length, byte 4 the RIFF size and bytes 40 to 43 the LIST length.
TEST_F(DecodeTest, BadFilesAndCommandLinesExitTwoWithOneLine) {
  const Bytes good = Wav(PressLevels("1", 8000), 8000, 1, 16);
  // Cutting the file in half leaves the data chunk declaring more bytes than the file holds.
  Bytes truncated(good.begin(), good.begin() + static_cast<long>(good.size() / 2));
  Bytes shortFormat = good;
  shortFormat[16] = 12;  // fmt chunk length 12
  Bytes noData(good.begin(), good.begin() + 50);  // RIFF, fmt and LIST only
  noData[4] = 42;
  Bytes hugeChunk = good;
  hugeChunk[40] = hugeChunk[41] = hugeChunk[42] = hugeChunk[43] = 0xFF;  // LIST of 4 GB

  const struct {
    const char* name;
    std::string args;
    const char* reason;
  } cases[] = {
      {"missing file", Quote((dir / "none.wav").string()), "cannot open"},
      {"empty file", Quote(Write("empty.wav", {})), "not a RIFF WAVE file"},
      {"text file", Quote(Write("text.wav", {'h', 'e', 'l', 'l', 'o'})), "not a RIFF WAVE file"},
      {"truncated data", Quote(Write("trunc.wav", truncated)), "truncated"},
      {"short format chunk", Quote(Write("fmt12.wav", shortFormat)), "malformed"},
      {"no data chunk", Quote(Write("nodata.wav", noData)), "no data chunk"},
      {"chunk past the end", Quote(Write("huge.wav", hugeChunk)), "truncated"},
      {"float samples", Quote(Write("float.wav", Wav({0, 0}, 8000, 1, 16, 3))), "unsupported"},
      {"24-bit samples", Quote(Write("b24.wav", Wav({0, 0}, 8000, 1, 24))), "unsupported"},
      {"three channels", Quote(Write("c3.wav", Wav({0, 0}, 8000, 3, 8))), "unsupported"},
      {"zero rate", Quote(Write("r0.wav", Wav({0, 0}, 0, 1, 8))), "unsupported"},
      {"no file", "--events", "usage"},
      {"two files", "a.wav b.wav", "usage"},
      {"unknown option", "--fast a.wav", "usage"},
      {"bad threshold", "--threshold ten a.wav", "--threshold"},
      {"missing threshold", "a.wav --threshold", "--threshold"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Decode(c.args);
    // Exit 2 with nothing on stdout; the reason may appear anywhere in the single stderr line.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
}

}  // namespace
