// CDTMFDetector: keys, bands and scan order, once-per-press, threshold, line tests.
#include "dtmf_filter/DTMFDetector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dtmf_filter/tests/tone_gen.h"

namespace {

using tonegen::BinHz;
using tonegen::Tone;
using Samples = std::vector<std::uint8_t>;

class DetectorTest : public ::testing::Test {
 protected:
  CDTMFDetector det{512, 8000};

  void Load(const Samples& s) {
    CSampleBlock block{s.data(), nullptr, 0, static_cast<DWORD>(s.size())};
    det.LoadBlock(block);
    det.Transform();
  }
  std::string Key(const Samples& s) {
    Load(s);
    return std::string(det.DecideKey());
  }
};

TEST_F(DetectorTest, TablesAreBuiltForTheBlockLength) {
  EXPECT_EQ(det.Stages(), 9);
  EXPECT_EQ(det.BinFrequency(44), 687);
  EXPECT_EQ(det.BinFrequency(75), 1171);
  EXPECT_EQ(det.BinFrequency(46), 718);
  EXPECT_THROW(CDTMFDetector(500, 8000), std::invalid_argument);
  EXPECT_THROW(CDTMFDetector(128, 8000), std::invalid_argument);
}

TEST_F(DetectorTest, EverySixteenKeysIsReportedFromItsTonePair) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      const char key = tonegen::kPad[r][c];
      SCOPED_TRACE(key);
      EXPECT_EQ(Key(tonegen::Key(key)), std::string(1, key));
      EXPECT_EQ(Key(tonegen::Silence()), "");
    }
  }
}

TEST_F(DetectorTest, FullScaleBinCentredToneReadsAbout359) {
  Load(tonegen::Tones({{BinHz(45), 127.0}}, 512));
  EXPECT_NEAR(det.Magnitude(45), 359.0, 1.5);
  Load(tonegen::Tones({{BinHz(77), 20.0}}, 512));
  EXPECT_NEAR(det.Magnitude(77), 2.0 * std::sqrt(2.0) * 20.0, 0.3);
}

TEST_F(DetectorTest, APressIsReportedOnceUntilABlockWithoutAPair) {
  const auto five = tonegen::Key('5');
  EXPECT_EQ(Key(five), "5");
  EXPECT_EQ(Key(five), "");
  EXPECT_EQ(Key(five), "");
  EXPECT_EQ(Key(five), "");
  EXPECT_EQ(Key(tonegen::Silence()), "");
  EXPECT_EQ(Key(five), "5");
  // Without a gap block a different pair is part of the same press.
  EXPECT_EQ(Key(tonegen::Silence()), "");
  EXPECT_EQ(Key(tonegen::Key('1')), "1");
  EXPECT_EQ(Key(tonegen::Key('2')), "");
}

TEST_F(DetectorTest, ASingleToneNeverMakesAKeyAndReleasesAHeldPair) {
  const struct {
    const char* name;
    Samples lone;
  } cases[] = {
      {"row tone alone", tonegen::Tones({{770.0, 20.0}}, 512)},
      {"column tone alone", tonegen::Tones({{1336.0, 20.0}}, 512)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Key(c.lone), "");
    EXPECT_EQ(Key(tonegen::Key('5')), "5");
    EXPECT_EQ(Key(c.lone), "");
    EXPECT_EQ(Key(tonegen::Key('5')), "5");
  }
}

TEST_F(DetectorTest, LowerRowWinsEvenWhenWeakerButStrongerColumnWins) {
  // Rows 697 (weak) and 941 (strong) with column 1209: the first qualifying row bin decides.
  EXPECT_EQ(Key(tonegen::Tones({{697.0, 20.0}, {941.0, 60.0}, {1209.0, 20.0}}, 512)), "1");
  EXPECT_EQ(Key(tonegen::Silence()), "");
  // Columns 1209 (weak) and 1633 (strong) with row 697: the strongest column decides.
  EXPECT_EQ(Key(tonegen::Tones({{697.0, 20.0}, {1209.0, 20.0}, {1633.0, 60.0}}, 512)), "A");
  EXPECT_EQ(Key(tonegen::Silence()), "");
  EXPECT_EQ(Key(tonegen::Tones({{697.0, 20.0}, {1209.0, 60.0}, {1633.0, 20.0}}, 512)), "1");
}

