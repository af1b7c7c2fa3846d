// waveIn* against the rules programs rely on: return codes in each state, completion order,
// signals, stop/reset/close rules, busy devices, device failure and error texts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/audio/devices.h"
#include "platform/audio/tests/test_util.h"
#include "platform/audio/wave_in.h"
#include "platform/core/core.h"

namespace {

using rv::audio::StepDevice;

// 8-bit mono 8000 Hz PCM with a block align of 1 and 8000 bytes per second. The open cases show it
// is the format accepted, while 16-bit, stereo and 44.1 kHz are refused.
WAVEFORMATEX Pcm8k() { return WAVEFORMATEX{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0}; }

// Messages a CALLBACK_FUNCTION procedure received: (message, header).
struct Log {
  // Calls are kept in arrival order, so a test can compare the whole sequence, including open and
  // close, with one equality check.
  std::vector<std::pair<UINT, WAVEHDR*>> calls;
};
// The instance value is the Log pointer given to waveInOpen. p1 is read as the header, and the
// expected sequence shows it is null for WIM_OPEN and WIM_CLOSE.
void CALLBACK_Proc(HWAVEIN, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR) {
  reinterpret_cast<Log*>(instance)->calls.emplace_back(msg, reinterpret_cast<WAVEHDR*>(p1));
}

// The step device replaces the input, so samples arrive only when a test pushes them and
// completions happen inside those Push calls.
class WaveIn : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::audio::test::UseTempPrefix();
    rv::audio::UseInputDevice(step);
  }
  // Detaching the step device lets the next test, or the environment-variable case, start from the
  // default device selection.
  void TearDown() override { rv::audio::UseInputDevice(nullptr); }

  // Opens through WAVE_MAPPER, while OpenWithProc opens device 0. Both reach the step device,
  // since device 1 is refused. On a failed open the EXPECT records the error and the handle stays
  // null.
  HWAVEIN OpenWithEvent(HANDLE event) {
    HWAVEIN h = nullptr;
    const WAVEFORMATEX f = Pcm8k();
    EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT),
              MMSYSERR_NOERROR);
    return h;
  }
  HWAVEIN OpenWithProc(Log& log) {
    HWAVEIN h = nullptr;
    const WAVEFORMATEX f = Pcm8k();
    EXPECT_EQ(waveInOpen(&h, 0, &f, reinterpret_cast<DWORD_PTR>(&CALLBACK_Proc),
                         reinterpret_cast<DWORD_PTR>(&log), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return h;
  }

  // The fixture and the library share this device, so pushes here reach the open handle.
  std::shared_ptr<StepDevice> step = std::make_shared<StepDevice>();
};

// A 4-byte buffer is small enough that a 6-sample push fills one buffer and spills 2 samples into
// the next, as the call table expects.
struct Buffer {
  std::array<char, 4> data{};
  WAVEHDR hdr{};
  Buffer() {
    hdr.lpData = data.data();
    hdr.dwBufferLength = static_cast<DWORD>(data.size());
  }
};

// One recording walked call by call: every call's result and the header it touches.
TEST_F(WaveIn, CallOrderTable) {
  // Push is not an API call: it feeds the step device one byte at a time, and the row's result
  // stays MMSYSERR_NOERROR.
  enum Op { Prepare, Unprepare, Add, Start, Stop, Reset, Close, Push };
  struct Row {
    Op op;
    int buf;           // header for Prepare/Unprepare/Add, and the one checked afterwards
    int push;          // samples for Push
    MMRESULT result;
    DWORD flags;       // expected dwFlags of `buf`
    int bytes;         // expected dwBytesRecorded of `buf`, -1 = not checked
  };
  constexpr DWORD P = WHDR_PREPARED, Q = WHDR_INQUEUE, D = WHDR_DONE;
  // Sample trace: 1-3 are pushed before the start and dropped. 4-7 fill buffer 0 and 8-9 go into
  // buffer 1, which Stop returns with 2 bytes. 10-13 arrive while stopped and are dropped. After
  // the restart, 14 lands in buffer 0, Reset returns both buffers, and 15-18 are dropped.
  const Row rows[] = {
      {Add, 0, 0, WAVERR_UNPREPARED, 0, -1},
      {Unprepare, 0, 0, MMSYSERR_NOERROR, 0, -1},        // not prepared: nothing to do
      {Prepare, 0, 0, MMSYSERR_NOERROR, P, -1},
      {Prepare, 0, 0, MMSYSERR_NOERROR, P, -1},          // twice: still fine
      {Add, 0, 0, MMSYSERR_NOERROR, P | Q, 0},
      {Add, 0, 0, WAVERR_STILLPLAYING, P | Q, -1},       // already queued
      {Unprepare, 0, 0, WAVERR_STILLPLAYING, P | Q, -1},
      {Close, 0, 0, WAVERR_STILLPLAYING, P | Q, -1},
      {Prepare, 1, 0, MMSYSERR_NOERROR, P, -1},
      {Add, 1, 0, MMSYSERR_NOERROR, P | Q, -1},
      {Stop, 0, 0, MMSYSERR_NOERROR, P | Q, 0},          // not started: no effect
      {Push, 0, 3, MMSYSERR_NOERROR, P | Q, 0},          // not started: samples dropped
      {Start, 0, 0, MMSYSERR_NOERROR, P | Q, 0},
      {Start, 0, 0, MMSYSERR_NOERROR, P | Q, 0},         // already started: no effect
      {Push, 0, 6, MMSYSERR_NOERROR, P | D, 4},          // full: returned in queue order
      {Push, 1, 0, MMSYSERR_NOERROR, P | Q, 2},          // the next one holds the rest
      {Stop, 1, 0, MMSYSERR_NOERROR, P | D, 2},          // partial buffer comes back
      {Push, 1, 4, MMSYSERR_NOERROR, P | D, 2},          // stopped: dropped
      {Add, 0, 0, MMSYSERR_NOERROR, P | Q, 0},           // re-queued without re-preparing
      {Stop, 0, 0, MMSYSERR_NOERROR, P | Q, 0},          // not started: an empty buffer stays
      {Add, 1, 0, MMSYSERR_NOERROR, P | Q, 0},
      {Start, 0, 0, MMSYSERR_NOERROR, P | Q, 0},
      {Push, 0, 1, MMSYSERR_NOERROR, P | Q, 1},
      {Reset, 0, 0, MMSYSERR_NOERROR, P | D, 1},         // every queued buffer returns...
      {Reset, 1, 0, MMSYSERR_NOERROR, P | D, 0},         // ...even an empty one
      {Push, 0, 4, MMSYSERR_NOERROR, P | D, 1},          // reset also stops
      {Unprepare, 0, 0, MMSYSERR_NOERROR, D, -1},
      {Close, 0, 0, MMSYSERR_NOERROR, D, -1},
      {Start, 0, 0, MMSYSERR_INVALHANDLE, D, -1},
      {Close, 0, 0, MMSYSERR_INVALHANDLE, D, -1},
      {Add, 0, 0, MMSYSERR_INVALHANDLE, D, -1},
  };

  Buffer b[2];
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN h = OpenWithEvent(event);
  // next is both the value of each pushed byte and a running count, so the final checks can name
  // exactly which samples were kept.
  BYTE next = 1;
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const Row& r = rows[i];
    WAVEHDR* hdr = &b[r.buf].hdr;
    MMRESULT got = MMSYSERR_NOERROR;
    switch (r.op) {
      case Prepare: got = waveInPrepareHeader(h, hdr, sizeof(WAVEHDR)); break;
      case Unprepare: got = waveInUnprepareHeader(h, hdr, sizeof(WAVEHDR)); break;
      case Add: got = waveInAddBuffer(h, hdr, sizeof(WAVEHDR)); break;
      case Start: got = waveInStart(h); break;
      case Stop: got = waveInStop(h); break;
      case Reset: got = waveInReset(h); break;
      case Close: got = waveInClose(h); break;
      case Push:
        for (int k = 0; k < r.push; ++k, ++next) step->Push(&next, 1);
        break;
    }
    // The trace is placed after the call, so only the checks of this row are tagged with its
    // index.
    SCOPED_TRACE("row " + std::to_string(i));
    EXPECT_EQ(got, r.result);
    EXPECT_EQ(hdr->dwFlags, r.flags);
    if (r.bytes >= 0) {
      EXPECT_EQ(hdr->dwBytesRecorded, static_cast<DWORD>(r.bytes));
    }
  }
  // Samples 1-3 (before the start) and 10-13 (while stopped) were dropped: buffer 1 holds
  // 8 and 9 from the first recording, buffer 0 starts with 14 from the second.
  EXPECT_EQ(std::memcmp(b[1].data.data(), "\x08\x09", 2), 0);
  EXPECT_EQ(b[0].data[0], 14);
  CloseHandle(event);
}

