// Choosing devices from the configuration; the one place that turns a configuration value
// into a backend.
#include "platform/audio/devices.h"

#include <cstdlib>
#include <map>

#include "platform/audio/internal.h"

namespace rv::audio {

namespace {

// Returns `fallback` both when the variable is unset and when it is set to an empty string, so
// RINGVALE_AUDIO_IN="" still yields "cable".
std::string Env(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  return v && *v ? v : fallback;
}

// "alsa" or "alsa:NAME" -> NAME (default "default"); false when `config` is not of that form.
bool AlsaName(const std::string& config, std::string& name) {
  if (config == "alsa") {
    name = "default";
    return true;
  }
  // The size check means a bare "alsa:" does not match, so it falls through to an unknown value
  // and gets no device.
  if (config.rfind("alsa:", 0) == 0 && config.size() > 5) {
    name = config.substr(5);
    return true;
  }
  return false;
}

// Per-direction device state: a non-null `override` wins over every configuration value, and
// `made` caches the result of each configuration string.
template <class Device>
struct Choice {
  std::mutex mutex;
  std::shared_ptr<Device> override;
  std::map<std::string, std::shared_ptr<Device>> made;  // one object per configuration value
};

// Never destroyed: device threads and open handles may outlive static teardown.
Choice<CaptureDevice>& Inputs() {
  static auto* c = new Choice<CaptureDevice>;
  return *c;
}
Choice<OutputDevice>& Outputs() {
  static auto* c = new Choice<OutputDevice>;
  return *c;
}

// Both the lookup and the construction happen under the choice's mutex, so two threads asking for
// the same new configuration build only one device. A null result is cached as well, so "none" or
// an unknown value keeps returning null without calling `make` again.
template <class Device, class Make>
std::shared_ptr<Device> Current(Choice<Device>& c, const std::string& config, Make make) {
  std::lock_guard lock(c.mutex);
  if (c.override) return c.override;
  auto it = c.made.find(config);
  if (it != c.made.end()) return it->second;
  auto device = make(config);
  c.made[config] = device;
  return device;
}

class NullOutput final : public OutputDevice {
 public:
  MMRESULT Play(std::shared_ptr<const Pcm>, bool, DWORD) override { return MMSYSERR_NOERROR; }
  void Stop(DWORD) override {}
};

}  // namespace

// Dropping the cache means the next Current call builds fresh device objects. Handles that already
// hold a shared_ptr keep theirs alive.
void ReleaseDevices() {
  {
    std::lock_guard lock(Inputs().mutex);
    Inputs().override.reset();
    Inputs().made.clear();
  }
  std::lock_guard lock(Outputs().mutex);
  Outputs().override.reset();
  Outputs().made.clear();
}

std::shared_ptr<OutputDevice> MakeNullOutput() { return std::make_shared<NullOutput>(); }

// Exact names are checked before prefixes. An unmatched value, including "none", returns null.
std::shared_ptr<CaptureDevice> MakeInputDevice(const std::string& config) {
  std::string name;
  if (config == "cable") return MakeCableInput();
  if (config == "step") return StepDevice::Shared();
  // The substr offsets are the prefix lengths: 4 for "wav:" and 9 for "wav-fast:", which leaves
  // only the path.
  if (config.rfind("wav:", 0) == 0) return MakeWavInput(config.substr(4), false);
  if (config.rfind("wav-fast:", 0) == 0) return MakeWavInput(config.substr(9), true);
  if (AlsaName(config, name)) return MakeAlsaInput(name);
  return nullptr;
}

std::shared_ptr<OutputDevice> MakeOutputDevice(const std::string& config) {
  std::string name;
  if (config == "cable") return MakeCableOutput();
  if (config == "recorder") return Recorder::Shared();
  if (config == "null") return MakeNullOutput();
  if (AlsaName(config, name)) return MakeAlsaOutput(name);
  return nullptr;
}

std::shared_ptr<CaptureDevice> CurrentInputDevice() {
  // The variable is read on every call. Switching it from "cable" to "step" and back returns the
  // same cable object as before, taken from the cache.
  return Current(Inputs(), Env("RINGVALE_AUDIO_IN", "cable"), MakeInputDevice);
}

std::shared_ptr<OutputDevice> CurrentOutputDevice() {
  return Current(Outputs(), Env("RINGVALE_AUDIO_OUT", "cable"), MakeOutputDevice);
}

void UseInputDevice(std::shared_ptr<CaptureDevice> device) {
  std::lock_guard lock(Inputs().mutex);
  Inputs().override = std::move(device);
}

void UseOutputDevice(std::shared_ptr<OutputDevice> device) {
  std::lock_guard lock(Outputs().mutex);
  Outputs().override = std::move(device);
}

// ---- recorder ----------------------------------------------------------------------------------

std::shared_ptr<Recorder> Recorder::Shared() {
  // The shared_ptr lives on the heap and is never deleted, so the instance survives static
  // teardown.
  static auto* r = new std::shared_ptr<Recorder>(std::make_shared<Recorder>());
  return *r;
}

MMRESULT Recorder::Play(std::shared_ptr<const Pcm> sound, bool loop, DWORD tick) {
  std::lock_guard lock(mutex_);
  // Cutting first means any sound still sounding at `tick` is marked stopped at that tick before
  // the new one is recorded.
  CutLocked(tick);
  entries_.push_back(Entry{tick, std::move(sound), loop, false, 0});
  return MMSYSERR_NOERROR;
}

void Recorder::Stop(DWORD tick) {
  std::lock_guard lock(mutex_);
  CutLocked(tick);
}

void Recorder::CutLocked(DWORD tick) {
  for (Entry& e : entries_) {
    if (e.stopped) continue;
    // A sound that already ran out is not "stopped"; only one still sounding is cut.
    const bool sounding = e.loop || static_cast<DWORD>(tick - e.tick) < e.sound->DurationMs();
    if (sounding) {
      e.stopped = true;
      e.stopTick = tick;
    }
  }
}

std::vector<Recorder::Entry> Recorder::Entries() const {
  std::lock_guard lock(mutex_);
  // Returns a copy taken under the lock, so callers can inspect it while playback continues.
  return entries_;
}

void Recorder::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

}  // namespace rv::audio