// Energy confined to one scanned bin chooses that bin's band, or nothing when the bin's integer
// frequency lies outside every band (bounds exclusive).
TEST_F(DetectorTest, EachScannedBinBelongsToItsBandOrToNone) {
  // Expected row per row-scan bin 42..61 (-1: no band).
  const int rowOf[20] = {-1, -1, 0, 0, -1, -1, 1, 1, 1, -1, -1, 2, 2, 2, 2, -1, -1, 3, 3, 3};
  for (int k = 42; k <= 61; ++k) {
    SCOPED_TRACE("row bin " + std::to_string(k));
    const int row = rowOf[k - 42];
    // Column 1336 Hz is well inside column 1.
    const std::string got = Key(tonegen::Tones({{BinHz(k), 20.0}, {1336.0, 20.0}}, 512));
    EXPECT_EQ(got, row < 0 ? "" : std::string(1, tonegen::kPad[row][1]));
    Key(tonegen::Silence());
  }
  const struct {
    int bin;
    int column;
  } columns[] = {{74, -1}, {75, -1}, {76, 0},  {77, 0},  {78, 0},  {82, -1}, {83, 1},
                 {84, 1},  {85, 1},  {86, 1},  {91, -1}, {92, 2},  {93, 2},  {94, 2},
                 {95, 2},  {101, -1}, {102, 3}, {103, 3}, {104, 3}, {105, 3}};
  for (const auto& c : columns) {
    SCOPED_TRACE("column bin " + std::to_string(c.bin));
    // Row 770 Hz is well inside row 1.
    const std::string got = Key(tonegen::Tones({{770.0, 20.0}, {BinHz(c.bin), 20.0}}, 512));
    EXPECT_EQ(got, c.column < 0 ? "" : std::string(1, tonegen::kPad[1][c.column]));
    Key(tonegen::Silence());
  }
}

TEST_F(DetectorTest, ThresholdAccess) {
  const struct {
    float set, get, effective;
  } cases[] = {{0.0f, 1.0f, 0.6f},  {1.0f, 1.0f, 0.6f}, {-5.0f, 1.0f, 0.6f},
               {1.5f, 1.5f, 1.5f},  {14.0f, 14.0f, 14.0f}, {10.0f, 10.0f, 10.0f}};
  EXPECT_EQ(det.GetThreshold(), 14.0f);
  for (const auto& c : cases) {
    det.SetThreshold(c.set);
    EXPECT_EQ(det.GetThreshold(), c.get) << c.set;
    EXPECT_EQ(det.EffectiveThreshold(), c.effective) << c.set;
  }
}

TEST_F(DetectorTest, WholeNumberMagnitudeMustExceedTheThreshold) {
  // Bin-centred tones on bins 45 and 77 (key 1): amplitude 5 reads 14.1 (whole 14, not above
  // 14), amplitude 6 reads 17.
  auto pair = [](double a) { return tonegen::Tones({{BinHz(45), a}, {BinHz(77), a}}, 512); };
  EXPECT_EQ(Key(pair(5)), "");
  EXPECT_EQ(Key(pair(6)), "1");
  Key(tonegen::Silence());
  det.SetThreshold(200);
  EXPECT_EQ(Key(tonegen::Key('1')), "");
  // The lowest threshold admits a whole-number magnitude of 1 (amplitude 0.5 reads 1.4).
  det.SetThreshold(1);
  EXPECT_EQ(Key(pair(0.5)), "1");
}

TEST_F(DetectorTest, BlocksSlideTheWindowAndOversizedBlocksAreIgnored) {
  const auto tone = tonegen::Tones({{BinHz(45), 20.0}}, 512);
  const double full = 2.0 * std::sqrt(2.0) * 20.0;

  // Two half blocks: the window holds half silence, then all tone.
  Load(tonegen::Silence());
  Samples first(tone.begin(), tone.begin() + 256), second(tone.begin() + 256, tone.end());
  Load(first);
  EXPECT_NEAR(det.Magnitude(45), full / 2, 0.5);
  Load(second);
  EXPECT_NEAR(det.Magnitude(45), full, 0.5);

  CSampleBlock normal{tone.data(), nullptr, 7, 512};
  det.LoadBlock(normal);
  EXPECT_EQ(normal.nIndex, 7u + 512u);

  // 513 samples: nothing changes, not even the index; the last spectrum stays.
  det.Transform();
  const double before = det.Magnitude(45);
  const auto big = tonegen::Silence(513);
  CSampleBlock oversized{big.data(), nullptr, 3, 513};
  det.LoadBlock(oversized);
  EXPECT_EQ(oversized.nIndex, 3u);
  EXPECT_EQ(det.Magnitude(45), before);
}

