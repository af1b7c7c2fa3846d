// The capture engine on the step device: start and stop sequences, the buffer ring, the
// "Recorder" boxes, the capture thread, and start/stop while keys flow.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dtmf_filter/FilterEngine.h"
#include "dtmf_filter/tests/tone_gen.h"
#include "platform/audio/devices.h"
#include "platform/core/core.h"
#include "platform/window/msgbox.h"

namespace {

using Samples = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Every waveIn call the recorder makes, as text.
std::mutex g_callsMutex;
// Both the capture thread (through Requeue) and the test thread add to this log, so every access
// holds g_callsMutex; entries keep the order in which the calls were made.
Strings g_calls;
// Index subtracts this pointer, so "prepare 3" names m_headers[3]; SetUp points it at the current
// engine's header 0.
WAVEHDR* g_headers = nullptr;  // the recorder's header 0, to name headers by index
// What the logging open returns for a WAVE_FORMAT_QUERY in place of asking the device; SetUp puts
// it back to no error.
MMRESULT g_queryResult = MMSYSERR_NOERROR;

void Note(std::string call) {
  std::lock_guard lock(g_callsMutex);
  g_calls.push_back(std::move(call));
}
std::string Index(LPWAVEHDR h) { return std::to_string(h - g_headers); }

// Each entry logs the call and then forwards it to the real waveIn function, except the format
// query, which returns g_queryResult. An open is logged as "open mapper event" only when it names
// WAVE_MAPPER, passes exactly CALLBACK_EVENT and has a non-null event.
const WaveInApi kLoggingApi = {
    [](LPHWAVEIN h, UINT id, LPCWAVEFORMATEX f, DWORD_PTR cb, DWORD_PTR inst, DWORD flags) {
      if (flags & WAVE_FORMAT_QUERY) {
        Note("query " + std::to_string(id));
        return g_queryResult;
      }
      Note(id == WAVE_MAPPER && flags == CALLBACK_EVENT && cb ? "open mapper event" : "open ?");
      return waveInOpen(h, id, f, cb, inst, flags);
    },
    [](HWAVEIN h) { Note("close"); return waveInClose(h); },
    [](HWAVEIN h, LPWAVEHDR w, UINT n) { Note("prepare " + Index(w)); return waveInPrepareHeader(h, w, n); },
    [](HWAVEIN h, LPWAVEHDR w, UINT n) { Note("unprepare " + Index(w)); return waveInUnprepareHeader(h, w, n); },
    [](HWAVEIN h, LPWAVEHDR w, UINT n) { Note("add " + Index(w)); return waveInAddBuffer(h, w, n); },
    [](HWAVEIN h) { Note("start"); return waveInStart(h); },
    [](HWAVEIN h) { Note("reset"); return waveInReset(h); },
};

// Swapping the log out means each expectation sees only the calls made since the previous take.
Strings TakeCalls() {
  std::lock_guard lock(g_callsMutex);
  Strings out;
  out.swap(g_calls);
  return out;
}

// Detector events go into the sink's own list, but ApplyStoredThreshold writes to the global call
// log. That places "threshold" in order among the device calls, ahead of the query that Open
// makes.
class Sink final : public IFilterEvents, public IFilterHost {
 public:
  void Detected(std::string& n) override { Note("Detected " + n); }
  void CallCommand(std::string& n) override { Note("CallCommand " + n); }
  void EndCallCommand() override { Note("EndCallCommand"); }
  void ApplyStoredThreshold() override {
    ::Note("threshold");
    if (failThreshold) throw std::runtime_error("registry gone");
  }
  HWND MessageOwner() override { return owner; }

  Strings Events() {
    std::lock_guard lock(m_mutex);
    return m_events;
  }
  // Waits (real time, generously) until `count` events have come.
  bool WaitForEvents(std::size_t count) {
    std::unique_lock lock(m_mutex);
    // Gives false if fewer than `count` events have come after 10 seconds.
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_events.size() >= count; });
  }

  std::atomic<bool> failThreshold{false};
  // The Error Start test compares this value with the box's owner, whereas the Recorder boxes are
  // expected to have a null owner.
  HWND owner = reinterpret_cast<HWND>(0x1234);

 private:
  void Note(std::string e) {
    std::lock_guard lock(m_mutex);
    m_events.push_back(std::move(e));
    m_cv.notify_all();
  }
  std::mutex m_mutex;
  std::condition_variable m_cv;
  Strings m_events;
};

class CaptureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::msgbox::ClearRecords();
    device = std::make_shared<rv::audio::StepDevice>();
    rv::audio::UseInputDevice(device);
    g_queryResult = MMSYSERR_NOERROR;
    engine = std::make_unique<CFilterEngine>(&sink, &sink);
    engine->Recorder().UseApi(kLoggingApi);
    // Header returns a const reference; only its address is used, for Index.
    g_headers = const_cast<WAVEHDR*>(&engine->Recorder().Header(0));
    // Drops the calls made while the engine was constructed and the logging API was installed.
    TakeCalls();
  }
  void TearDown() override {
    // The engine is destroyed while the step device is still installed, so its closing stop
    // sequence runs against that device.
    engine.reset();
    rv::audio::UseInputDevice(nullptr);
  }

  // The capture thread changes the index in Requeue under the engine lock, so it is read under the
  // same lock.
  int CurrentIndex() {
    CRITICAL_SECTION* lock = engine->EngineLock();
    EnterCriticalSection(lock);
    const int i = engine->Recorder().CurrentIndex();
    LeaveCriticalSection(lock);
    return i;
  }
  // Pushes one block and waits until the capture thread has analysed it.
  void PushBlock(const Samples& block) {
    // Each analysed block calls Requeue once, which moves the index by one modulo 8. A change
    // therefore shows the block was taken, and the loop polls for up to about 10 s.
    const int before = CurrentIndex();
    device->Push(block);
    for (int i = 0; i < 10000 && CurrentIndex() == before; ++i) Sleep(1);
    ASSERT_NE(CurrentIndex(), before) << "block not analysed";
  }
  // Each key is followed by a silence block, because the detector reports a press only once until
  // a block without a tone pair arrives.
  void Press(const std::string& keys) {
    for (char k : keys) {
      PushBlock(tonegen::Key(k));
      PushBlock(tonegen::Silence());
    }
  }
  Strings Boxes() {
    Strings out;
    for (const auto& r : rv::msgbox::Records()) out.push_back(r.caption + ": " + r.text);
    return out;
  }

  Sink sink;
  std::shared_ptr<rv::audio::StepDevice> device;
  std::unique_ptr<CFilterEngine> engine;
};

TEST_F(CaptureTest, StartOpensSevenBuffersAndEachBlockRequeuesTheOneBefore) {
  ASSERT_TRUE(engine->Start());
  // Order: the threshold, the format query on device 0, the event open, then prepare and add for
  // buffers 0..6, and start last.
  EXPECT_EQ(TakeCalls(), (Strings{"threshold", "query 0", "open mapper event", "prepare 0",
                                  "add 0", "prepare 1", "add 1", "prepare 2", "add 2",
                                  "prepare 3", "add 3", "prepare 4", "add 4", "prepare 5",
                                  "add 5", "prepare 6", "add 6", "start"}));
  // Real time as far as the system grants it (without the privilege: high).
  EXPECT_TRUE(GetPriorityClass(GetCurrentProcess()) == REALTIME_PRIORITY_CLASS ||
              GetPriorityClass(GetCurrentProcess()) == HIGH_PRIORITY_CLASS);
  const CWaveRecorder& rec = engine->Recorder();
  EXPECT_EQ(rec.OpenResult(), 0u);
  EXPECT_TRUE(rec.IsRunning());
  // rate x block align = 8000 x 1, which is 8 kHz mono 8-bit.
  EXPECT_EQ(rec.Format().nAvgBytesPerSec, 8000u);
  EXPECT_EQ(rec.Format().nBlockAlign, 1);
  for (int i = 0; i < 7; ++i) EXPECT_TRUE(rec.Header(i).dwFlags & WHDR_INQUEUE) << i;
  EXPECT_FALSE(rec.Header(7).dwFlags & WHDR_INQUEUE);

  PushBlock(tonegen::Silence());
  PushBlock(tonegen::Silence());
  // First block: the index is 0, so the previous buffer is 7; buffer 0 is unprepared, 7 is queued
  // and the index becomes 1. Second block: buffer 1 is unprepared and buffer 0 is queued again.
  EXPECT_EQ(TakeCalls(), (Strings{"unprepare 0", "prepare 7", "add 7",  // 7 joins the ring
                                  "unprepare 1", "prepare 0", "add 0"}));
  for (int i = 0; i < 10; ++i) PushBlock(tonegen::Silence());
  // Twelve blocks in all, so the index is 12 % 8 = 4.
  EXPECT_EQ(CurrentIndex(), 12 % 8);
  TakeCalls();

  engine->Stop();
  // The close succeeds, so Stop sets the open result to kClosed.
  EXPECT_EQ(TakeCalls(), (Strings{"reset", "close"}));
  EXPECT_EQ(rec.OpenResult(), CWaveRecorder::kClosed);
  EXPECT_FALSE(rec.IsRunning());
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(GetPriorityClass(GetCurrentProcess()), NORMAL_PRIORITY_CLASS);
  EXPECT_EQ(Boxes(), Strings{});
}

