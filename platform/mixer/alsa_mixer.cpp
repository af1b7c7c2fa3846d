// An ALSA card's elements mapped to destinations, sources and controls (see alsa_mixer.h).
#include "platform/mixer/alsa_mixer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>

#include "platform/mixer/simulated.h"

namespace rv::mixer {

// Scales linearly from the element's range onto 0..65535, clamping the value into min..max first.
// An empty or inverted range gives 0. Example: range -10..10 with value 0 gives lround(10 * 65535
// / 20) = lround(32767.5) = 32768.
DWORD AlsaToMixer(long value, long min, long max) {
  if (max <= min) return 0;
  value = std::clamp(value, min, max);
  return static_cast<DWORD>(std::lround(static_cast<double>(value - min) * 65535.0 /
                                        static_cast<double>(max - min)));
}

// Does the reverse of AlsaToMixer: it caps the input at 65535, scales it into min..max and rounds;
// an empty range gives min. Example: 32768 over -10..10 gives -10 + lround(655360 / 65535) = -10 +
// 10 = 0, so a value survives the round trip.
long MixerToAlsa(DWORD value, long min, long max) {
  if (max <= min) return min;
  return min + std::lround(static_cast<double>(std::min<DWORD>(value, 65535)) *
                           static_cast<double>(max - min) / 65535.0);
}

namespace {

// Takes the 0-or-negative-errno result of an AlsaCard call. The codes that mean the device is gone
// become MMSYSERR_NODRIVER, which Fail relies on. Any code not listed becomes MMSYSERR_ERROR.
MMRESULT FromAlsa(int err) {
  switch (-err) {
    case 0: return MMSYSERR_NOERROR;
    case ENODEV: case ENXIO: case ESHUTDOWN: case EBADFD: return MMSYSERR_NODRIVER;
    case ENOMEM: return MMSYSERR_NOMEM;
    case EINVAL: return MMSYSERR_INVALPARAM;
    case EACCES: case EPERM: return MMSYSERR_NOTENABLED;
    default: return MMSYSERR_ERROR;
  }
}

// Matches case-insensitively by lowering both strings byte by byte; the unsigned char cast keeps
// tolower defined for bytes above 127. Example: "Mic Boost" contains "mic".
bool NameHas(const std::string& name, const char* word) {
  std::string a = name, b = word;
  for (auto& ch : a) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  for (auto& ch : b) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return a.find(b) != std::string::npos;
}

// The tests run in order and the first match wins, so an element named "Mic Line" is a microphone,
// not a line. A name that matches none of them is analog.
DWORD SourceType(const std::string& name) {
  if (NameHas(name, "mic")) return MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
  if (NameHas(name, "line")) return MIXERLINE_COMPONENTTYPE_SRC_LINE;
  if (NameHas(name, "cd")) return MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC;
  if (NameHas(name, "pcm") || NameHas(name, "wave")) return MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT;
  if (NameHas(name, "beep") || NameHas(name, "speaker")) return MIXERLINE_COMPONENTTYPE_SRC_PCSPEAKER;
  if (NameHas(name, "synth") || NameHas(name, "midi")) return MIXERLINE_COMPONENTTYPE_SRC_SYNTHESIZER;
  if (NameHas(name, "phone")) return MIXERLINE_COMPONENTTYPE_SRC_TELEPHONE;
  if (NameHas(name, "aux")) return MIXERLINE_COMPONENTTYPE_SRC_AUXILIARY;
  if (NameHas(name, "spdif") || NameHas(name, "iec958")) return MIXERLINE_COMPONENTTYPE_SRC_DIGITAL;
  return MIXERLINE_COMPONENTTYPE_SRC_ANALOG;
}

// What Read and Write need for one control id: the element's index in the list Build took from
// Elements(), the side (capture or playback), and the range that AlsaToMixer and MixerToAlsa scale
// against. Switch bindings carry 0..1.
struct Binding {
  std::size_t element;
  bool capture;
  bool isSwitch;  // MUTE over an ALSA switch; otherwise VOLUME over a volume
  long min, max;
};

// Build fills shape_ and bindings_ once, in the constructor, and nothing changes them afterwards.
// That is why Shape returns a reference without locking, while Read, Write and Present lock mutex_
// for the card and present_.
class AlsaMixer final : public Device {
 public:
  explicit AlsaMixer(std::unique_ptr<AlsaCard> card) : card_(std::move(card)) { Build(); }

