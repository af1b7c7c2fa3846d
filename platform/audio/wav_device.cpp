// The WAV-file device: a recording played into the capture side, then silence.
//
// Real-time mode follows the process clock while the application records (a paused
// recording keeps its place in the file). Fast mode hands the file over as fast as buffers
// are queued, so a tool can analyse a file in a moment; after the end it goes on in real
// time with silence.
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/audio/internal.h"
#include "platform/audio/wave_file.h"

namespace rv::audio {

namespace {

constexpr DWORD kPeriodMs = 16;
constexpr DWORD kSamplesPerMs = kCaptureRate / 1000;
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 30;

class WavStream final : public CaptureStream {
 public:
  WavStream(CaptureSink& sink, std::vector<BYTE> samples, bool fast)
      : sink_(sink), samples_(std::move(samples)), fast_(fast) {
    worker_.Start([this] { Run(); });
  }
  ~WavStream() override { worker_.Stop(); }

 private:
  void Run() {
    if (fast_) {
      // Real time is not the point here: poll the queue briefly and hand over what fits.
      while (!worker_.Quitting() && pos_ < samples_.size()) {
        const std::size_t room = sink_.Room();
        if (room == 0) {
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
          continue;
        }
        const std::size_t n = std::min(room, samples_.size() - pos_);
        sink_.Deliver(samples_.data() + pos_, n);
        pos_ += n;
      }
    }
    if (fast_) elapsed_ = Elapsed();  // real time starts at the end of the file
    std::vector<BYTE> buf;
    std::uint64_t next = rv::clock::NowMs();
    while (worker_.Pace(next, kPeriodMs)) {
      const std::size_t due = elapsed_.Take() * kSamplesPerMs;
      if (due == 0 || !sink_.Recording()) continue;
      buf.assign(due, 128);
      const std::size_t n = std::min(due, samples_.size() - pos_);
      std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(pos_), n, buf.begin());
      pos_ += n;
      sink_.Deliver(buf.data(), buf.size());
    }
  }

  CaptureSink& sink_;
  const std::vector<BYTE> samples_;
  const bool fast_;
  std::size_t pos_ = 0;  // only the worker thread touches it
  Elapsed elapsed_;      // from the open, not from whenever the thread gets going
  Worker worker_;
};

class WavInput final : public CaptureDevice {
 public:
  WavInput(std::string path, bool fast) : path_(std::move(path)), fast_(fast) {}
  std::string Name() const override { return "WAV file input"; }

  MMRESULT Open(CaptureSink& sink, std::unique_ptr<CaptureStream>& out) override {
    std::ifstream file(path_, std::ios::binary);
    if (!file) return MMSYSERR_NODRIVER;
    file.seekg(0, std::ios::end);
    const auto size = static_cast<std::size_t>(std::max<std::streamoff>(file.tellg(), 0));
    if (size > kMaxFileBytes) return MMSYSERR_NOMEM;
    file.seekg(0);
    std::vector<BYTE> bytes(size);
    if (!file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(size)))
      return MMSYSERR_READERROR;
    WaveImage wave;
    if (!ParseWave(bytes.data(), bytes.size(), wave)) return MMSYSERR_ERROR;
    out = std::make_unique<WavStream>(sink, ToCaptureFormat(wave), fast_);
    return MMSYSERR_NOERROR;
  }

 private:
  const std::string path_;
  const bool fast_;
};

}  // namespace

std::shared_ptr<CaptureDevice> MakeWavInput(const std::string& path, bool fast) {
  return std::make_shared<WavInput>(path, fast);
}

}  // namespace rv::audio
