// The simulated card and its state file.
//
// State file format, one control per line, values channel-major:
//   <control id> <value> [<value> ...]
// Lines that do not parse, unknown ids and value counts that do not fit the control are
// ignored (the control keeps its default), so a damaged file never stops the card.
#include "platform/mixer/simulated.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "platform/audio/devices.h"
#include "platform/core/prefix.h"

namespace rv::mixer {

namespace {

// Holds an exclusive lock on a file for the life of the object; no lock when it cannot open.
class FileLock {
 public:
  // Opens or creates the lock file with owner-only access, then blocks for an exclusive flock,
  // retrying only when a signal interrupts the wait. If open fails, the object holds no lock and
  // callers proceed unguarded.
  explicit FileLock(const std::string& path) {
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int fd_ = -1;
};

// Tests only the units field, so every boolean-unit type passes, including lists. For example, MUX
// 0x70010001 masked with 0x00FF0000 gives 0x00010000.
bool IsBooleanType(DWORD type) {
  return (type & MIXERCONTROL_CT_UNITS_MASK) == MIXERCONTROL_CT_UNITS_BOOLEAN;
}

}  // namespace

// Per-channel fader over 0..65535 with 65536 steps, starting at full scale.
Control VolumeControl(const std::string& name) {
  Control c;
  c.type = MIXERCONTROL_CONTROLTYPE_VOLUME;
  c.shortName = name;
  c.name = name;
  c.minimum = 0;
  c.maximum = 65535;
  c.steps = 65536;
  c.initial = 65535;
  return c;
}

// The UNIFORM flag makes one value stand for every channel of the line.
Control MuteControl(const std::string& name) {
  Control c;
  c.type = MIXERCONTROL_CONTROLTYPE_MUTE;
  c.flags = MIXERCONTROL_CONTROLF_UNIFORM;
  c.shortName = name;
  c.name = name;
  c.minimum = 0;
  c.maximum = 1;
  c.steps = 0;
  return c;
}

// Bounds are item indices 0..size-1. The short name is cut to 15 characters so it fits the 16-char
// field with its terminator.
Control MuxControl(const std::vector<std::string>& items, const std::string& name) {
  Control c;
  c.type = MIXERCONTROL_CONTROLTYPE_MUX;
  c.flags = MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE;
  c.shortName = name.substr(0, MIXER_SHORT_NAME_CHARS - 1);
  c.name = name;
  c.minimum = 0;
  c.maximum = static_cast<LONG>(items.size()) - 1;
  c.steps = static_cast<DWORD>(items.size());
  c.items = items;
  return c;
}

// Only the short name is truncated to fit the field; the long name is kept whole.
Line SourceLine(DWORD componentType, const std::string& name, DWORD channels,
                std::vector<Control> controls) {
  Line l;
  l.componentType = componentType;
  l.shortName = name.substr(0, MIXER_SHORT_NAME_CHARS - 1);
  l.name = name;
  l.channels = channels;
  l.controls = std::move(controls);
  return l;
}

Destination DestinationLine(DWORD componentType, const std::string& name, DWORD channels,
                            std::vector<Control> controls, std::vector<Line> sources) {
  Destination d;
  // Assigns through the base so the shared line fields come from SourceLine, while targetType and
  // sources are set on the Destination afterwards.
  static_cast<Line&>(d) = SourceLine(componentType, name, channels, std::move(controls));
  // Only wave-in, speaker and headphone destinations get a target type; others keep the Line
  // default.
  if (componentType == MIXERLINE_COMPONENTTYPE_DST_WAVEIN) {
    d.targetType = MIXERLINE_TARGETTYPE_WAVEIN;
  } else if (componentType == MIXERLINE_COMPONENTTYPE_DST_SPEAKERS ||
             componentType == MIXERLINE_COMPONENTTYPE_DST_HEADPHONES) {
    d.targetType = MIXERLINE_TARGETTYPE_WAVEOUT;
  }
  d.sources = std::move(sources);
  return d;
}

// Ids already set are kept. New control ids start above the largest existing one, so they never
// collide with them, and none is ever 0. Running this twice changes nothing.
void AssignIds(Topology& t) {
  DWORD next = 1;
  for (const auto& d : t.destinations) {
    for (const auto& c : d.controls) next = std::max(next, c.id + 1);
    for (const auto& s : d.sources) {
      for (const auto& c : s.controls) next = std::max(next, c.id + 1);
    }
  }
  auto number = [&](std::vector<Control>& controls) {
    for (auto& c : controls) {
      if (c.id == 0) c.id = next++;
    }
  };
  for (std::size_t di = 0; di < t.destinations.size(); ++di) {
    auto& d = t.destinations[di];
    // Destination di becomes 0xFFFF0000 | di; for example, destination 1 gets 0xFFFF0001.
    if (d.id == 0) d.id = 0xFFFF0000u | static_cast<DWORD>(di);
    d.flags &= ~MIXERLINE_LINEF_SOURCE;
    number(d.controls);
    for (std::size_t si = 0; si < d.sources.size(); ++si) {
      auto& s = d.sources[si];
      // Source si of destination di becomes (di << 16) | si; for example, destination 1, source 2
      // gets 0x00010002.
      if (s.id == 0) s.id = (static_cast<DWORD>(di) << 16) | static_cast<DWORD>(si);
      // The SOURCE flag is forced on sources and cleared on destinations, whatever the caller set.
      s.flags |= MIXERLINE_LINEF_SOURCE;
      if (s.targetType == MIXERLINE_TARGETTYPE_UNDEFINED) s.targetDeviceId = 0;
      number(s.controls);
    }
  }
}

// ---- the card ---------------------------------------------------------------------------------

Topology SimulatedMixer::DefaultShape() {
  Topology t;
  t.mid = 0x00FF;
  t.pid = 0x0001;
  t.driverVersion = 0x050A;
  t.name = "Ringvale Virtual Audio";

  Control monitorMute = MuteControl();
  monitorMute.initial = 1;  // a live microphone on the speakers would howl
  Control monitorVolume = VolumeControl();
  // Starts at about half of the 0..65535 range.
  monitorVolume.initial = 32768;
  Destination playback = DestinationLine(
      MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, "Volume Control", 2, {VolumeControl(), MuteControl()},
      {SourceLine(MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, "Wave", 2, {VolumeControl(), MuteControl()}),
       SourceLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone", 1,
                  {monitorVolume, monitorMute}),
       SourceLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", 2, {VolumeControl(), MuteControl()})});
  playback.shortName = "Volume";

  Destination recording = DestinationLine(
      MIXERLINE_COMPONENTTYPE_DST_WAVEIN, "Recording Control", 2,
      {MuxControl({"Microphone", "Line In"}), VolumeControl()},
      {SourceLine(MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, "Microphone", 1,
                  {MuteControl(), VolumeControl()}),
       SourceLine(MIXERLINE_COMPONENTTYPE_SRC_LINE, "Line In", 2, {VolumeControl()})});
  recording.shortName = "Recording";
  // The MUX selects the microphone.
  recording.controls[0].initial = 0;

  t.destinations = {std::move(playback), std::move(recording)};
  // In this shape no control has an id yet, so they are numbered in walk order. The playback
  // controls get 1 and 2, then Wave 3 and 4, Microphone 5 and 6, and Line In 7 and 8. The
  // recording MUX gets 9 and its volume 10, then Microphone 11 and 12, and Line In 13.
  AssignIds(t);
  return t;
}

std::shared_ptr<SimulatedMixer> SimulatedMixer::MakeDefault() {
  // The state file lives under the prefix directory, so every process using that prefix reads and
  // writes the same values.
  auto m = std::make_shared<SimulatedMixer>(DefaultShape(), rv::PrefixDir() + "/mixer.state");
  m->DriveCaptureLevel(kDefaultRecordingMicVolume, kDefaultRecordingMicMute);
  return m;
}

SimulatedMixer::SimulatedMixer(Topology shape, std::string stateFile)
    : shape_(std::move(shape)), stateFile_(std::move(stateFile)) {
  // Numbers shapes built by callers. memory_ is only consulted when there is no state file.
  AssignIds(shape_);
  memory_ = Defaults();
}

// Reports the owning line's channel count, raised to at least 1, so a zero-channel line still
// yields one value per item.
const Control* SimulatedMixer::Find(DWORD id, DWORD* channels) const {
  auto scan = [&](const Line& l) -> const Control* {
    for (const auto& c : l.controls) {
      if (c.id == id) {
        if (channels) *channels = std::max<DWORD>(1, l.channels);
        return &c;
      }
    }
    return nullptr;
  };
  for (const auto& d : shape_.destinations) {
    if (const Control* c = scan(d)) return c;
    for (const auto& s : d.sources) {
      if (const Control* c = scan(s)) return c;
    }
  }
  return nullptr;
}

// Plain controls get channels values, each equal to initial. Lists get channels × items values
// with a 1 at item `initial` in each channel. For example, the recording MUX (2 channels, 2 items,
// initial 0) gives [1,0,1,0].
SimulatedMixer::Values SimulatedMixer::Defaults() const {
  Values v;
  auto add = [&](const Line& l) {
    const DWORD ch = std::max<DWORD>(1, l.channels);
    for (const auto& c : l.controls) {
      const DWORD items = std::max<DWORD>(1, c.MultipleItems());
      std::vector<LONG> vals(ch * items, c.initial);
      if (c.MultipleItems() > 0) {
        // `initial` names the selected item of a list.
        std::fill(vals.begin(), vals.end(), 0);
        for (DWORD k = 0; k < ch; ++k) {
          // An initial outside 0..items-1 leaves every item unselected.
          if (c.initial >= 0 && static_cast<DWORD>(c.initial) < items) vals[k * items + c.initial] = 1;
        }
      }
      v[c.id] = std::move(vals);
    }
  };
  for (const auto& d : shape_.destinations) {
    add(d);
    for (const auto& s : d.sources) add(s);
  }
  return v;
}

SimulatedMixer::Values SimulatedMixer::Load() const {
  // With no state file, values exist only in this process.
  if (stateFile_.empty()) return memory_;
  Values v = Defaults();
  // A missing or unreadable file yields the defaults unchanged.
  std::ifstream in(stateFile_);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream ls(line);
    DWORD id = 0;
    if (!(ls >> id)) continue;
    auto it = v.find(id);
    if (it == v.end()) continue;
    std::vector<LONG> vals;
    long long x = 0;
    while (ls >> x) vals.push_back(static_cast<LONG>(x));
    const Control* c = Find(id, nullptr);
    const bool fits = vals.size() == it->second.size() &&
                      std::all_of(vals.begin(), vals.end(), [&](LONG a) {
                        // Boolean-unit controls skip the bounds check. Other controls need every
                        // value inside minimum..maximum, or the whole line is dropped.
                        return IsBooleanType(c->type) || (a >= c->minimum && a <= c->maximum);
                      });
    if (fits) it->second = std::move(vals);
  }
  return v;
}

bool SimulatedMixer::Store(const Values& v) const {
  // The temporary name includes the process id so writers in different processes never share a
  // temporary file. Readers see either the old file or the new one, because rename replaces it in
  // one step.
  const std::string tmp = stateFile_ + "." + std::to_string(::getpid()) + ".tmp";
  {
    std::ofstream out(tmp, std::ios::trunc);
    for (const auto& [id, vals] : v) {
      out << id;
      for (LONG x : vals) out << ' ' << x;
      out << '\n';
    }
    out.flush();
    if (!out) {
      std::remove(tmp.c_str());
      return false;
    }
  }
  if (std::rename(tmp.c_str(), stateFile_.c_str()) != 0) {
    std::remove(tmp.c_str());
    return false;
  }
  return true;
}

void SimulatedMixer::ApplyCaptureLevel(const Values& v) const {
  if (captureVolumeId_ == 0) return;
  auto vol = v.find(captureVolumeId_);
  if (vol == v.end() || vol->second.empty()) return;
  // Only the first channel is used, clamped to 0..65535. A nonzero first mute value forces the
  // level to 0.
  DWORD level = static_cast<DWORD>(std::clamp<LONG>(vol->second[0], 0, 65535));
  if (captureMuteId_ != 0) {
    auto mute = v.find(captureMuteId_);
    if (mute != v.end() && !mute->second.empty() && mute->second[0] != 0) level = 0;
  }
  rv::audio::Cable::Instance()->SetCaptureLevel(level);
}

MMRESULT SimulatedMixer::Read(const Control& control, DWORD channels, std::vector<LONG>& values) {
  std::lock_guard lock(mutex_);
  if (!present_) return MMSYSERR_NODRIVER;
  // Reads the file without the lock and relies on the rename in Store.
  const Values v = Load();
  auto it = v.find(control.id);
  if (it == v.end()) return MIXERR_INVALCONTROL;
  // Re-applies the level so changes written by another process reach the capture path on the next
  // read.
  ApplyCaptureLevel(v);
  values = it->second;
  // Truncates or zero-pads to the caller's count. For example, stored [65535,32768] read with
  // channels 1 gives [65535].
  values.resize(static_cast<std::size_t>(channels) * std::max<DWORD>(1, control.MultipleItems()));
  return MMSYSERR_NOERROR;
}

MMRESULT SimulatedMixer::Write(const Control& control, DWORD channels,
                               const std::vector<LONG>& values) {
  std::lock_guard lock(mutex_);
  if (!present_) return MMSYSERR_NODRIVER;
  if (stateFile_.empty()) {
    auto it = memory_.find(control.id);
    if (it == memory_.end()) return MIXERR_INVALCONTROL;
    it->second = values;
    ApplyCaptureLevel(memory_);
    return MMSYSERR_NOERROR;
  }
  // Locks a separate file, because Store's rename replaces the state file's inode. The lock spans
  // load, modify and store, so concurrent writers do not lose each other's changes.
  FileLock guard(stateFile_ + ".lock");
  Values v = Load();
  auto it = v.find(control.id);
  if (it == v.end()) return MIXERR_INVALCONTROL;
  // An unchanged value skips the rewrite.
  if (it->second != values) {
    it->second = values;
    if (!Store(v)) return MMSYSERR_ERROR;
  }
  ApplyCaptureLevel(v);
  return MMSYSERR_NOERROR;
}

bool SimulatedMixer::Present() const {
  std::lock_guard lock(mutex_);
  return present_;
}

// After this, Read and Write answer MMSYSERR_NODRIVER.
void SimulatedMixer::Unplug() {
  std::lock_guard lock(mutex_);
  present_ = false;
}

// An id of 0 turns that input off, since no control is ever numbered 0.
void SimulatedMixer::DriveCaptureLevel(DWORD volumeId, DWORD muteId) {
  std::lock_guard lock(mutex_);
  captureVolumeId_ = volumeId;
  captureMuteId_ = muteId;
}

}  // namespace rv::mixer