TEST_F(CaptureTest, KeysFlowAndStopEmptiesTheCollectionButKeepsTheSequence) {
  ASSERT_TRUE(engine->Start());
  Press("12");
  ASSERT_TRUE(sink.WaitForEvents(2));
  EXPECT_EQ(engine->CollectedString(), "12");
  engine->Stop();
  EXPECT_EQ(engine->CollectedString(), "");

  // Start after Stop: ring from index 0 again, interpreter and detector carry on.
  ASSERT_TRUE(engine->Start());
  EXPECT_EQ(engine->Recorder().CurrentIndex(), 0);
  Press("3#");
  ASSERT_TRUE(sink.WaitForEvents(5));
  // Stop emptied the collected string, but the key sequence continued across it, so "#" ends "123"
  // with 1 and 2 pressed before the stop.
  EXPECT_EQ(sink.Events(), (Strings{"Detected 1", "Detected 2", "Detected 3", "Detected #",
                                    "CallCommand 123"}));
}

TEST_F(CaptureTest, StopWithoutStartAndStopTwiceMakeNoFurtherDeviceCalls) {
  engine->Stop();
  EXPECT_EQ(TakeCalls(), Strings{});
  ASSERT_TRUE(engine->Start());
  TakeCalls();
  engine->Stop();
  engine->Stop();
  // After the first Stop the open result is kClosed, so the second Stop returns before touching
  // the device.
  EXPECT_EQ(TakeCalls(), (Strings{"reset", "close"}));
  // The destructor's Stop returns early, and its retry branch needs an open result of 0, so
  // neither makes a call.
  engine.reset();  // destruction runs the stop sequence once more
  EXPECT_EQ(TakeCalls(), Strings{});
  EXPECT_EQ(Boxes(), Strings{});
}

// A second Start while recording keeps the recording under way (no second open), and Stop
// still stops it.
TEST_F(CaptureTest, StartWhileRecordingKeepsTheRecordingStoppable) {
  ASSERT_TRUE(engine->Start());
  TakeCalls();
  EXPECT_TRUE(engine->Start());
  // The second Start still applies the threshold, but Open returns at its m_bRunning check with no
  // device calls.
  EXPECT_EQ(TakeCalls(), Strings{"threshold"});
  Press("5");
  ASSERT_TRUE(sink.WaitForEvents(1));
  engine->Stop();
  // One press is two blocks and so two Requeues; then the one open handle is reset and closed.
  EXPECT_EQ(TakeCalls(), (Strings{"unprepare 0", "prepare 7", "add 7", "unprepare 1",
                                  "prepare 0", "add 0", "reset", "close"}));
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(Boxes(), Strings{});
}

