// The backends behind device 0 and sndPlaySound: the virtual cable (loopback, phone end,
// level, busy across processes), the WAV-file device and ALSA without a sound card. These run
// on the real clock with short recordings.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <thread>

#include "platform/audio/devices.h"
#include "platform/audio/sound.h"
#include "platform/audio/tests/test_util.h"
#include "platform/audio/wave_file.h"
#include "platform/audio/wave_in.h"
#include "platform/core/core.h"
#include "platform/core/prefix.h"

namespace {

using namespace rv::audio;
using namespace rv::audio::test;

const WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};

// Records `bytes` from device 0 through waveIn, four 100 ms buffers in rotation, the way the
// capture engine does. Empty on any error or after 10 s.
std::vector<BYTE> Record(std::size_t bytes, std::function<void()> afterStart = {}) {
  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN h = nullptr;
  std::vector<BYTE> out;
  if (waveInOpen(&h, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT) != 0) {
    CloseHandle(event);
    return out;
  }
  std::vector<std::vector<char>> data(4, std::vector<char>(800));
  WAVEHDR hdr[4]{};
  for (int i = 0; i < 4; ++i) {
    hdr[i].lpData = data[i].data();
    hdr[i].dwBufferLength = 800;
    waveInPrepareHeader(h, &hdr[i], sizeof(WAVEHDR));
    waveInAddBuffer(h, &hdr[i], sizeof(WAVEHDR));
  }
  waveInStart(h);
  if (afterStart) afterStart();
  const DWORD start = GetTickCount();
  for (int next = 0; out.size() < bytes && GetTickCount() - start < 10000;) {
    WaitForSingleObject(event, 200);
    while (hdr[next].dwFlags & WHDR_DONE) {
      out.insert(out.end(), data[next].begin(), data[next].begin() + hdr[next].dwBytesRecorded);
      waveInAddBuffer(h, &hdr[next], sizeof(WAVEHDR));
      next = (next + 1) % 4;
    }
  }
  waveInReset(h);
  for (auto& x : hdr) waveInUnprepareHeader(h, &x, sizeof(WAVEHDR));
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
  CloseHandle(event);
  return out;
}

// The loudest 100 ms window's power at `freq`.
double PeakPower(const std::vector<BYTE>& x, double freq) {
  double best = 0;
  for (std::size_t at = 0; at + 800 <= x.size(); at += 400)
    best = std::max(best, Power(std::vector<BYTE>(x.begin() + at, x.begin() + at + 800), freq, 8000, 128, 128));
  return best;
}

class Devices : public ::testing::Test {
 protected:
  void SetUp() override {
    UseTempPrefix();
    ::unsetenv("RINGVALE_AUDIO_IN");
    ::unsetenv("RINGVALE_AUDIO_OUT");
  }
  void TearDown() override {
    sndPlaySound(nullptr, 0);
    Cable::Instance()->AttachPhone(nullptr);
    Cable::Instance()->SetCaptureLevel(65535);
    ::unsetenv("RINGVALE_AUDIO_IN");
    ::unsetenv("RINGVALE_AUDIO_OUT");
  }
};

// What the process plays comes back through the cable into its own capture, 12 dB down, and
// reaches the phone end at full strength; what the phone sends is mixed in at full strength.
TEST_F(Devices, CableLoopsOutputBackAndCarriesThePhone) {
  auto phone = std::make_shared<QueuedPhone>();
  Cable::Instance()->AttachPhone(phone);
  const auto x = Tone({1000}, 0.25, 8000, 8000);
  std::vector<std::int16_t> fromPhone(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) fromPhone[i] = static_cast<std::int16_t>(x[i] * 32767);
  const auto pair = MakeWave({2, 48000, 16, 16, false}, Encode(Tone({852, 1209}, 0.3, 48000, 19200), 16, 2));

  const auto got = Record(12000, [&] {
    phone->Queue(fromPhone);
    ASSERT_TRUE(sndPlaySound(reinterpret_cast<LPCSTR>(pair.data()), SND_ASYNC | SND_MEMORY));
  });
  ASSERT_EQ(got.size(), 12000u);
  const double tone = 0.3 * 0.3 / 4;
  const double back = tone / 16;  // a quarter of the amplitude
  EXPECT_GT(PeakPower(got, 852), back * 0.7) << "the played sound comes back";
  EXPECT_LT(PeakPower(got, 852), back * 1.3) << "attenuated";
  EXPECT_GT(PeakPower(got, 1209), back * 0.7);
  EXPECT_GT(PeakPower(got, 1000), 0.25 * 0.25 / 4 * 0.7) << "the phone is heard";
  EXPECT_LT(PeakPower(got, 1477), back / 50);
  const auto heard = phone->TakeHeard();
  EXPECT_GE(heard.size(), 3200u) << "the phone end heard the whole sound";
  EXPECT_GT(Power(heard, 1209, 8000, 32768), tone * 0.7);
}

