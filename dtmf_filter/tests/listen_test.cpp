// Listen: the per-block step, on the virtual clock with blocks every 64 ms.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "dtmf_filter/FilterEngine.h"
#include "dtmf_filter/tests/tone_gen.h"
#include "platform/core/core.h"
#include "platform/window/msgbox.h"

namespace {

using Samples = std::vector<std::uint8_t>;
using Events = std::vector<std::string>;

// Records each event as "Name[ arg]" with the tick it came at and the collected keys the
// handler saw.
class Sink : public IFilterEvents {
 public:
  CFilterEngine* engine = nullptr;
  Events events;
  std::vector<DWORD> ticks;
  std::vector<std::string> collected;
  bool throwOnDetected = false;

  void Detected(std::string& n) override {
    Note("Detected " + n);
    n = "junk";  // the host's copy only
    if (throwOnDetected) throw std::runtime_error("handler failed");
  }
  void CallCommand(std::string& n) override { Note("CallCommand " + n); }
  void EndCallCommand() override { Note("EndCallCommand"); }
  void AcceptCall() override { Note("AcceptCall"); }
  void RejectCall() override { Note("RejectCall"); }
  void Offhook() override { Note("Offhook"); }
  void Switch() override { Note("Switch"); }
  void PowerOn() override { Note("PowerOn"); }
  void PowerOff() override { Note("PowerOff"); }

  // Events other than Detected.
  Events Commands() const {
    Events out;
    for (const auto& e : events)
      if (e.rfind("Detected", 0) != 0) out.push_back(e);
    return out;
  }
  DWORD TickOf(const std::string& name) const {
    for (std::size_t i = 0; i < events.size(); ++i)
      if (events[i] == name) return ticks[i];
    return 0;
  }

 private:
  void Note(std::string e) {
    events.push_back(std::move(e));
    ticks.push_back(GetTickCount());
    collected.push_back(engine->CollectedString());
  }
};

class ListenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::clock::UseVirtualClock(0);
    rv::msgbox::ClearRecords();
    sink = Sink();
    engine = std::make_unique<CFilterEngine>(&sink, nullptr, 0);
    sink.engine = engine.get();
  }
  void TearDown() override {
    engine.reset();
    rv::clock::UseRealClock();
  }

  // Each whole block is processed 64 ms after the previous one, as the device delivers them.
  void Feed(const Samples& s) {
    ASSERT_EQ(s.size() % 512, 0u);
    for (std::size_t at = 0; at < s.size(); at += 512) {
      rv::clock::Advance(64);
      CSampleBlock block{s.data() + at, nullptr, 0, 512};
      engine->Listen(block);
    }
  }
  void Blocks(const Samples& block, int count) {
    for (int i = 0; i < count; ++i) Feed(block);
  }
  // A press of one block and a gap of one silent block.
  void Press(const std::string& keys, const Samples& gap = tonegen::Silence()) {
    for (char k : keys) {
      Feed(tonegen::Key(k));
      Feed(gap);
    }
  }
  // Ordinary audio for `ms` milliseconds (whole blocks).
  void Hum(int ms) { Blocks(tonegen::Hum(), ms / 64); }

  Sink sink;
  std::unique_ptr<CFilterEngine> engine;
};

TEST_F(ListenTest, NumberEndedByHashIsCalledWithTheKeysCollected) {
  Press("123#");
  EXPECT_EQ(sink.events, (Events{"Detected 1", "Detected 2", "Detected 3", "Detected #",
                                 "CallCommand 123"}));
  // Inside Detected the new key is already collected; inside CallCommand the whole sequence.
  EXPECT_EQ(sink.collected, (std::vector<std::string>{"1", "12", "123", "123#", "123#"}));
  EXPECT_EQ(engine->CollectedString(), "");
  EXPECT_EQ(engine->GetLineState(), CFilterEngine::kActive);
}

TEST_F(ListenTest, CommandsEmptyTheCollectionAndMoveTheLineState) {
  const struct {
    const char* keys;
    Events commands;
    const char* collected;
    CFilterEngine::LineState line;
  } cases[] = {
      {"*#", {"EndCallCommand"}, "", CFilterEngine::kInactive},
      {"*2", {"RejectCall"}, "*2", CFilterEngine::kInactive},
      {"*#*1", {"EndCallCommand", "AcceptCall"}, "*1", CFilterEngine::kActive},
      {"*#4#", {"EndCallCommand", "CallCommand 4"}, "", CFilterEngine::kActive},
      {"**5", {"Switch"}, "**5", CFilterEngine::kActive},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    Press(c.keys);
    EXPECT_EQ(sink.Commands(), c.commands);
    EXPECT_EQ(engine->CollectedString(), c.collected);
    EXPECT_EQ(engine->GetLineState(), c.line);
  }
}