// Buffers come back strictly in queue order, each full, with one notification each, between
// the open and close notifications; the samples continue across buffer boundaries.
TEST_F(WaveIn, CompletesInQueueOrderWithOneNotificationPerBuffer) {
  Log log;
  HWAVEIN h = OpenWithProc(log);
  // Three 512-byte buffers take 1536 samples. The 100 left over have no buffer to go into. Pushes
  // of 100 do not line up with 512, so a boundary falls inside a push: the push at offset 500 puts
  // 12 bytes in buffer 0 and 88 in buffer 1.
  std::vector<std::vector<char>> data(3, std::vector<char>(512));
  WAVEHDR hdr[3]{};
  for (int i = 0; i < 3; ++i) {
    hdr[i].lpData = data[i].data();
    hdr[i].dwBufferLength = 512;
    ASSERT_EQ(waveInPrepareHeader(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(h, &hdr[i], sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  }
  ASSERT_EQ(waveInStart(h), MMSYSERR_NOERROR);
  std::vector<BYTE> samples(1536 + 100);
  // The i*7 pattern wraps modulo 256, so any misplacement by other than a multiple of 256 bytes
  // changes the compared bytes.
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<BYTE>(i * 7);
  for (std::size_t off = 0; off < samples.size(); off += 100)
    step->Push(samples.data() + off, std::min<std::size_t>(100, samples.size() - off));
  ASSERT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInClose(h), MMSYSERR_NOERROR);

  const std::vector<std::pair<UINT, WAVEHDR*>> expected = {
      {WIM_OPEN, nullptr}, {WIM_DATA, &hdr[0]}, {WIM_DATA, &hdr[1]}, {WIM_DATA, &hdr[2]}, {WIM_CLOSE, nullptr}};
  // Reset finds no buffers still queued, since all three were full, so it adds no WIM_DATA after
  // the third.
  EXPECT_EQ(log.calls, expected);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(hdr[i].dwBytesRecorded, 512u);
    EXPECT_EQ(std::memcmp(data[i].data(), samples.data() + 512 * i, 512), 0) << "buffer " << i;
  }
}

// CALLBACK_EVENT: set at open, once per completed buffer (not for a partly filled one), at close.
TEST_F(WaveIn, EventIsSetAtOpenPerBufferAndAtClose) {
  // An auto-reset event: each zero-timeout wait consumes one signal, so every wait sees only what
  // happened since the previous one.
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN h = OpenWithEvent(event);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "open";
  std::vector<char> data(512);
  // In order, the fields are the data pointer, length, bytes recorded, user data, flags, loops,
  // next and reserved.
  WAVEHDR hdr{data.data(), 512, 0, 0, 0, 0, nullptr, 0};
  waveInPrepareHeader(h, &hdr, sizeof hdr);
  waveInAddBuffer(h, &hdr, sizeof hdr);
  waveInStart(h);
  // 511 of 512 bytes is one short of full, and a partly filled buffer sets no signal.
  step->PushSilence(511);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT) << "partial buffer";
  step->PushSilence(1);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "full buffer";
  EXPECT_TRUE(hdr.dwFlags & WHDR_DONE);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0) << "close";
  CloseHandle(event);
}

