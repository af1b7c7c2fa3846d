// The key-tone sounds played into the cable and captured back, as the start-up self-test does,
// are heard by the key-tone detector as the keys they stand for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/ui/tone_waves.h"
#include "dtmf_filter/DTMFDetector.h"
#include "platform/audio/devices.h"
#include "platform/audio/wave_file.h"

namespace {

constexpr std::size_t kBlock = 512;

// Plays `image` into the cable after `lead` samples of silence (which shifts the sound against
// the capture blocks) and runs what the capture side receives through the detector block by
// block; returns the keys it reports, in order.
std::string KeysHeard(const std::vector<BYTE>& image, float threshold, std::size_t lead = 0) {
  rv::audio::WaveImage wave;
  EXPECT_TRUE(rv::audio::ParseWave(image.data(), image.size(), wave));
  rv::audio::Pcm pcm = rv::audio::ToMono16(wave, 8000);
  pcm.samples.insert(pcm.samples.begin(), lead, 0);

  auto cable = rv::audio::Cable::Instance();
  cable->AddCapture();
  cable->Play(pcm.samples.data(), pcm.samples.size());

  CDTMFDetector detector(static_cast<int>(kBlock), 8000);
  detector.SetThreshold(threshold);
  std::string keys;
  std::vector<BYTE> captured(kBlock);
  const std::size_t blocks = pcm.samples.size() / kBlock + 3;  // and some silence after
  for (std::size_t b = 0; b < blocks; ++b) {
    cable->Capture(captured.data(), kBlock);
    CSampleBlock block;
    block.pData = captured.data();
    block.nSamples = static_cast<DWORD>(kBlock);
    detector.LoadBlock(block);
    detector.Transform();
    keys += detector.DecideKey();
  }
  cable->RemoveCapture();
  return keys;
}

// Whatever the alignment of the sound against the capture blocks. The key filter reports a key
// once per press and needs a block without the pair to release it; the 0.1 s pause between 7
// and A is shorter than two blocks, so at most alignments the two merge into one press. The
// start-up self-test only needs some key.
TEST(ToneDetection, KeySoundsAreHeardAsTheirKeys) {
  int bothKeys = 0;
  for (std::size_t lead = 0; lead < kBlock; lead += 32) {
    SCOPED_TRACE(lead);
    // 10: the threshold the filter starts with when nothing is stored.
    std::string linkTest = KeysHeard(MakeLinkTestSignalWave(), 10.0f, lead);
    EXPECT_TRUE(linkTest == "7" || linkTest == "7A") << linkTest;
    bothKeys += linkTest == "7A";
    EXPECT_EQ("D", KeysHeard(MakeIncomingSignalWave(), 10.0f, lead));
    // The self-test lowers the threshold to 1 while it plays the link test.
    EXPECT_FALSE(KeysHeard(MakeLinkTestSignalWave(), 1.0f, lead).empty());
  }
  // Where the pause does span a whole block, the A is there to be heard.
  EXPECT_GT(bothKeys, 0);
}

// The cable brings every sound we play back to the filter: the call-progress sounds must not
// be taken for keys.
TEST(ToneDetection, CallProgressSoundsAreNotKeys) {
  for (std::size_t lead = 0; lead < kBlock; lead += 32) {
    SCOPED_TRACE(lead);
    EXPECT_EQ("", KeysHeard(MakeDialToneWave(), 10.0f, lead));
    EXPECT_EQ("", KeysHeard(MakeErrorBeepWave(), 10.0f, lead));
    EXPECT_EQ("", KeysHeard(MakeBusyToneWave(), 10.0f, lead));
  }
}

}  // namespace
