// waveIn*: handles, the buffer queue and the call-order rules. Devices only push samples
// (CaptureSink); everything a program can observe about buffers is decided here.
#include "platform/audio/wave_in.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/audio/devices.h"
#include "platform/core/core.h"
#include "platform/core/kernel_object.h"
#include "platform/audio/internal.h"

namespace {

using rv::audio::CaptureDevice;
using rv::audio::CaptureStream;

class WaveIn final : public rv::audio::CaptureSink {
 public:
  WaveIn(HWAVEIN handle, UINT id, DWORD callbackType, DWORD_PTR callback, DWORD_PTR instance,
         std::shared_ptr<CaptureDevice> device)
      : handle_(handle), id_(id), callbackType_(callbackType), callback_(callback),
        instance_(instance), device_(std::move(device)) {}

  // Stops the device first, so no device thread is left pushing into a dead object.
  ~WaveIn() override { stream_.reset(); }

  // ---- CaptureSink (device side) ----
  void Deliver(const BYTE* samples, std::size_t count) override {
    std::lock_guard lock(mutex_);
    if (closed_ || failure_ || !started_) return;
    while (count > 0 && !queue_.empty()) {
      WAVEHDR* h = queue_.front();
      const std::size_t n = std::min<std::size_t>(count, h->dwBufferLength - h->dwBytesRecorded);
      std::memcpy(h->lpData + h->dwBytesRecorded, samples, n);
      h->dwBytesRecorded += static_cast<DWORD>(n);
      position_ += n;
      samples += n;
      count -= n;
      if (h->dwBytesRecorded == h->dwBufferLength) ReturnFront();
    }
    // What arrives with nothing queued is lost, as on a sound card.
  }

  bool Recording() override {
    std::lock_guard lock(mutex_);
    return started_ && !closed_ && !failure_;
  }

  std::size_t Room() override {
    std::lock_guard lock(mutex_);
    if (!started_ || closed_ || failure_) return 0;
    std::size_t room = 0;
    for (const WAVEHDR* h : queue_) room += h->dwBufferLength - h->dwBytesRecorded;
    return room;
  }

  void Failed(MMRESULT code) override {
    std::lock_guard lock(mutex_);
    if (closed_ || failure_) return;
    failure_ = code ? code : MMSYSERR_ERROR;
    started_ = false;
    while (!queue_.empty()) ReturnFront();
  }

  // ---- application side; every call holds mutex_ ----
  std::recursive_mutex& Mutex() { return mutex_; }
  bool Closed() const { return closed_; }
  UINT Id() const { return id_; }

