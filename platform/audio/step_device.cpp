// The step device: capture driven entirely by the test, on the test's own thread.
#include <vector>

#include "platform/audio/devices.h"

namespace rv::audio {

// Detaches from the device when the handle closes; after that Push reaches nobody.
class StepDevice::Stream final : public CaptureStream {
 public:
  explicit Stream(StepDevice& device) : device_(device) {}
  ~Stream() override {
    std::lock_guard lock(device_.mutex_);
    device_.sink_ = nullptr;
  }

 private:
  StepDevice& device_;
};

StepDevice::~StepDevice() = default;

std::shared_ptr<StepDevice> StepDevice::Shared() {
  static auto* s = new std::shared_ptr<StepDevice>(std::make_shared<StepDevice>());
  return *s;
}

MMRESULT StepDevice::Open(CaptureSink& sink, std::unique_ptr<CaptureStream>& out) {
  std::lock_guard lock(mutex_);
  if (failOpen_) return failOpen_;
  if (sink_) return MMSYSERR_ALLOCATED;
  sink_ = &sink;
  out = std::make_unique<Stream>(*this);
  return MMSYSERR_NOERROR;
}

// The sink is called with mutex_ held, so a close on another thread waits until the samples
// are in; the waveIn layer never calls back into the device while holding its own lock.
void StepDevice::Push(const BYTE* samples, std::size_t count) {
  std::lock_guard lock(mutex_);
  if (sink_) sink_->Deliver(samples, count);
}

void StepDevice::PushSilence(std::size_t count) {
  const std::vector<BYTE> silence(count, 128);
  Push(silence.data(), silence.size());
}

void StepDevice::Fail(MMRESULT code) {
  std::lock_guard lock(mutex_);
  if (sink_) sink_->Failed(code);
}

bool StepDevice::IsOpen() const {
  std::lock_guard lock(mutex_);
  return sink_ != nullptr;
}

}  // namespace rv::audio
