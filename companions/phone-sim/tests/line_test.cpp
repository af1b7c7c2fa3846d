// The whole line on the virtual clock: the telephone's keys and the dialer's own tones meet in
// the cable, and the key filter's engine listens to what the cable captures, one 512-sample
// block every 64 ms. The dialer stops its tone as soon as a key is heard, so the tone ends
// abruptly in the middle of the keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "companions/phone-sim/keypad.h"
#include "dialer/ui/tone_waves.h"
#include "dtmf_filter/FilterEngine.h"
#include "platform/audio/devices.h"
#include "platform/audio/wave_file.h"
#include "platform/core/core.h"

namespace {

constexpr std::size_t kBlock = 512;

class Events final : public IFilterEvents {
 public:
  std::string keys;
  std::vector<std::string> commands;
  void Detected(std::string& n) override { keys += n; }
  void CallCommand(std::string& n) override { commands.push_back("CallCommand " + n); }
  void EndCallCommand() override { commands.push_back("EndCallCommand"); }
  void AcceptCall() override { commands.push_back("AcceptCall"); }
  void RejectCall() override { commands.push_back("RejectCall"); }
  void Switch() override { commands.push_back("Switch"); }
  void Offhook() override { commands.push_back("Offhook"); }
  void PowerOn() override { commands.push_back("PowerOn"); }
  void PowerOff() override { commands.push_back("PowerOff"); }
};

std::vector<std::int16_t> Samples(const std::vector<BYTE>& image) {
  rv::audio::WaveImage wave;
  EXPECT_TRUE(rv::audio::ParseWave(image.data(), image.size(), wave));
  return rv::audio::ToMono16(wave, 8000).samples;
}

struct Line {
  std::vector<std::int16_t> tone;  // looped until the first key is heard
  std::size_t toneFrom = 0;        // where in the tone the keys begin
  std::size_t lead = 0;            // silence before the keys: their place against the blocks
  std::string keys;
  phone::KeyStyle style;
};

// The telephone presses `line.keys` while the dialer's tone plays back into the cable; the
// tone stops once the engine has heard a key.
Events Listen(const Line& line) {
  rv::clock::UseVirtualClock(100000);
  Events events;
  {
    CFilterEngine engine(&events, nullptr, 100000);
    auto cable = rv::audio::Cable::Instance();
    auto phone = std::make_shared<rv::audio::QueuedPhone>();
    cable->AttachPhone(phone);
    cable->AddCapture();

    std::vector<std::int16_t> pressed(line.lead, 0);
    phone::AppendSilence(pressed, 1000);  // the tone alone first
    phone::AppendKeys(pressed, line.keys, line.style);
    phone::AppendSilence(pressed, 1000);
    phone->Queue(pressed);

    std::size_t at = line.toneFrom;
    std::vector<std::int16_t> slice(kBlock);
    std::vector<BYTE> captured(kBlock);
    for (std::size_t b = 0; b < pressed.size() / kBlock; ++b) {
      if (events.keys.empty()) {
        for (auto& s : slice) s = line.tone[at++ % line.tone.size()];
        cable->Play(slice.data(), slice.size());
      }
      cable->Capture(captured.data(), kBlock);
      rv::clock::Advance(64);
      CSampleBlock block{captured.data(), nullptr, 0, static_cast<DWORD>(kBlock)};
      engine.Listen(block);
    }
    cable->RemoveCapture();
    cable->AttachPhone(nullptr);
  }
  rv::clock::UseRealClock();
  return events;
}

// Dialling right after "*#" brought the dial tone back: the first digit stops it. Each key
// sounds for 150 ms, long enough to span two blocks, and none may go unheard, nor may the
// keys pressed over the tone be taken for a telephone being switched on.
TEST(Line, NumberDialledOverTheDialToneIsHeardWhole) {
  Line line;
  line.tone = Samples(MakeDialToneWave());
  line.keys = "4930123456#";
  line.style.toneMs = 150;
  line.style.pauseMs = 150;
  for (line.toneFrom = 0; line.toneFrom < line.tone.size(); line.toneFrom += 1399) {
    for (line.lead = 0; line.lead < kBlock; line.lead += 32) {
      SCOPED_TRACE(testing::Message() << "tone from " << line.toneFrom << ", lead " << line.lead);
      const Events e = Listen(line);
      EXPECT_EQ(e.keys, "4930123456#");
      EXPECT_EQ(e.commands, std::vector<std::string>{"CallCommand 4930123456"});
    }
  }
}

// "*#" pressed while the error beep repeats ends the call: the beep next to the 1336 Hz column
// band must not turn the "*" into a "0".
TEST(Line, StarHashOverTheErrorBeepEndsTheCall) {
  Line line;
  line.tone = Samples(MakeErrorBeepWave());
  line.keys = "*#";
  for (line.toneFrom = 0; line.toneFrom < line.tone.size(); line.toneFrom += 83) {
    for (line.lead = 0; line.lead < kBlock; line.lead += 32) {
      SCOPED_TRACE(testing::Message() << "tone from " << line.toneFrom << ", lead " << line.lead);
      const Events e = Listen(line);
      EXPECT_EQ(e.keys, "*#");
      EXPECT_EQ(e.commands, std::vector<std::string>{"EndCallCommand"});
    }
  }
}

}  // namespace