TEST_F(ListenTest, APauseOfMoreThanTenSecondsStartsAFreshSequence) {
  const auto hum = tonegen::Hum();  // gaps with sound, so no PowerOff comes in between
  Press("12", hum);
  const DWORD second = sink.TickOf("Detected 2");
  // A key 10000 ms after the previous one continues the sequence...
  rv::clock::SetVirtualTick(second + 10000 - 64);
  Press("*", hum);
  EXPECT_EQ(engine->CollectedString(), "12*");
  // ...one 10001 ms after it starts afresh: the number and the pending * are forgotten.
  rv::clock::SetVirtualTick(sink.TickOf("Detected *") + 10001 - 64);
  Press("1", hum);
  EXPECT_EQ(engine->CollectedString(), "1");
  Press("#", hum);
  EXPECT_EQ(sink.Commands(), (Events{"CallCommand 1"}));
}

TEST_F(ListenTest, ClearStartsANewSequenceFromCollecting) {
  Press("56*");
  engine->Clear();
  EXPECT_EQ(engine->CollectedString(), "");
  EXPECT_EQ(engine->Interpreter().GetState(), CKeySequenceInterpreter::kCollecting);
  Press("1#");
  EXPECT_EQ(sink.Commands(), (Events{"CallCommand 1"}));
}

TEST_F(ListenTest, BurstThenOrdinaryAudioRaisesPowerOnAfter500ms) {
  Feed(tonegen::Noise());
  const DWORD onset = GetTickCount();
  Hum(640);
  EXPECT_EQ(sink.Commands(), (Events{"PowerOn"}));
  EXPECT_EQ(sink.TickOf("PowerOn"), onset + 512);  // first block later than onset + 500
  EXPECT_EQ(engine->GetLineState(), CFilterEngine::kActive);
}

TEST_F(ListenTest, KeysAreDecidedWhileABurstWaits) {
  Feed(tonegen::Noise());
  Press("7");
  Hum(512);
  EXPECT_EQ(sink.events, (Events{"Detected 7", "PowerOn"}));
}

TEST_F(ListenTest, LowFrequencyWithinTheBurstWaitTurnsItIntoAnOffHookEpisode) {
  Feed(tonegen::Noise());
  Hum(128);
  Blocks(tonegen::LowRumble(), 2);
  const DWORD lastLow = GetTickCount();
  Hum(1024);
  EXPECT_EQ(sink.Commands(), (Events{"Offhook"}));
  EXPECT_EQ(sink.TickOf("Offhook"), lastLow + 512);
  EXPECT_EQ(engine->GetLineState(), CFilterEngine::kOffHook);
}

TEST_F(ListenTest, ThreeLowBlocksRaiseOneOffhookAndKeysStillCount) {
  Blocks(tonegen::LowRumble(), 3);
  const DWORD lastLow = GetTickCount();
  Press("4");  // inside the 500 ms the key decision goes on
  Hum(2000);
  EXPECT_EQ(sink.events, (Events{"Detected 4", "Offhook"}));
  EXPECT_EQ(sink.TickOf("Offhook"), lastLow + 512);
}

// A single low-frequency block is a click: it closes after 500 ms without Offhook, keys are
// detected meanwhile, and detection is never suspended.
TEST_F(ListenTest, ASingleLowBlockEndsSilentlyWithoutSuspendingKeys) {
  Feed(tonegen::LowRumble());
  Press("1");
  Hum(1000);
  Press("2");
  EXPECT_EQ(sink.events, (Events{"Detected 1", "Detected 2"}));
  // Another single block much later is a click again, not the second of an episode.
  Feed(tonegen::LowRumble());
  Hum(2000);
  EXPECT_EQ(sink.Commands(), Events{});
  // Two blocks 500 ms apart or less make an episode.
  Feed(tonegen::LowRumble());
  Hum(448);
  Feed(tonegen::LowRumble());
  Hum(1000);
  EXPECT_EQ(sink.Commands(), Events{"Offhook"});
}