TEST_F(DetectorTest, ConstantInputHasNoSpectrumAboveBinZero) {
  for (int value : {128, 0, 255, 77}) {
    SCOPED_TRACE(value);
    const auto block = tonegen::Constant(static_cast<std::uint8_t>(value));
    for (int i = 0; i < 4; ++i) {  // the noise counter must not creep up either
      Load(block);
      for (int k = 1; k < 256; ++k) ASSERT_EQ(det.Magnitude(k), 0.0) << k;
      EXPECT_EQ(det.DecideKey(), "");
      EXPECT_FALSE(det.IsNoisyBlock());
      EXPECT_FALSE(det.IsLowFrequency());
      EXPECT_FALSE(det.IsBroadbandOnset());
    }
  }
}

TEST_F(DetectorTest, SilenceIsReportedAfterFiveSecondsAndEveryFiveSecondsAfter) {
  const auto silence = tonegen::Silence();
  const auto hum = tonegen::Hum();
  const struct {
    const Samples* block;
    DWORD now;
    bool silent;
  } steps[] = {
      {&silence, 1000, false},  // first call starts the timer
      {&silence, 6000, false},  // exactly 5000 ms is not more
      {&silence, 6001, true},
      {&silence, 6064, false},
      {&silence, 11001, false},
      {&silence, 11002, true},
      {&hum, 11100, false},     // sound restarts the stretch
      {&silence, 16100, false},
      {&silence, 16101, true},
      // Across the wrap of the tick count: 5000 ms still means 5000 ms.
      {&hum, 0xFFFFF000u, false},
      {&silence, 0xFFFFF040u, false},
      {&silence, 0x00000100u, false},
      {&silence, 0x00000388u, false},
      {&silence, 0x00000389u, true},
  };
  for (const auto& s : steps) {
    Load(*s.block);
    EXPECT_EQ(det.IsSilent(s.now), s.silent) << s.now;
  }
}

TEST_F(DetectorTest, OnlyTheFirstBlockOfABroadbandRunIsAnOnset) {
  const bool expected[] = {true, false, false, false, false};
  for (int i = 0; i < 5; ++i) {
    Load(tonegen::Noise(512, 10 + i));
    EXPECT_EQ(det.IsBroadbandOnset(), expected[i]) << i;
  }
  Load(tonegen::Key('5'));  // a narrow block ends the run
  EXPECT_FALSE(det.IsBroadbandOnset());
  Load(tonegen::Noise(512, 99));
  EXPECT_TRUE(det.IsBroadbandOnset());
}

TEST_F(DetectorTest, LowFrequencyNeedsAllFourLowBins) {
  Load(tonegen::LowRumble());
  EXPECT_TRUE(det.IsLowFrequency());
  Load(tonegen::Tones({{BinHz(1), 10}, {BinHz(2), 10}, {BinHz(3), 10}}, 512));
  EXPECT_FALSE(det.IsLowFrequency());
  Load(tonegen::LowRumble(512, 2.0));  // each bin reads 5.7, below 8
  EXPECT_FALSE(det.IsLowFrequency());
  Load(tonegen::Key('0'));
  EXPECT_FALSE(det.IsLowFrequency());
}

TEST_F(DetectorTest, LoudBinsAddUpAcrossBlocksUntilTheThird) {
  // With threshold 100 the noise level is 1.0; one bin-centred tone gives one loud bin.
  det.SetThreshold(100);
  const auto one = tonegen::Tones({{BinHz(10), 2.0}}, 512);
  const bool expected[] = {false, false, true, false, false, true};
  for (int i = 0; i < 6; ++i) {
    Load(one);
    EXPECT_EQ(det.IsNoisyBlock(), expected[i]) << i;
  }
  // A reset from the host starts the count again.
  Load(one);
  Load(one);
  EXPECT_FALSE(det.IsNoisyBlock());
  EXPECT_FALSE(det.IsNoisyBlock());
  det.ResetNoiseCounter();
  EXPECT_FALSE(det.IsNoisyBlock());
  EXPECT_FALSE(det.IsNoisyBlock());
  EXPECT_TRUE(det.IsNoisyBlock());
  // Three loud bins in one block are enough at once.
  Load(tonegen::Tones({{BinHz(10), 2.0}, {BinHz(30), 2.0}, {BinHz(60), 2.0}}, 512));
  EXPECT_TRUE(det.IsNoisyBlock());
  // Bins above N/4 - 1 (1984 Hz) do not count.
  Load(tonegen::Tones({{BinHz(128), 40.0}, {BinHz(200), 40.0}}, 512));
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(det.IsNoisyBlock());
}

}  // namespace
