// The virtual cable: the phone's side mixed with this process's own output, as the physical
// cable between handset and sound card carries it.
//
// Timing: the output thread writes each slice of a sound a little ahead of its time, and the
// capture thread takes what is due each period; both follow the process clock. The loopback
// queue sits between them, so a sound comes back into the capture without gaps even when
// the two threads wake in any order.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>
#include <vector>

#include "platform/audio/cable_link.h"
#include "platform/audio/devices.h"
#include "platform/audio/internal.h"
#include "platform/core/prefix.h"

namespace rv::audio {

namespace {
constexpr DWORD kRate = 8000;
constexpr DWORD kSamplesPerMs = kRate / 1000;
constexpr std::size_t kLoopbackMax = kRate;  // one second; older samples are dropped
// What we play reaches our own input the way a handset's hybrid lets the earpiece signal back
// into the line: 12 dB down, not at full strength. At full strength our dial tone (louder than
// the phone's key tones, and between two analysis bins of the key filter) spreads over so much
// of the spectrum that a key pressed on top of it reads as a power-on burst, and the error
// beep's upper tone, cut by the block edges, leaks into the 1336 Hz column band more strongly
// than a key's own column tone sounds ("*" is heard as "0").
constexpr int kLoopbackDivisor = 4;
constexpr DWORD kCapturePeriodMs = 16;
constexpr DWORD kOutputPeriodMs = 10;
constexpr DWORD kOutputAheadMs = 20;
}  // namespace

// ---- phone ends ---------------------------------------------------------------------------------

void QueuedPhone::Queue(const std::vector<std::int16_t>& samples) {
  std::lock_guard lock(mutex_);
  toSend_.insert(toSend_.end(), samples.begin(), samples.end());
}

std::vector<std::int16_t> QueuedPhone::TakeHeard() {
  std::lock_guard lock(mutex_);
  return std::exchange(heard_, {});
}

void QueuedPhone::Send(std::int16_t* out, std::size_t count) {
  std::lock_guard lock(mutex_);
  const std::size_t n = std::min(count, toSend_.size());
  std::copy_n(toSend_.begin(), n, out);
  toSend_.erase(toSend_.begin(), toSend_.begin() + static_cast<std::ptrdiff_t>(n));
  std::fill(out + n, out + count, std::int16_t{0});
}

void QueuedPhone::Hear(const std::int16_t* samples, std::size_t count) {
  std::lock_guard lock(mutex_);
  heard_.insert(heard_.end(), samples, samples + count);
}

// ---- the cable ----------------------------------------------------------------------------------

std::shared_ptr<Cable> Cable::Instance() {
  static auto* c = new std::shared_ptr<Cable>(std::make_shared<Cable>());
  return *c;
}

void Cable::AttachPhone(std::shared_ptr<PhoneEnd> phone) {
  std::lock_guard lock(mutex_);
  phone_ = std::move(phone);
}

void Cable::DetachPhone(const PhoneEnd* phone) {
  std::lock_guard lock(mutex_);
  if (phone_.get() == phone) phone_.reset();
}

void Cable::SetCaptureLevel(DWORD level) {
  std::lock_guard lock(mutex_);
  level_ = std::min<DWORD>(level, 65535);
}

DWORD Cable::CaptureLevel() const {
  std::lock_guard lock(mutex_);
  return level_;
}

void Cable::AddCapture() {
  std::lock_guard lock(mutex_);
  ++captures_;
}

void Cable::RemoveCapture() {
  std::lock_guard lock(mutex_);
  if (--captures_ == 0) loopback_.clear();
}

void Cable::Play(const std::int16_t* samples, std::size_t count) {
  std::shared_ptr<PhoneEnd> phone;
  {
    std::lock_guard lock(mutex_);
    phone = phone_;
    if (captures_ > 0) {
      loopback_.insert(loopback_.end(), samples, samples + count);
      if (loopback_.size() > kLoopbackMax)
        loopback_.erase(loopback_.begin(),
                        loopback_.begin() + static_cast<std::ptrdiff_t>(loopback_.size() - kLoopbackMax));
    }
  }
  if (phone) phone->Hear(samples, count);
}

void Cable::Capture(BYTE* out, std::size_t count) {
  std::shared_ptr<PhoneEnd> phone;
  std::vector<std::int16_t> mix(count, 0);
  DWORD level;
  {
    std::lock_guard lock(mutex_);
    phone = phone_;
    level = level_;
    const std::size_t n = std::min(count, loopback_.size());
    std::transform(loopback_.begin(), loopback_.begin() + static_cast<std::ptrdiff_t>(n), mix.begin(),
                   [](std::int16_t s) { return static_cast<std::int16_t>(s / kLoopbackDivisor); });
    loopback_.erase(loopback_.begin(), loopback_.begin() + static_cast<std::ptrdiff_t>(n));
  }
  if (phone) {
    std::vector<std::int16_t> fromPhone(count, 0);
    phone->Send(fromPhone.data(), count);
    for (std::size_t i = 0; i < count; ++i) mix[i] = static_cast<std::int16_t>(
        std::clamp(mix[i] + fromPhone[i], -32768, 32767));
  }
  for (std::size_t i = 0; i < count; ++i)
    out[i] = ToU8(static_cast<int>(static_cast<std::int64_t>(mix[i]) * level / 65535));
}

// ---- capture side -------------------------------------------------------------------------------

namespace {

// Other processes of the installation see the cable input as busy through a lock on a file
// in the prefix; the lock goes away with the process, even when it crashes.
class CableLock {
 public:
  // False when another process holds the cable.
  bool Take() {
    const std::string path = rv::PrefixDir() + "/audio-cable-in.lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return true;  // no place to keep the lock: do without
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return true;
    const bool busy = errno == EWOULDBLOCK;
    ::close(fd_);
    fd_ = -1;
    return !busy;
  }
  ~CableLock() {
    if (fd_ >= 0) ::close(fd_);
  }