TEST_F(CaptureTest, OpenFailuresAreShownInRecorderBoxes) {
  // The expected text comes from the same waveInGetErrorText call that Open uses.
  char nodriver[MAXERRORLENGTH] = "";
  waveInGetErrorText(MMSYSERR_NODRIVER, nodriver, sizeof nodriver);
  // A refused format stops Open before the real open, so the open result stays kClosed. The other
  // two cases record the open's failure code; only ALLOCATED gets the recorder's own wording.
  const struct {
    const char* name;
    MMRESULT query, open;
    std::string box;
    MMRESULT openResult;
  } cases[] = {
      {"format refused", WAVERR_BADFORMAT, 0, "Recorder: Format is not supported",
       CWaveRecorder::kClosed},
      {"device busy", 0, MMSYSERR_ALLOCATED, "Recorder: The audio device is in use.",
       MMSYSERR_ALLOCATED},
      {"other error", 0, MMSYSERR_NODRIVER, std::string("Recorder: ") + nodriver,
       MMSYSERR_NODRIVER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    rv::msgbox::ClearRecords();
    g_queryResult = c.query;
    // The query result is set through g_queryResult; this sets the code the step device's next
    // open returns.
    device->FailNextOpen(c.open);
    EXPECT_FALSE(engine->Start());
    EXPECT_EQ(Boxes(), Strings{c.box});
    EXPECT_EQ(rv::msgbox::Records().at(0).owner, nullptr);
    EXPECT_EQ(rv::msgbox::Records().at(0).flags, MB_OK);
    EXPECT_EQ(engine->Recorder().OpenResult(), c.openResult);
    EXPECT_FALSE(engine->Recorder().IsRunning());
    TakeCalls();
    // The open result is not NOERROR, so Stop returns at once.
    engine->Stop();  // nothing is open: no device calls
    EXPECT_EQ(TakeCalls(), Strings{});
  }
  // The device works again: Start succeeds.
  g_queryResult = 0;
  device->FailNextOpen(0);
  EXPECT_TRUE(engine->Start());
}

TEST_F(CaptureTest, AFailureInTheStartSequenceIsErrorStart) {
  // ApplyStoredThreshold throws, and Start turns this into a single "Error Start" box owned by the
  // host window. The threshold comes before the query, so the device is never opened.
  sink.failThreshold = true;
  EXPECT_FALSE(engine->Start());
  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error Start");
  EXPECT_EQ(boxes[0].caption, "Tonesift");
  EXPECT_EQ(boxes[0].owner, sink.owner);
  EXPECT_FALSE(device->IsOpen());
}

TEST_F(CaptureTest, ACardThatFailsWhileRecordingStopsCleanly) {
  ASSERT_TRUE(engine->Start());
  Press("7");
  ASSERT_TRUE(sink.WaitForEvents(1));
  // After Fail the pushed key is lost, yet Stop still closes the device, and a new Start detects 9
  // with no 8 in between.
  device->Fail();
  device->Push(tonegen::Key('8'));  // lost: the card is gone
  engine->Stop();
  EXPECT_FALSE(device->IsOpen());
  ASSERT_TRUE(engine->Start());
  Press("9");
  ASSERT_TRUE(sink.WaitForEvents(2));
  EXPECT_EQ(sink.Events(), (Strings{"Detected 7", "Detected 9"}));
}

// A capture thread never resumed (no Start) ends at shutdown instead of staying suspended.
TEST_F(CaptureTest, AThreadNeverResumedEndsAtShutdown) {
  // Shutdown ends a thread that was never resumed, with exit code 0 and no events.
  engine->Thread().Shutdown();
  DWORD code = STILL_ACTIVE;
  EXPECT_TRUE(GetExitCodeThread(engine->Thread().Handle(), &code));
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(sink.Events(), Strings{});
}

// Start, stop and restart while keys keep arriving and the host reads and clears the
// collection; run under ThreadSanitizer.
TEST_F(CaptureTest, StartStopAndRestartWhileKeysFlow) {
  std::atomic<bool> done{false};
  // Cycles through all 16 keys, each followed by 512 samples of silence, about once per
  // millisecond.
  std::thread phone([&] {
    const std::string keys = "0123456789ABCD*#";
    for (int i = 0; !done.load(); ++i) {
      device->Push(tonegen::Key(keys[i % 16]));
      device->PushSilence(512);
      Sleep(1);
    }
  });
  // Reads and clears the collection and changes detector state while Start and Stop run on this
  // thread.
  std::thread host([&] {
    while (!done.load()) {
      engine->CollectedString();
      engine->Clear();
      engine->SetWasNoise(false);
      engine->Detector().SetThreshold(10);
      Sleep(1);
    }
  });
  // Twenty rounds of Start, about 5 ms of capture, then Stop.
  for (int round = 0; round < 20; ++round) {
    ASSERT_TRUE(engine->Start());
    Sleep(5);
    engine->Stop();
  }
  done = true;
  phone.join();
  host.join();
  EXPECT_FALSE(device->IsOpen());
  EXPECT_EQ(Boxes(), Strings{});

  // Still in working order afterwards.
  const std::size_t before = sink.Events().size();
  ASSERT_TRUE(engine->Start());
  // A silence block first ends any press the detector may still hold from the last pushed key, so
  // the 4 is reported as a new press.
  PushBlock(tonegen::Silence());
  Press("4");
  ASSERT_TRUE(sink.WaitForEvents(before + 1));
  // Only the kind of the last event is checked.
  EXPECT_EQ(sink.Events().back().substr(0, 8), "Detected");
}

}  // namespace

// Several buffers completing before the capture thread wakes share one signal of the
// auto-reset event; the thread must still take all of them, in order, so it never lags the
// device.
TEST_F(CaptureTest, BuffersCompletedDuringOneWakeUpAreAllAnalysedInOrder) {
  ASSERT_TRUE(engine->Start());
  CRITICAL_SECTION* lock = engine->EngineLock();
  EnterCriticalSection(lock);  // hold the thread off while the device completes a burst
  for (char k : std::string("123")) {
    device->Push(tonegen::Key(k));
    device->Push(tonegen::Silence());
  }
  LeaveCriticalSection(lock);
  // Three keys, each followed by silence, make six blocks; the thread takes them all after one
  // lock release, so the index reaches 0 + 6 = 6.
  ASSERT_TRUE(sink.WaitForEvents(3));
  for (int i = 0; i < 10000 && CurrentIndex() != 6; ++i) Sleep(1);
  EXPECT_EQ(CurrentIndex(), 6);
  EXPECT_EQ(sink.Events(), (Strings{"Detected 1", "Detected 2", "Detected 3"}));
  engine->Stop();
}