TEST_F(Devices, CableCaptureLevelScalesTheCapture) {
  auto phone = std::make_shared<QueuedPhone>();
  Cable::Instance()->AttachPhone(phone);
  Cable::Instance()->SetCaptureLevel(0);
  std::vector<std::int16_t> loud(8000, 20000);
  const auto got = Record(1600, [&] { phone->Queue(loud); });
  ASSERT_EQ(got.size(), 1600u);
  EXPECT_EQ(std::count(got.begin(), got.end(), 128), 1600) << "level 0 mutes";
}

// Another process holding the cable input makes it busy here; when it ends, it is free.
TEST_F(Devices, CableIsBusyWhileAnotherProcessRecords) {
  int toChild[2], fromChild[2];
  // Close-on-exec, so the child holds only the ends it is given (fd 0 and fd 3).
  ASSERT_EQ(::pipe2(toChild, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(fromChild, O_CLOEXEC), 0);
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::dup2(toChild[0], 0);
    ::dup2(fromChild[1], 3);
    const int quiet = ::open("/dev/null", O_WRONLY);
    ::dup2(quiet, 1);
    ::setenv("RV_AUDIO_HOLD_CABLE", "1", 1);
    ::execl("/proc/self/exe", "holder", "--gtest_filter=CableHolder.Hold", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(toChild[0]);
  ::close(fromChild[1]);
  char c = 0;
  ASSERT_EQ(::read(fromChild[0], &c, 1), 1) << "the holder opened the cable";
  HWAVEIN h = nullptr;
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
  ::close(toChild[1]);  // the holder closes and ends
  int status = 0;
  ::waitpid(pid, &status, 0);
  ::close(fromChild[0]);
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  EXPECT_EQ(waveInClose(h), MMSYSERR_NOERROR);
}

// The other side of the test above, run in a child process only.
TEST(CableHolder, Hold) {
  if (!std::getenv("RV_AUDIO_HOLD_CABLE")) GTEST_SKIP() << "helper for CableIsBusyWhileAnotherProcessRecords";
  HWAVEIN h = nullptr;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
  ASSERT_EQ(::write(3, "r", 1), 1);
  char c;
  while (::read(0, &c, 1) > 0) {
  }
  waveInClose(h);
}

TEST_F(Devices, WavFileDeviceDeliversTheFileThenSilence) {
  const auto x = Tone({697, 1633}, 0.3, 22050, 22050 / 4);
  const auto image = MakeWave({1, 22050, 16, 16, true}, Encode(x, 16, 1));
  const std::string path = rv::PrefixDir() + "/pair.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  WaveImage w;
  ASSERT_TRUE(ParseWave(image.data(), image.size(), w));
  const auto expected = ToCaptureFormat(w);

  for (const char* mode : {"wav-fast:", "wav:"}) {
    ::setenv("RINGVALE_AUDIO_IN", (mode + path).c_str(), 1);
    const auto got = Record(3200);
    ASSERT_EQ(got.size(), 3200u) << mode;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), got.begin())) << mode << ": the file, unchanged";
    EXPECT_EQ(std::count(got.begin() + expected.size(), got.end(), 128),
              static_cast<long>(got.size() - expected.size())) << mode << ": then silence";
  }
  ::setenv("RINGVALE_AUDIO_IN", ("wav:" + path + ".missing").c_str(), 1);
  HWAVEIN h = nullptr;
  EXPECT_EQ(waveInOpen(&h, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL), MMSYSERR_NODRIVER);
}

