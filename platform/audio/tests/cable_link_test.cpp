// The cable's far end over the session socket: a peer plugged in from the same test process
// (the socket path is the same one another process takes). Real clock, short recordings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/audio/cable_link.h"
#include "platform/audio/devices.h"
#include "platform/audio/sound.h"
#include "platform/audio/tests/test_util.h"
#include "platform/audio/wave_in.h"
#include "platform/core/core.h"
#include "platform/session/session.h"

namespace {

using namespace rv::audio;
using namespace rv::audio::test;

const WAVEFORMATEX kFormat{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};

std::string TempSession() {
  static const std::string dir = [] {
    char tmpl[] = "/tmp/rv-cable-link-XXXXXX";
    const char* d = ::mkdtemp(tmpl);
    return std::string(d ? d : "");
  }();
  return dir;
}

template <class Pred>
bool WaitFor(Pred pred, DWORD ms = 3000) {
  const DWORD start = GetTickCount();
  while (!pred()) {
    if (GetTickCount() - start > ms) return false;
    Sleep(10);
  }
  return true;
}

// An open recording from device 0 with 100 ms buffers in rotation; Take collects what the
// device returned so far.
class Recording {
 public:
  Recording() : event_(CreateEvent(nullptr, FALSE, FALSE, nullptr)) {
    ok_ = waveInOpen(&h_, WAVE_MAPPER, &kFormat, reinterpret_cast<DWORD_PTR>(event_), 0, CALLBACK_EVENT) == 0;
    if (!ok_) return;
    for (int i = 0; i < 4; ++i) {
      hdr_[i].lpData = data_[i].data();
      hdr_[i].dwBufferLength = 800;
      waveInPrepareHeader(h_, &hdr_[i], sizeof(WAVEHDR));
      waveInAddBuffer(h_, &hdr_[i], sizeof(WAVEHDR));
    }
    waveInStart(h_);
  }
  ~Recording() {
    if (ok_) {
      waveInReset(h_);
      for (auto& x : hdr_) waveInUnprepareHeader(h_, &x, sizeof(WAVEHDR));
      waveInClose(h_);
    }
    CloseHandle(event_);
  }
  bool ok() const { return ok_; }
  // Records for `ms` more milliseconds and returns everything recorded since the last call.
  std::vector<BYTE> Take(DWORD ms) {
    std::vector<BYTE> out;
    const DWORD start = GetTickCount();
    while (GetTickCount() - start < ms) {
      WaitForSingleObject(event_, 50);
      while (hdr_[next_].dwFlags & WHDR_DONE) {
        out.insert(out.end(), data_[next_].begin(), data_[next_].begin() + hdr_[next_].dwBytesRecorded);
        waveInAddBuffer(h_, &hdr_[next_], sizeof(WAVEHDR));
        next_ = (next_ + 1) % 4;
      }
    }
    return out;
  }

 private:
  HANDLE event_;
  HWAVEIN h_ = nullptr;
  bool ok_ = false;
  std::vector<std::vector<char>> data_ = std::vector<std::vector<char>>(4, std::vector<char>(800));
  WAVEHDR hdr_[4]{};
  int next_ = 0;
};

std::vector<std::int16_t> Pcm16(const std::vector<double>& x) {
  std::vector<std::int16_t> out(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<std::int16_t>(x[i] * 32767);
  return out;
}

// The loudest 100 ms window's power at `freq` in 8-bit capture.
double PeakPower(const std::vector<BYTE>& x, double freq) {
  double best = 0;
  for (std::size_t at = 0; at + 800 <= x.size(); at += 400)
    best = std::max(best, Power(std::vector<BYTE>(x.begin() + at, x.begin() + at + 800), freq, 8000, 128, 128));
  return best;
}

constexpr double kTone = 0.25 * 0.25 / 4;  // power of a sine of amplitude 0.25

class CableLink : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    UseTempPrefix();
    ::unsetenv("RINGVALE_AUDIO_IN");
    ::unsetenv("RINGVALE_AUDIO_OUT");
    rv::session::UseFolder(TempSession());
  }
  void TearDown() override { sndPlaySound(nullptr, 0); }

  std::unique_ptr<CablePlug> Plug() {
    std::string why;
    auto plug = CablePlug::Connect(3000, &why);
    EXPECT_TRUE(plug) << why;
    if (plug) {
      EXPECT_TRUE(WaitFor([] { return CableEndPlugged(); }));
    }
    return plug;
  }
};

// What the peer sends arrives in waveIn; what the process plays reaches the peer.
TEST_F(CableLink, PeerIsHeardAndHearsWhatIsPlayed) {
  Recording rec;
  ASSERT_TRUE(rec.ok());
  ASSERT_TRUE(WaitFor([] { return CableEndOffered(); })) << "recording offers the cable";
  auto plug = Plug();
  ASSERT_TRUE(plug);

  plug->Queue(Pcm16(Tone({697, 1209}, 0.25, 8000, 2400)));  // 300 ms
  rec.Take(100);
  const auto got = rec.Take(800);
  EXPECT_GT(PeakPower(got, 697), kTone * 0.7);
  EXPECT_GT(PeakPower(got, 1209), kTone * 0.7);
  EXPECT_LT(PeakPower(got, 1477), kTone / 50);
  EXPECT_EQ(plug->Pending(), 0u);

  const auto wave = MakeWave({1, 8000, 16, 16, false}, Encode(Tone({1000}, 0.25, 8000, 3200), 16, 1));
  plug->TakeHeard();
  ASSERT_TRUE(sndPlaySound(reinterpret_cast<LPCSTR>(wave.data()), SND_ASYNC | SND_MEMORY));
  std::vector<std::int16_t> heard;
  WaitFor([&] {
    auto more = plug->TakeHeard();
    heard.insert(heard.end(), more.begin(), more.end());
    return heard.size() >= 4000;
  });
  EXPECT_GT(Power(heard, 1000, 8000, 32768), kTone * 0.5) << heard.size() << " samples heard";
}

// One peer at a time; a peer that vanishes mid-tone leaves the cable recording silence, and
// the next one is heard.
TEST_F(CableLink, PeerDyingMidStreamLeavesTheCableWorking) {
  Recording rec;
  ASSERT_TRUE(rec.ok());
  ASSERT_TRUE(WaitFor([] { return CableEndOffered(); }));
  auto first = Plug();
  ASSERT_TRUE(first);

  std::string why;
  EXPECT_FALSE(CablePlug::Connect(500, &why)) << "a second peer is refused";
  EXPECT_NE(why.find("in use"), std::string::npos) << why;

  first->Queue(Pcm16(Tone({770, 1336}, 0.25, 8000, 40000)));  // 5 s, cut short below
  rec.Take(300);
  first.reset();
  ASSERT_TRUE(WaitFor([] { return !CableEndPlugged(); }));
  rec.Take(200);
  const auto after = rec.Take(500);
  EXPECT_GE(after.size(), 3200u) << "the recording goes on";
  EXPECT_LT(PeakPower(after, 770), kTone / 50) << "silence once the peer is gone";

  auto second = Plug();
  ASSERT_TRUE(second);
  second->Queue(Pcm16(Tone({852, 1477}, 0.25, 8000, 2400)));
  const auto got = rec.Take(700);
  EXPECT_GT(PeakPower(got, 852), kTone * 0.7);
  EXPECT_GT(PeakPower(got, 1477), kTone * 0.7);
}

}  // namespace