  const Topology& Shape() const override { return shape_; }

  // Calls Refresh first so that changes made by other programs are seen, then reads each channel
  // in turn. The first failing call returns its mapped error at once, leaving the remaining
  // channels at 0.
  MMRESULT Read(const Control& control, DWORD channels, std::vector<LONG>& values) override {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(control.id);
    if (it == bindings_.end()) return MIXERR_INVALCONTROL;
    const Binding& b = it->second;
    if (int err = card_->Refresh(); err < 0) return Fail(err);
    values.assign(channels, 0);
    for (DWORD ch = 0; ch < channels; ++ch) {
      if (b.isSwitch) {
        int on = 1;
        if (int err = card_->GetSwitch(b.element, b.capture, ch, on); err < 0) return Fail(err);
        // The switch is stored the other way round from Mute: a switch reading 1 comes out as Mute
        // 0.
        values[ch] = on ? 0 : 1;
      } else {
        long v = 0;
        if (int err = card_->GetVolume(b.element, b.capture, ch, v); err < 0) return Fail(err);
        values[ch] = static_cast<LONG>(AlsaToMixer(v, b.min, b.max));
      }
    }
    return MMSYSERR_NOERROR;
  }

  // Does not call Refresh. It writes up to the smaller of channels and values.size(), and stops at
  // the first failing channel, so earlier channels stay written. A negative volume cast to DWORD
  // is large, and MixerToAlsa caps it to max.
  MMRESULT Write(const Control& control, DWORD channels, const std::vector<LONG>& values) override {
    std::lock_guard lock(mutex_);
    auto it = bindings_.find(control.id);
    if (it == bindings_.end()) return MIXERR_INVALCONTROL;
    const Binding& b = it->second;
    for (DWORD ch = 0; ch < channels && ch < values.size(); ++ch) {
      const int err = b.isSwitch
                          ? card_->SetSwitch(b.element, b.capture, ch, values[ch] ? 0 : 1)
                          : card_->SetVolume(b.element, b.capture, ch,
                                             MixerToAlsa(static_cast<DWORD>(values[ch]), b.min, b.max));
      if (err < 0) return Fail(err);
    }
    return MMSYSERR_NOERROR;
  }

  // Locks because Fail writes present_ while Read or Write holds mutex_.
  bool Present() const override {
    std::lock_guard lock(mutex_);
    return present_;
  }

 private:
  // Runs only under mutex_, from Read and Write. present_ is never set back to true, so after a
  // device-gone error every later Resolve of this device answers MMSYSERR_NODRIVER.
  MMRESULT Fail(int err) {
    const MMRESULT r = FromAlsa(err);
    if (r == MMSYSERR_NODRIVER) present_ = false;
    return r;
  }

  // The controls of one element side, bound for Read and Write.
  std::vector<Control> ControlsOf(std::size_t index, const AlsaElement& e, bool capture) {
    std::vector<Control> out;
    const bool vol = capture ? e.captureVolume : e.playbackVolume;
    const bool sw = capture ? e.captureSwitch : e.playbackSwitch;
    // Volume is made before Mute, so each side lists its Volume first. Each control takes a fresh
    // id from nextId_ and is bound under that id.
    if (vol) {
      Control c = VolumeControl();
      c.id = nextId_++;
      bindings_[c.id] = {index, capture, false, capture ? e.captureMin : e.playbackMin,
                         capture ? e.captureMax : e.playbackMax};
      out.push_back(c);
    }
    if (sw) {
      Control c = MuteControl();
      c.id = nextId_++;
      // The 0..1 range is recorded only for completeness; switch reads and writes do not scale.
      bindings_[c.id] = {index, capture, true, 0, 1};
      out.push_back(c);
    }
    return out;
  }