 private:
  int fd_ = -1;
};

class CableCapture final : public CaptureStream {
 public:
  CableCapture(CaptureSink& sink, std::shared_ptr<Cable> cable, std::unique_ptr<CableLock> lock)
      : sink_(sink), cable_(std::move(cable)), lock_(std::move(lock)) {
    cable_->AddCapture();
    OfferCableEnd();  // the far end of the cable, for a peer process of the session
    worker_.Start([this] { Run(); });
  }
  ~CableCapture() override {
    worker_.Stop();
    cable_->RemoveCapture();
  }

 private:
  void Run() {
    std::vector<BYTE> buf;
    std::uint64_t next = rv::clock::NowMs();
    while (worker_.Pace(next, kCapturePeriodMs)) {
      const std::size_t n = elapsed_.Take() * kSamplesPerMs;
      if (n == 0) continue;
      buf.resize(n);
      cable_->Capture(buf.data(), n);
      sink_.Deliver(buf.data(), n);
    }
  }

  CaptureSink& sink_;
  std::shared_ptr<Cable> cable_;
  std::unique_ptr<CableLock> lock_;
  Elapsed elapsed_;  // from the open, not from whenever the thread gets going
  Worker worker_;  // last: the thread starts after everything it uses exists
};

class CableInput final : public CaptureDevice {
 public:
  std::string Name() const override { return "Cable input"; }
  MMRESULT Open(CaptureSink& sink, std::unique_ptr<CaptureStream>& out) override {
    auto lock = std::make_unique<CableLock>();
    if (!lock->Take()) return MMSYSERR_ALLOCATED;
    out = std::make_unique<CableCapture>(sink, Cable::Instance(), std::move(lock));
    return MMSYSERR_NOERROR;
  }
};

// ---- output side --------------------------------------------------------------------------------

class CableOutput final : public OutputDevice {
 public:
  CableOutput() : cable_(Cable::Instance()) {}
  ~CableOutput() override { worker_.Stop(); }

  MMRESULT Play(std::shared_ptr<const Pcm> sound, bool loop, DWORD) override {
    OfferCableEnd();
    std::lock_guard lock(mutex_);
    sound_ = std::move(sound);
    loop_ = loop;
    pos_ = 0;
    startMs_ = rv::clock::NowMs();
    if (!started_) {
      started_ = true;
      worker_.Start([this] { Run(); });
    }
    return MMSYSERR_NOERROR;
  }

  void Stop(DWORD) override {
    std::lock_guard lock(mutex_);
    sound_.reset();
  }

 private:
  void Run() {
    std::vector<std::int16_t> chunk;
    std::uint64_t next = rv::clock::NowMs();
    do {
      chunk.clear();
      {
        std::lock_guard lock(mutex_);
        if (!sound_ || sound_->samples.empty()) continue;
        // Everything due up to a little ahead of now, so the capture side never runs dry.
        const std::uint64_t due = (rv::clock::NowMs() - startMs_ + kOutputAheadMs) * kSamplesPerMs;
        const auto& s = sound_->samples;
        if (due > pos_ + kRate) pos_ = due - kRate;  // after a stall, skip rather than burst
        while (pos_ < due) {
          const std::size_t at = loop_ ? pos_ % s.size() : pos_;
          if (at >= s.size()) {
            sound_.reset();
            break;
          }
          chunk.push_back(s[at]);
          ++pos_;
        }
      }
      if (!chunk.empty()) cable_->Play(chunk.data(), chunk.size());
    } while (worker_.Pace(next, kOutputPeriodMs));
  }

  std::shared_ptr<Cable> cable_;
  std::mutex mutex_;
  std::shared_ptr<const Pcm> sound_;  // under mutex_
  bool loop_ = false;
  std::uint64_t pos_ = 0;
  std::uint64_t startMs_ = 0;
  bool started_ = false;
  Worker worker_;
};

}  // namespace

std::shared_ptr<CaptureDevice> MakeCableInput() { return std::make_shared<CableInput>(); }
std::shared_ptr<OutputDevice> MakeCableOutput() { return std::make_shared<CableOutput>(); }

}  // namespace rv::audio
