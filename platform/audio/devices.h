// Which audio devices this process uses, and the devices tests and other runtime areas drive.
//
// Configuration (read at each open, so a test may change it between opens):
//   RINGVALE_AUDIO_IN  = cable (default) | step | wav:PATH | wav-fast:PATH | alsa[:NAME] | none
//   RINGVALE_AUDIO_OUT = cable (default) | recorder | alsa[:NAME] | null | none
// "wav:" plays the file into the capture side in real time, "wav-fast:" as fast as the
// application queues buffers (for tools); both give silence after the end. "alsa" uses the
// PCM named `default` unless a name follows. "none" means there is no device at all (no
// input: waveInGetNumDevs is 0; no output: sndPlaySound fails). An unknown value counts as
// "none". UseInputDevice / UseOutputDevice override the configuration (tests).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/audio/backend.h"

namespace rv::audio {

// ---- choosing devices -------------------------------------------------------------------------
// Device 0 of waveIn, or null when there is none. The same configuration string gives the
// same device object for the life of the process.
std::shared_ptr<CaptureDevice> CurrentInputDevice();
// The output of sndPlaySound, or null when there is none.
std::shared_ptr<OutputDevice> CurrentOutputDevice();
// Replaces the configured device until called again with null. Handles already open keep
// the device they were opened on.
void UseInputDevice(std::shared_ptr<CaptureDevice> device);
void UseOutputDevice(std::shared_ptr<OutputDevice> device);

// Builds a device from a configuration value as described above; null for "none" or an
// unknown value. Each call makes a new object.
std::shared_ptr<CaptureDevice> MakeInputDevice(const std::string& config);
std::shared_ptr<OutputDevice> MakeOutputDevice(const std::string& config);

// ---- the step device: deterministic capture for tests -------------------------------------------
// Nothing runs by itself: Push hands samples to the open handle on the calling thread, which
// fills the queued buffers and signals before Push returns. Samples pushed while no handle is
// open, or while it is not recording, are dropped, as a sound card drops them.
class StepDevice final : public CaptureDevice {
 public:
  StepDevice() = default;
  StepDevice(const StepDevice&) = delete;
  StepDevice& operator=(const StepDevice&) = delete;
  ~StepDevice() override;

  // The instance behind RINGVALE_AUDIO_IN=step.
  static std::shared_ptr<StepDevice> Shared();

  std::string Name() const override { return "Step input"; }
  MMRESULT Open(CaptureSink& sink, std::unique_ptr<CaptureStream>& out) override;

  void Push(const BYTE* samples, std::size_t count);
  void Push(const std::vector<BYTE>& samples) { Push(samples.data(), samples.size()); }
  // `count` samples of silence (128).
  void PushSilence(std::size_t count);
  // The card goes away mid-recording: the handle returns its buffers and records no more.
  void Fail(MMRESULT code = MMSYSERR_NODRIVER);
  // Makes the next Open fail with `code` (0 = open normally again).
  void FailNextOpen(MMRESULT code) { std::lock_guard lock(mutex_); failOpen_ = code; }
  bool IsOpen() const;

 private:
  class Stream;
  mutable std::mutex mutex_;
  CaptureSink* sink_ = nullptr;  // the open handle, under mutex_
  MMRESULT failOpen_ = 0;
};

// ---- the recorder: an output that keeps what was played ---------------------------------------
class Recorder final : public OutputDevice {
 public:
  struct Entry {
    DWORD tick;                            // GetTickCount when it started
    std::shared_ptr<const Pcm> sound;      // converted to Rate()
    bool loop;
    bool stopped;                          // stopped or replaced (false: still playing or ran out)
    DWORD stopTick;                        // valid when stopped
  };

  // The instance behind RINGVALE_AUDIO_OUT=recorder.
  static std::shared_ptr<Recorder> Shared();

  MMRESULT Play(std::shared_ptr<const Pcm> sound, bool loop, DWORD tick) override;
  void Stop(DWORD tick) override;

  std::vector<Entry> Entries() const;
  void Clear();

 private:
  void CutLocked(DWORD tick);
  mutable std::mutex mutex_;
  std::vector<Entry> entries_;
};

// ---- the virtual cable --------------------------------------------------------------------------
// A virtual lead plugged into the sound card. What this process plays into the cable
// reaches the phone end and also comes back into this process's capture, 12 dB down (the cable
// carries the output back to the input as a handset's hybrid does); what the phone end sends
// is mixed into the capture at full strength. Samples on
// both sides are 8000 Hz 16-bit signed mono; the capture side turns them into 8-bit.
class PhoneEnd {
 public:
  virtual ~PhoneEnd() = default;
  // What the phone sends toward the computer: fill `count` samples (silence when idle). Called
  // on the capture thread, one period at a time.
  virtual void Send(std::int16_t* out, std::size_t count) = 0;
  // What the computer plays toward the phone. Called on the output thread.
  virtual void Hear(const std::int16_t* samples, std::size_t count) = 0;
};

// A phone end that plays queued samples and keeps what it heard; for tests and simple peers.
class QueuedPhone final : public PhoneEnd {
 public:
  void Queue(const std::vector<std::int16_t>& samples);
  std::vector<std::int16_t> TakeHeard();
  void Send(std::int16_t* out, std::size_t count) override;
  void Hear(const std::int16_t* samples, std::size_t count) override;

 private:
  std::mutex mutex_;
  std::deque<std::int16_t> toSend_;
  std::vector<std::int16_t> heard_;
};

class Cable {
 public:
  static std::shared_ptr<Cable> Instance();

  // Connects the phone side (null disconnects: the phone sends silence).
  void AttachPhone(std::shared_ptr<PhoneEnd> phone);
  // Disconnects `phone` if it is the one connected (another may have replaced it meanwhile).
  void DetachPhone(const PhoneEnd* phone);
  // Capture level, 0 (mute) .. 65535 (full, the default), applied to everything captured.
  void SetCaptureLevel(DWORD level);
  DWORD CaptureLevel() const;

  // Output side: samples played by this process.
  void Play(const std::int16_t* samples, std::size_t count);
  // Capture side: the next `count` samples of the mix, 8-bit unsigned.
  void Capture(BYTE* out, std::size_t count);
  // Capture streams register so that output is looped back only while someone records.
  void AddCapture();
  void RemoveCapture();

  Cable() = default;
  Cable(const Cable&) = delete;
  Cable& operator=(const Cable&) = delete;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<PhoneEnd> phone_;
  DWORD level_ = 65535;
  int captures_ = 0;
  std::deque<std::int16_t> loopback_;  // played but not yet captured; bounded
  std::vector<std::int16_t> scratch_;
};

}  // namespace rv::audio