// An episode closed by PowerOn (both waits over at the same block, PowerOn first) is closed
// entirely: a later single low block does not count as its third.
TEST_F(ListenTest, PowerOnClosesTheLowEpisodeWithItsCount) {
  Blocks(tonegen::LowRumble(), 2);
  Feed(tonegen::Noise());
  rv::clock::SetVirtualTick(GetTickCount() + 1000);
  Hum(64);
  EXPECT_EQ(sink.Commands(), Events{"PowerOn"});
  Feed(tonegen::LowRumble());
  Hum(2000);
  EXPECT_EQ(sink.Commands(), Events{"PowerOn"});
}

TEST_F(ListenTest, SilenceRaisesPowerOffOnceUntilTheLineIsActiveAgain) {
  Feed(tonegen::Noise());
  Hum(640);
  const auto silence = tonegen::Silence();
  Blocks(silence, 5000 / 64 + 2);
  EXPECT_EQ(sink.Commands(), (Events{"PowerOn", "PowerOff"}));
  EXPECT_EQ(engine->GetLineState(), CFilterEngine::kInactive);
  Blocks(silence, 60000 / 64);
  EXPECT_EQ(sink.Commands().size(), 2u);

  // EndCallCommand leaves the line inactive: silence stays quiet.
  Press("*#");
  Blocks(silence, 12000 / 64);
  EXPECT_EQ(sink.Commands(), (Events{"PowerOn", "PowerOff", "EndCallCommand"}));
  // CallCommand makes it active again: the next 5 s of silence raise PowerOff.
  Press("8#");
  Blocks(silence, 6000 / 64);
  EXPECT_EQ(sink.Commands(),
            (Events{"PowerOn", "PowerOff", "EndCallCommand", "CallCommand 8", "PowerOff"}));
}

TEST_F(ListenTest, WasNoiseLatchesOnTheThirdNoisyBlockInARow) {
  const auto key = tonegen::Key('5');
  const auto silence = tonegen::Silence();
  const struct {
    const Samples* block;
    bool after;
  } steps[] = {{&key, false}, {&key, false}, {&silence, false},  // a quiet block breaks the run
               {&key, false}, {&key, false}, {&key, true},       {&silence, true}};
  for (const auto& s : steps) {
    Feed(*s.block);
    EXPECT_EQ(engine->GetWasNoise(), s.after);
  }
  // The host re-arms the latch; the check runs again from the next block.
  engine->SetWasNoise(false);
  Blocks(key, 2);
  EXPECT_FALSE(engine->GetWasNoise());
  Feed(key);
  EXPECT_TRUE(engine->GetWasNoise());
}

TEST_F(ListenTest, AFailingHandlerIsReportedAndTheBlockGoesOn) {
  sink.throwOnDetected = true;
  Press("5#");
  // The handler's change to its copy of the key did not reach the engine either.
  EXPECT_EQ(sink.events, (Events{"Detected 5", "Detected #", "CallCommand 5"}));
  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Error Listen");
  EXPECT_EQ(boxes[0].caption, "Listen Function");
  EXPECT_EQ(boxes[0].flags, MB_OK);
}

// Clear and the collected keys may be used from the host's thread while blocks are analysed.
TEST_F(ListenTest, ClearAndCollectedStringAreSafeDuringABlock) {
  rv::clock::UseRealClock();
  std::atomic<bool> done{false};
  std::thread host([&] {
    while (!done.load()) {
      engine->Clear();
      const std::string s = engine->CollectedString();
      EXPECT_LE(s.size(), 64u);
    }
  });
  for (int i = 0; i < 40; ++i) {
    CRITICAL_SECTION* lock = engine->EngineLock();
    const auto key = tonegen::Key("1234567890ABCD*#"[i % 16]);
    const auto silence = tonegen::Silence();
    for (const Samples* s : {&key, &silence}) {
      CSampleBlock block{s->data(), nullptr, 0, 512};
      EnterCriticalSection(lock);
      engine->Listen(block);
      LeaveCriticalSection(lock);
    }
  }
  done = true;
  host.join();
  EXPECT_EQ(std::count_if(sink.events.begin(), sink.events.end(),
                          [](const std::string& e) { return e.rfind("Detected", 0) == 0; }),
            40);
}

}  // namespace