// In real-time mode the file advances with the process clock: on the virtual clock nothing
// arrives until time moves, and every 64 ms of it fill one 512-byte buffer.
TEST_F(Devices, WavFileDeviceFollowsTheVirtualClock) {
  std::vector<BYTE> ramp(2048);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<BYTE>(i / 8);
  const auto image = MakeWave({}, ramp);
  const std::string path = rv::PrefixDir() + "/ramp.wav";
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), image.size());
  ::setenv("RINGVALE_AUDIO_IN", ("wav:" + path).c_str(), 1);
  rv::clock::UseVirtualClock(0);

  HANDLE event = CreateEvent(nullptr, FALSE, FALSE, nullptr);
  HWAVEIN h = nullptr;
  ASSERT_EQ(waveInOpen(&h, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(event), 0, CALLBACK_EVENT), 0u);
  WaitForSingleObject(event, 0);
  std::vector<char> data(512);
  WAVEHDR hdr{data.data(), 512, 0, 0, 0, 0, nullptr, 0};
  waveInPrepareHeader(h, &hdr, sizeof hdr);
  // Steps of 16 ms until the buffer comes back; returns the virtual time it took. After each
  // step it waits (in real time) until the device has delivered that step: the position is
  // read under the handle's lock, so once it shows the step, any completion it caused has
  // been signalled.
  auto fill = [&] {
    DWORD waited = 0;
    MMTIME base{TIME_BYTES, {}};
    waveInGetPosition(h, &base, sizeof base);
    waveInAddBuffer(h, &hdr, sizeof hdr);
    bool done = false;
    while (!done && waited < 1000) {
      rv::clock::Advance(16);
      waited += 16;
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
      for (;;) {
        MMTIME t{TIME_BYTES, {}};
        waveInGetPosition(h, &t, sizeof t);
        if (t.u.cb - base.u.cb >= waited * 8 || std::chrono::steady_clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      done = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
    }
    return waited;
  };
  waveInStart(h);
  EXPECT_EQ(fill(), 64u);
  EXPECT_EQ(data[0], 0);
  EXPECT_EQ(static_cast<BYTE>(data[511]), 63);
  EXPECT_EQ(fill(), 64u);
  EXPECT_EQ(data[0], 64);
  EXPECT_EQ(static_cast<BYTE>(data[511]), 127);
  waveInReset(h);
  EXPECT_EQ(waveInClose(h), 0u);
  CloseHandle(event);
  rv::clock::UseRealClock();
}

// No sound card here (or no such PCM): opening fails cleanly with a code programs know, and
// playback reports failure.
TEST_F(Devices, AlsaWithoutACardFailsCleanly) {
  ::setenv("RINGVALE_AUDIO_IN", "alsa:rv_no_such_pcm", 1);
  ::setenv("RINGVALE_AUDIO_OUT", "alsa:rv_no_such_pcm", 1);
  EXPECT_EQ(waveInGetNumDevs(), 1u);
  HWAVEIN h = nullptr;
  EXPECT_EQ(waveInOpen(nullptr, 0, &kFormat, 0, 0, WAVE_FORMAT_QUERY), MMSYSERR_NOERROR);
  const MMRESULT r = waveInOpen(&h, WAVE_MAPPER, &kFormat, 0, 0, CALLBACK_NULL);
  EXPECT_TRUE(r == MMSYSERR_NODRIVER || r == MMSYSERR_BADDEVICEID) << r;
  EXPECT_EQ(h, nullptr);
  const auto a = MakeWave({}, std::vector<BYTE>(800, 128));
  EXPECT_FALSE(sndPlaySound(reinterpret_cast<LPCSTR>(a.data()), SND_ASYNC | SND_MEMORY));
}

}  // namespace
