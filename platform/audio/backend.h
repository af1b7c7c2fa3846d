// The two interfaces every audio backend implements: a capture device that pushes samples into
// a sink, and an output device that plays converted sounds.
//
// Capture backends know nothing of WAVEHDR queues: they push 8000 Hz, 8-bit unsigned mono
// samples into a CaptureSink, which the waveIn layer implements (fill queued buffers in order,
// signal, discard when nothing is queued). Output backends receive whole sounds already
// converted to their rate, 16-bit signed mono; the sndPlaySound layer does parsing, replacing
// and stopping.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/wave_in.h"

namespace rv::audio {

// What every capture backend delivers.
constexpr DWORD kCaptureRate = 8000;

class CaptureSink {
 public:
  virtual ~CaptureSink() = default;
  // Samples recorded by the device, in order. May be called from any one thread at a time.
  virtual void Deliver(const BYTE* samples, std::size_t count) = 0;
  // Whether the application has started recording (a paused device keeps its place).
  virtual bool Recording() = 0;
  // Bytes free in queued buffers while recording; 0 when stopped or nothing is queued. Lets a
  // source that runs faster than real time wait for the application instead of losing data.
  virtual std::size_t Room() = 0;
  // The device broke (a card unplugged): every queued buffer is returned and nothing more is
  // recorded on this handle. `code` is the MMSYSERR value later calls report.
  virtual void Failed(MMRESULT code) = 0;
};

// An open capture source. Destroying it stops it: after the destructor returns the backend
// never touches the sink again. Destructors must be safe on a half-built stream.
class CaptureStream {
 public:
  virtual ~CaptureStream() = default;
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;
  // Product name for WAVEINCAPS (at most 31 characters are shown).
  virtual std::string Name() const = 0;
  // Opens the source feeding `sink`. On failure returns the MMSYSERR code and leaves `out` empty.
  virtual MMRESULT Open(CaptureSink& sink, std::unique_ptr<CaptureStream>& out) = 0;
};

// A sound ready for an output device: mono 16-bit signed samples at `rate`.
struct Pcm {
  DWORD rate = 0;
  std::vector<std::int16_t> samples;
  // Length in milliseconds, rounded up.
  DWORD DurationMs() const {
    return rate ? static_cast<DWORD>((samples.size() * 1000ull + rate - 1) / rate) : 0;
  }
};

class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  // The rate sounds are converted to before Play.
  virtual DWORD Rate() const { return 8000; }
  // Starts `sound` at tick `tick`, replacing whatever plays; `loop` repeats it until Stop.
  // Returns an MMSYSERR code; on failure nothing plays.
  virtual MMRESULT Play(std::shared_ptr<const Pcm> sound, bool loop, DWORD tick) = 0;
  // Silences the device (no effect when nothing plays).
  virtual void Stop(DWORD tick) = 0;
};

}  // namespace rv::audio
