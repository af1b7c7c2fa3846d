#include "companions/Voxtrim/input_level.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace voxtrim {

InputLevel::~InputLevel() {
  if (!in_) return;
  waveInReset(in_);
  for (auto& h : headers_) waveInUnprepareHeader(in_, &h, sizeof h);
  waveInClose(in_);
}

bool InputLevel::Open(std::string* problem) {
  if (waveInGetNumDevs() == 0) {
    *problem = "No recording device: the input level cannot be shown.";
    return false;
  }
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.nAvgBytesPerSec = 8000;
  format.nBlockAlign = 1;
  format.wBitsPerSample = 8;
  const MMRESULT rc = waveInOpen(&in_, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (rc != MMSYSERR_NOERROR) {
    in_ = nullptr;
    *problem = rc == MMSYSERR_ALLOCATED ? "The recording device is in use by another program."
                                        : "The recording device cannot be opened.";
    return false;
  }
  for (std::size_t i = 0; i < kBlocks; ++i) {
    buffers_[i].assign(kBlockBytes, static_cast<char>(128));
    headers_[i] = WAVEHDR{};
    headers_[i].lpData = buffers_[i].data();
    headers_[i].dwBufferLength = kBlockBytes;
    if (waveInPrepareHeader(in_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(in_, &headers_[i], sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      *problem = "The recording device cannot be opened.";
      return false;  // the destructor gives back what was taken
    }
  }
  if (waveInStart(in_) != MMSYSERR_NOERROR) {
    *problem = "The recording device cannot be started.";
    return false;
  }
  return true;
}

int InputLevel::Collect() {
  if (!in_) return -1;
  int peak = -1;
  // The order does not matter for a peak: every block that came back is measured and queued
  // again.
  for (auto& h : headers_) {
    // The device marks a block done from its own thread; an acquire load also makes the
    // recorded bytes visible here.
    if (!(std::atomic_ref<DWORD>(h.dwFlags).load(std::memory_order_acquire) & WHDR_DONE)) continue;
    peak = std::max(peak, PeakPercent(reinterpret_cast<const BYTE*>(h.lpData), h.dwBytesRecorded));
    waveInAddBuffer(in_, &h, sizeof(WAVEHDR));
  }
  return peak;
}

int InputLevel::PeakPercent(const BYTE* samples, std::size_t count) {
  int peak = 0;
  for (std::size_t i = 0; i < count; ++i) peak = std::max(peak, std::abs(static_cast<int>(samples[i]) - 128));
  return std::min(100, (peak * 100 + 64) / 128);
}

}  // namespace voxtrim