  // The control ids follow call order. The sources of a destination get their ids before the
  // destination's own controls, because the destination's ControlsOf runs after the source loop.
  void Build() {
    shape_.name = card_->Name();
    shape_.driverVersion = 0x0100;
    // Elements() is read once, and the indices stored in bindings_ point into this order.
    const auto elements = card_->Elements();
    // Finds the first element whose name matches exactly and case-sensitively, or returns -1.
    auto find = [&](const char* name) -> std::ptrdiff_t {
      for (std::size_t i = 0; i < elements.size(); ++i) {
        if (elements[i].name == name) return static_cast<std::ptrdiff_t>(i);
      }
      return -1;
    };

    // Playback: Master (or PCM) is the destination, the rest its sources.
    std::ptrdiff_t master = find("Master");
    // Example: "Master" exists with only a switch and there is no "PCM". Then master ends as -1,
    // and "Master" itself becomes a source through its switch.
    if (master < 0 || !elements[master].playbackVolume) master = find("PCM");
    std::vector<Line> playSources;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const auto& e = elements[i];
      // Leaves out the destination element and any element with neither a playback volume nor a
      // playback switch.
      if (static_cast<std::ptrdiff_t>(i) == master || !(e.playbackVolume || e.playbackSwitch)) continue;
      playSources.push_back(SourceLine(SourceType(e.name), e.name, e.playbackChannels,
                                       ControlsOf(i, e, false)));
    }
    // A destination with no master element has no controls, and its channel count defaults to 2.
    if (master >= 0 || !playSources.empty()) {
      std::vector<Control> controls;
      DWORD channels = 2;
      if (master >= 0) {
        controls = ControlsOf(static_cast<std::size_t>(master), elements[master], false);
        channels = elements[master].playbackChannels;
      }
      Destination d = DestinationLine(MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Volume Control",
                                      channels, std::move(controls), std::move(playSources));
      d.shortName = "Volume";
      shape_.destinations.push_back(std::move(d));
    }

    // Capture: "Capture" is the destination, the rest its sources.
    const std::ptrdiff_t capture = find("Capture");
    std::vector<Line> recSources;
    bool haveMic = false;
    for (std::size_t i = 0; i < elements.size(); ++i) {
      const auto& e = elements[i];
      if (static_cast<std::ptrdiff_t>(i) == capture || !(e.captureVolume || e.captureSwitch)) continue;
      const DWORD type = SourceType(e.name);
      haveMic = haveMic || type == MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE;
      recSources.push_back(SourceLine(type, e.name, e.captureChannels, ControlsOf(i, e, true)));
    }
    if (!haveMic && capture >= 0 && elements[capture].captureVolume) {
      const auto& e = elements[capture];
      recSources.push_back(SourceLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone",
                                      e.captureChannels,
                                      ControlsOf(static_cast<std::size_t>(capture), e, true)));
    }
    if (capture >= 0 || !recSources.empty()) {
      std::vector<Control> controls;
      DWORD channels = 2;
      if (capture >= 0) {
        controls = ControlsOf(static_cast<std::size_t>(capture), elements[capture], true);
        channels = elements[capture].captureChannels;
      }
      Destination d = DestinationLine(MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control",
                                      channels, std::move(controls), std::move(recSources));
      d.shortName = "Recording";
      shape_.destinations.push_back(std::move(d));
    }
    // Runs only once both destinations are complete.
    AssignIds(shape_);
  }

  std::unique_ptr<AlsaCard> card_;
  Topology shape_;
  // Keyed by control id. Filled only while Build runs; after that it is read under mutex_.
  std::map<DWORD, Binding> bindings_;
  // Starts at 1, so no bound control has id 0.
  DWORD nextId_ = 1;
  // Mutable so that the const Present can lock it.
  mutable std::mutex mutex_;
  bool present_ = true;
};

}  // namespace

// Shared ownership, so the device lists and the open handles can all hold the same object.
std::shared_ptr<Device> MakeAlsaMixer(std::unique_ptr<AlsaCard> card) {
  return std::make_shared<AlsaMixer>(std::move(card));
}

}  // namespace rv::mixer