// A card that goes away mid-recording returns every buffer, refuses new ones, and can still
// be reset and closed: a capture loop ends instead of hanging.
TEST_F(WaveIn, DeviceFailureReturnsBuffersAndLetsTheHandleClose) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN h = OpenWithEvent(event);
  Buffer b[2];
  for (auto& x : b) {
    waveInPrepareHeader(h, &x.hdr, sizeof(WAVEHDR));
    waveInAddBuffer(h, &x.hdr, sizeof(WAVEHDR));
  }
  waveInStart(h);
  // This consumes the signal set at open, so the next wait reflects only the failure.
  WaitForSingleObject(event, 0);
  step->PushSilence(2);
  // The failure comes with 2 bytes in buffer 0. Both buffers come back done, the first holding
  // those 2 bytes.
  step->Fail(MMSYSERR_NODRIVER);
  EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);
  EXPECT_EQ(b[0].hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(b[0].hdr.dwBytesRecorded, 2u);
  EXPECT_EQ(b[1].hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
  // After the failure, adding and starting report the device's error, while reset, unprepare and
  // close still succeed.
  EXPECT_EQ(waveInAddBuffer(h, &b[0].hdr, sizeof(WAVEHDR)), MMSYSERR_NODRIVER);
  EXPECT_EQ(waveInStart(h), MMSYSERR_NODRIVER);
  step->PushSilence(8);  // nothing more arrives
  EXPECT_EQ(b[0].hdr.dwFlags, WHDR_PREPARED | WHDR_DONE);
  EXPECT_EQ(waveInReset(h), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInUnprepareHeader(h, &b[0].hdr, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  EXPECT_FALSE(step->IsOpen());
  CloseHandle(event);
}

TEST_F(WaveIn, OpenArgumentsAndFormats) {
  struct Case {
    const char* what;
    UINT id;
    WAVEFORMATEX fmt;
    DWORD flags;
    MMRESULT result;
  };
  const Case cases[] = {
      {"query device 0", 0, Pcm8k(), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {"query mapper", WAVE_MAPPER, Pcm8k(), WAVE_FORMAT_QUERY, MMSYSERR_NOERROR},
      {"device 1", 1, Pcm8k(), WAVE_FORMAT_QUERY, MMSYSERR_BADDEVICEID},
      {"16-bit", 0, {1, 1, 8000, 16000, 2, 16, 0}, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"stereo", 0, {1, 2, 8000, 16000, 2, 8, 0}, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"44.1 kHz", 0, {1, 1, 44100, 44100, 1, 8, 0}, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"block align wrong", 0, {1, 1, 8000, 8000, 2, 8, 0}, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"not PCM", 0, {3, 1, 8000, 8000, 1, 8, 0}, WAVE_FORMAT_QUERY, WAVERR_BADFORMAT},
      {"unknown flag", 0, Pcm8k(), 0x100, MMSYSERR_INVALFLAG},
      {"unknown callback", 0, Pcm8k(), 0x00040000, MMSYSERR_INVALFLAG},
      {"window callback", 0, Pcm8k(), CALLBACK_WINDOW, MMSYSERR_NOTSUPPORTED},
      {"event without event", 0, Pcm8k(), CALLBACK_EVENT, MMSYSERR_INVALPARAM},
  };
  for (const Case& c : cases) {
    HWAVEIN h = nullptr;
    const bool query = c.flags & WAVE_FORMAT_QUERY;
    // A query passes no handle pointer, and a refused open must leave h null, so both are checked
    // the same way.
    EXPECT_EQ(waveInOpen(query ? nullptr : &h, c.id, &c.fmt, 0, 0, c.flags), c.result) << c.what;
    EXPECT_EQ(h, nullptr) << c.what;
    EXPECT_FALSE(step->IsOpen()) << c.what << ": a query or a refused open opens nothing";
  }
  // A missing format is refused even for a query.
  EXPECT_EQ(waveInOpen(nullptr, 0, nullptr, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_INVALPARAM);

  // With the test device detached, RINGVALE_AUDIO_IN selects the input, and "none" leaves zero
  // devices. Once it is unset, one device is counted again.
  rv::audio::UseInputDevice(nullptr);
  ::setenv("RINGVALE_AUDIO_IN", "none", 1);
  const WAVEFORMATEX f = Pcm8k();
  EXPECT_EQ(waveInGetNumDevs(), 0u);
  EXPECT_EQ(waveInOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_BADDEVICEID);
  ::unsetenv("RINGVALE_AUDIO_IN");
  EXPECT_EQ(waveInGetNumDevs(), 1u) << "the cable by default";
}

TEST_F(WaveIn, DevCapsNameTheConfiguredDevice) {
  WAVEINCAPSA caps{};
  ASSERT_EQ(waveInGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  // The product name comes from the step device in use, not a fixed string.
  EXPECT_STREQ(caps.szPname, "Step input");
  EXPECT_EQ(caps.wChannels, 1);
  EXPECT_EQ(waveInGetDevCaps(1, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
}

// While first is open, a second open is refused with MMSYSERR_ALLOCATED but a query still answers.
// After the close, a new handle is issued and the old one is rejected.
TEST_F(WaveIn, SecondOpenOfABusyDeviceIsRefusedUntilClosed) {
  Log log;
  HWAVEIN first = OpenWithProc(log);
  HWAVEIN second = nullptr;
  const WAVEFORMATEX f = Pcm8k();
  EXPECT_EQ(waveInOpen(&second, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(waveInOpen(nullptr, 0, &f, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR)
      << "a query still answers for a busy device";
  ASSERT_EQ(waveInClose(first), MMSYSERR_NOERROR);
  ASSERT_EQ(waveInOpen(&second, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_NE(second, first) << "handles are not reused";
  EXPECT_EQ(waveInStart(first), MMSYSERR_INVALHANDLE);
  EXPECT_EQ(waveInClose(second), MMSYSERR_NOERROR);
}

TEST_F(WaveIn, OpenFailureOfTheDeviceIsReported) {
  step->FailNextOpen(MMSYSERR_NODRIVER);
  HWAVEIN h = nullptr;
  const WAVEFORMATEX f = Pcm8k();
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
  EXPECT_EQ(h, nullptr);
  // 0 is passed before the next open, which then succeeds and shows the device was not left held.
  step->FailNextOpen(0);
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &f, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR)
      << "a failed open leaves the device free";
  waveInClose(h);
}

TEST(WaveInErrorText, StandardTextsTruncationAndUnknownCodes) {
  const std::pair<MMRESULT, const char*> texts[] = {
      {MMSYSERR_ERROR, "Undefined external error."},
      {MMSYSERR_BADDEVICEID, "A device ID has been used that is out of range for your system."},
      {MMSYSERR_ALLOCATED,
       "The specified device is already in use.  Wait until it is free, and then try again."},
      {MMSYSERR_NODRIVER, "There is no driver installed on your system."},
      {WAVERR_STILLPLAYING,
       "Cannot perform this operation while media data is still playing.  Reset the device, or "
       "wait until the data is finished playing."},
  };
  char buf[MAXERRORLENGTH];
  for (auto [code, text] : texts) {
    EXPECT_EQ(waveInGetErrorText(code, buf, sizeof buf), MMSYSERR_NOERROR);
    EXPECT_STREQ(buf, text);
  }
  // Every defined code has a text that fits; the capture engine's 164-character buffer too.
  for (MMRESULT code = 0; code <= WAVERR_LASTERROR; ++code) {
    if (code > MMSYSERR_LASTERROR && code < WAVERR_BASE) {
      EXPECT_EQ(waveInGetErrorText(code, buf, sizeof buf), MMSYSERR_BADERRNUM) << code;
      continue;
    }
    EXPECT_EQ(waveInGetErrorText(code, buf, 164), MMSYSERR_NOERROR) << code;
    EXPECT_LT(std::strlen(buf), 163u) << code;
  }
  // Filling with 'x' proves the terminator is written: a size of 5 gives four characters plus a
  // NUL, "Unde".
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(waveInGetErrorText(MMSYSERR_ERROR, buf, 5), MMSYSERR_NOERROR);
  EXPECT_STREQ(buf, "Unde");
  EXPECT_EQ(waveInGetErrorText(1000, buf, sizeof buf), MMSYSERR_BADERRNUM);
  // A zero-length buffer is refused as a bad parameter rather than answered with nothing.
  EXPECT_EQ(waveInGetErrorText(MMSYSERR_ERROR, buf, 0), MMSYSERR_INVALPARAM);
}

}  // namespace