  MMRESULT Add(WAVEHDR* h) {
    if (!(h->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (h->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (failure_) return failure_;
    h->dwFlags = (h->dwFlags | WHDR_INQUEUE) & ~WHDR_DONE;
    h->dwBytesRecorded = 0;
    queue_.push_back(h);
    return MMSYSERR_NOERROR;
  }

  MMRESULT Start() {
    if (failure_) return failure_;
    started_ = true;
    return MMSYSERR_NOERROR;
  }

  void Stop() {
    if (!started_) return;
    started_ = false;
    // The buffer being filled comes back with what it holds; empty ones stay queued.
    if (!queue_.empty() && queue_.front()->dwBytesRecorded > 0) ReturnFront();
  }

  void Reset() {
    started_ = false;
    position_ = 0;
    while (!queue_.empty()) ReturnFront();
  }

  bool HasQueued() const { return !queue_.empty(); }
  std::uint64_t Position() const { return position_; }

  // Marks the handle closed and hands out its stream, to be destroyed without the lock held
  // (the device thread may be waiting for the lock in Deliver).
  std::unique_ptr<CaptureStream> Close() {
    closed_ = true;
    started_ = false;
    return std::move(stream_);
  }

  void SetStream(std::unique_ptr<CaptureStream> stream) { stream_ = std::move(stream); }
  const std::shared_ptr<CaptureDevice>& Device() const { return device_; }

  void Notify(UINT msg, DWORD_PTR param) {
    switch (callbackType_) {
      case CALLBACK_EVENT:
        SetEvent(reinterpret_cast<HANDLE>(callback_));
        break;
      case CALLBACK_FUNCTION:
        reinterpret_cast<LPWAVEINPROC>(callback_)(handle_, msg, instance_, param, 0);
        break;
      default:
        break;
    }
  }

 private:
  void ReturnFront() {
    WAVEHDR* h = queue_.front();
    queue_.pop_front();
    {
      // The application reads dwFlags without any lock of ours, after waiting on its event or
      // between waits. Writing under the lock its waits use orders this write after a read it
      // made before its last wait, and before a read after its next one.
      // The store is atomic (release) so that an application that polls WHDR_DONE with an
      // atomic acquire load, without waiting, also sees the recorded bytes.
      std::lock_guard kernelLock(rv::kernel::Mutex());
      std::atomic_ref<DWORD>(h->dwFlags)
          .store((h->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE, std::memory_order_release);
    }
    // Popped before notifying: a procedure may queue the buffer again at once.
    Notify(WIM_DATA, reinterpret_cast<DWORD_PTR>(h));
  }

  const HWAVEIN handle_;
  const UINT id_;
  const DWORD callbackType_;
  const DWORD_PTR callback_;
  const DWORD_PTR instance_;
  const std::shared_ptr<CaptureDevice> device_;

  // Recursive so that a callback procedure that queues a buffer again does not deadlock.
  std::recursive_mutex mutex_;
  std::deque<WAVEHDR*> queue_;  // everything below under mutex_
  bool started_ = false;
  bool closed_ = false;
  MMRESULT failure_ = 0;
  std::uint64_t position_ = 0;
  std::unique_ptr<CaptureStream> stream_;
};

// Handles are numbers that are never reused, so a stale handle is reported as invalid rather
// than reaching a newer device.
struct Table {
  std::mutex mutex;
  std::map<HWAVEIN, std::shared_ptr<WaveIn>> handles;
  std::set<const CaptureDevice*> busy;  // devices with an open handle in this process
  std::uintptr_t next = 0;
};

Table& Handles() {
  static Table* table = new Table;  // never destroyed: device threads may outlive static teardown
  return *table;
}

std::shared_ptr<WaveIn> Find(HWAVEIN h) {
  Table& t = Handles();
  std::lock_guard lock(t.mutex);
  auto it = t.handles.find(h);
  return it == t.handles.end() ? nullptr : it->second;
}

bool SupportedFormat(const WAVEFORMATEX& f) {
  return f.wFormatTag == WAVE_FORMAT_PCM && f.nChannels == 1 &&
         f.nSamplesPerSec == rv::audio::kCaptureRate && f.wBitsPerSample == 8 && f.nBlockAlign == 1 &&
         f.nAvgBytesPerSec == rv::audio::kCaptureRate;
}

bool ValidHeader(LPWAVEHDR pwh, UINT cbwh) { return pwh && cbwh >= sizeof(WAVEHDR); }

// Runs `op` on the open handle under its lock; MMSYSERR_INVALHANDLE for a stale one.
template <class Op>
MMRESULT WithHandle(HWAVEIN hwi, Op op) {
  auto w = Find(hwi);
  if (!w) return MMSYSERR_INVALHANDLE;
  std::lock_guard lock(w->Mutex());
  if (w->Closed()) return MMSYSERR_INVALHANDLE;
  return op(*w);
}

}  // namespace

namespace rv::audio {
void StopAllCaptureStreams() {
  std::vector<std::shared_ptr<WaveIn>> open;
  {
    Table& t = Handles();
    std::lock_guard lock(t.mutex);
    for (auto& [h, w] : t.handles) open.push_back(w);
  }
  for (auto& w : open) {
    std::unique_ptr<CaptureStream> stream;
    {
      std::lock_guard lock(w->Mutex());
      stream = w->Close();
    }
    stream.reset();
  }
}
}  // namespace rv::audio

UINT waveInGetNumDevs() { return rv::audio::CurrentInputDevice() ? 1 : 0; }

MMRESULT waveInGetDevCapsA(UINT_PTR uDeviceID, LPWAVEINCAPSA pwic, UINT cbwic) {
  if (!pwic) return MMSYSERR_INVALPARAM;
  auto device = rv::audio::CurrentInputDevice();
  if (!device) return MMSYSERR_BADDEVICEID;
  if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER && uDeviceID != ~UINT_PTR{0}) {
    // A handle may stand for its device.
    auto w = Find(reinterpret_cast<HWAVEIN>(uDeviceID));
    if (!w) return MMSYSERR_BADDEVICEID;
    device = w->Device();
  }
  WAVEINCAPSA caps{};
  caps.wMid = 0xFFFF;  // no registered manufacturer
  caps.wPid = 1;
  caps.vDriverVersion = 0x0100;
  std::strncpy(caps.szPname, device->Name().c_str(), MAXPNAMELEN - 1);
  caps.dwFormats = 0;  // 8 kHz, the one rate offered, has no bit of its own
  caps.wChannels = 1;
  std::memcpy(pwic, &caps, std::min<std::size_t>(cbwic, sizeof caps));
  return MMSYSERR_NOERROR;
}

MMRESULT waveInOpen(LPHWAVEIN phwi, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                    DWORD_PTR dwInstance, DWORD fdwOpen) {
  constexpr DWORD kKnownFlags =
      WAVE_FORMAT_QUERY | WAVE_ALLOWSYNC | WAVE_MAPPED | WAVE_FORMAT_DIRECT | CALLBACK_TYPEMASK;
  if (fdwOpen & ~kKnownFlags) return MMSYSERR_INVALFLAG;
  const DWORD callbackType = fdwOpen & CALLBACK_TYPEMASK;
  switch (callbackType) {
    case CALLBACK_NULL: case CALLBACK_WINDOW: case CALLBACK_THREAD:
    case CALLBACK_FUNCTION: case CALLBACK_EVENT:
      break;
    default:
      return MMSYSERR_INVALFLAG;
  }
  const bool query = fdwOpen & WAVE_FORMAT_QUERY;
  if (phwi && !query) *phwi = nullptr;
  if (!pwfx) return MMSYSERR_INVALPARAM;

  auto device = rv::audio::CurrentInputDevice();
  if (!device) return uDeviceID == WAVE_MAPPER ? MMSYSERR_NODRIVER : MMSYSERR_BADDEVICEID;
  if (uDeviceID != 0 && uDeviceID != WAVE_MAPPER) return MMSYSERR_BADDEVICEID;
  if (!SupportedFormat(*pwfx)) return WAVERR_BADFORMAT;
  if (query) return MMSYSERR_NOERROR;

  if (!phwi) return MMSYSERR_INVALPARAM;
  if (callbackType == CALLBACK_WINDOW || callbackType == CALLBACK_THREAD)
    return MMSYSERR_NOTSUPPORTED;
  if ((callbackType == CALLBACK_EVENT || callbackType == CALLBACK_FUNCTION) && !dwCallback)
    return MMSYSERR_INVALPARAM;

  Table& t = Handles();
  HWAVEIN handle;
  {
    std::lock_guard lock(t.mutex);
    if (t.busy.count(device.get())) return MMSYSERR_ALLOCATED;
    t.busy.insert(device.get());
    handle = reinterpret_cast<HWAVEIN>(static_cast<std::uintptr_t>(0x5A000000) + 16 * ++t.next);
  }
  auto w = std::make_shared<WaveIn>(handle, uDeviceID, callbackType, dwCallback, dwInstance, device);
  std::unique_ptr<CaptureStream> stream;
  const MMRESULT r = device->Open(*w, stream);
  {
    std::lock_guard lock(t.mutex);
    if (r != MMSYSERR_NOERROR || !stream) {
      t.busy.erase(device.get());
      return r != MMSYSERR_NOERROR ? r : MMSYSERR_ERROR;
    }
    {
      std::lock_guard wl(w->Mutex());
      w->SetStream(std::move(stream));
    }
    t.handles[handle] = w;
  }
  *phwi = handle;
  w->Notify(WIM_OPEN, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInClose(HWAVEIN hwi) {
  auto w = Find(hwi);
  if (!w) return MMSYSERR_INVALHANDLE;
  std::unique_ptr<CaptureStream> stream;
  {
    std::lock_guard lock(w->Mutex());
    if (w->Closed()) return MMSYSERR_INVALHANDLE;
    if (w->HasQueued()) return WAVERR_STILLPLAYING;
    stream = w->Close();
  }
  Table& t = Handles();
  {
    std::lock_guard lock(t.mutex);
    t.handles.erase(hwi);
  }
  stream.reset();  // joins the device thread, if any
  {
    std::lock_guard lock(t.mutex);
    t.busy.erase(w->Device().get());
  }
  w->Notify(WIM_CLOSE, 0);
  return MMSYSERR_NOERROR;
}

MMRESULT waveInPrepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  if (!ValidHeader(pwh, cbwh) || !pwh->lpData) return MMSYSERR_INVALPARAM;
  return WithHandle(hwi, [&](WaveIn&) {
    pwh->dwFlags |= WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveInUnprepareHeader(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  if (!ValidHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
  return WithHandle(hwi, [&](WaveIn&) {
    if (pwh->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    pwh->dwFlags &= ~WHDR_PREPARED;
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveInAddBuffer(HWAVEIN hwi, LPWAVEHDR pwh, UINT cbwh) {
  if (!ValidHeader(pwh, cbwh) || !pwh->lpData || pwh->dwBufferLength == 0)
    return MMSYSERR_INVALPARAM;
  return WithHandle(hwi, [&](WaveIn& w) { return w.Add(pwh); });
}

MMRESULT waveInStart(HWAVEIN hwi) {
  return WithHandle(hwi, [](WaveIn& w) { return w.Start(); });
}

MMRESULT waveInStop(HWAVEIN hwi) {
  return WithHandle(hwi, [](WaveIn& w) {
    w.Stop();
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveInReset(HWAVEIN hwi) {
  return WithHandle(hwi, [](WaveIn& w) {
    w.Reset();
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveInGetPosition(HWAVEIN hwi, LPMMTIME pmmt, UINT cbmmt) {
  if (!pmmt || cbmmt < sizeof(MMTIME)) return MMSYSERR_INVALPARAM;
  return WithHandle(hwi, [&](WaveIn& w) {
    const auto bytes = static_cast<DWORD>(w.Position());  // 8-bit mono: one byte per sample
    switch (pmmt->wType) {
      case TIME_SAMPLES: pmmt->u.sample = bytes; break;
      case TIME_MS: pmmt->u.ms = static_cast<DWORD>(w.Position() * 1000 / rv::audio::kCaptureRate); break;
      default: pmmt->wType = TIME_BYTES; pmmt->u.cb = bytes; break;
    }
    return MMSYSERR_NOERROR;
  });
}

MMRESULT waveInGetID(HWAVEIN hwi, UINT* puDeviceID) {
  if (!puDeviceID) return MMSYSERR_INVALPARAM;
  return WithHandle(hwi, [&](WaveIn& w) {
    *puDeviceID = w.Id();
    return MMSYSERR_NOERROR;
  });
}
