/*
 * Implements the mixer command. Run parses the arguments into a command, a device number, an
 * optional control id and an optional value, opens that device through a Session, and then either
 * prints the whole device with List or reads or writes one control. Every mixer call's result
 * passes through Check, which throws a Failure carrying a readable message. Run catches each
 * Failure, prints it after "ERROR:" and returns 1. Without -c, the control comes from
 * MicrophoneVolume.
 */
#include "tools/mixerctl/mixerctl.h"

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <vector>

#include "platform/mixer/mixer.h"

namespace rv::mixerctl {

namespace {

// A failed call, with the text the command prints for it.
struct Failure {
  std::string text;
};

// Maps the mixer error codes a command is expected to meet to the phrases printed after the
// failing step's name. Any other code is printed as its number in the form "mixer error N".
std::string Code(MMRESULT r) {
  switch (r) {
    case MMSYSERR_BADDEVICEID: return "no such mixer device";
    case MMSYSERR_NODRIVER: return "the mixer device is gone";
    case MMSYSERR_INVALPARAM: return "invalid parameter";
    case MIXERR_INVALLINE: return "no such line";
    case MIXERR_INVALCONTROL: return "no such control";
    case MIXERR_INVALVALUE: return "value out of the control's range";
    default: return "mixer error " + std::to_string(r);
  }
}

// The step name comes first in the message, so a bad device reads "mixer 3: no such mixer device".
void Check(MMRESULT r, const std::string& what) {
  if (r != MMSYSERR_NOERROR) throw Failure{what + ": " + Code(r)};
}

// Indexes one of two tables. Destination types are taken as counting up from zero, so the type is
// used as the index directly. Source types start at MIXERLINE_COMPONENTTYPE_SRC_FIRST, so that
// value is subtracted first. A type outside both ranges prints as "?". The order of each table
// must follow the order of the type constants.
const char* LineKind(DWORD type) {
  static const char* const dst[] = {"undefined", "digital", "line", "monitor", "speakers",
                                    "headphones", "telephone", "wave in", "voice in"};
  static const char* const src[] = {"undefined", "digital", "line", "microphone", "synthesizer",
                                    "compact disc", "telephone", "pc speaker", "wave out",
                                    "auxiliary", "analog"};
  if (type <= MIXERLINE_COMPONENTTYPE_DST_LAST) return dst[type];
  if (type >= MIXERLINE_COMPONENTTYPE_SRC_FIRST && type <= MIXERLINE_COMPONENTTYPE_SRC_LAST) {
    return src[type - MIXERLINE_COMPONENTTYPE_SRC_FIRST];
  }
  return "?";
}

// Only the types listed here get their own word; every other type prints as "control".
const char* ControlKind(DWORD type) {
  switch (type) {
    case MIXERCONTROL_CONTROLTYPE_VOLUME: return "volume";
    case MIXERCONTROL_CONTROLTYPE_MUTE: return "mute";
    case MIXERCONTROL_CONTROLTYPE_MUX: return "mux";
    case MIXERCONTROL_CONTROLTYPE_MIXER: return "mixer";
    case MIXERCONTROL_CONTROLTYPE_ONOFF: return "on/off";
    case MIXERCONTROL_CONTROLTYPE_BASS: return "bass";
    case MIXERCONTROL_CONTROLTYPE_TREBLE: return "treble";
    case MIXERCONTROL_CONTROLTYPE_PAN: return "pan";
    default: return "control";
  }
}

// The constructor throws when the open fails, so a constructed Session holds an open handle, which
// the destructor closes. Copying is deleted so that the handle is closed only once.
class Session {
 public:
  explicit Session(UINT device) {
    Check(mixerOpen(&h_, device, 0, 0, CALLBACK_NULL), "mixer " + std::to_string(device));
  }
  ~Session() { mixerClose(h_); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Every query passes this handle together with MIXER_OBJECTF_HMIXER, so the call treats it as an
  // open handle rather than as a device number.
  HMIXEROBJ Obj() const { return reinterpret_cast<HMIXEROBJ>(h_); }

  MIXERCAPSA Caps() const {
    MIXERCAPSA caps{};
    Check(mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(h_), &caps, sizeof caps), "capabilities");
    return caps;
  }
  // With no source, the call reads destination dest. With a source, it reads that source of
  // destination dest, and the flag chooses which index is used. For example, Line(1, 0) is the
  // first source of destination 1.
  MIXERLINEA Line(DWORD dest, std::optional<DWORD> source) const {
    MIXERLINEA ml{};
    ml.cbStruct = sizeof ml;
    ml.dwDestination = dest;
    ml.dwSource = source.value_or(0);
    Check(mixerGetLineInfoA(Obj(), &ml,
                            MIXER_OBJECTF_HMIXER | (source ? MIXER_GETLINEINFOF_SOURCE
                                                           : MIXER_GETLINEINFOF_DESTINATION)),
          "line");
    return ml;
  }
  // Fetches all of the line's controls in one call, into a vector sized from cControls. A line
  // without controls returns empty before any call is made.
  std::vector<MIXERCONTROLA> Controls(const MIXERLINEA& line) const {
    std::vector<MIXERCONTROLA> out(line.cControls);
    if (out.empty()) return out;
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwLineID = line.dwLineID;
    lc.cControls = line.cControls;
    lc.cbmxctrl = sizeof(MIXERCONTROLA);
    lc.pamxctrl = out.data();
    Check(mixerGetLineControlsA(Obj(), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ALL),
          "controls of " + std::string(line.szName));
    return out;
  }
  // Looks the control up by its id alone, so the line it belongs to need not be known. An unknown
  // id gives "control 999: no such control".
  MIXERCONTROLA Control(DWORD id) const {
    MIXERCONTROLA c{};
    MIXERLINECONTROLSA lc{};
    lc.cbStruct = sizeof lc;
    lc.dwControlID = id;
    lc.cControls = 1;
    lc.cbmxctrl = sizeof c;
    lc.pamxctrl = &c;
    Check(mixerGetLineControlsA(Obj(), &lc, MIXER_OBJECTF_HMIXER | MIXER_GETLINECONTROLSF_ONEBYID),
          "control " + std::to_string(id));
    return c;
  }
  // Uniform values: one per item (one for ordinary controls).
  std::vector<LONG> Values(const MIXERCONTROLA& c) const {
    // A list control has one value per item, so a two-item mux yields "1 0". An ordinary control
    // has cMultipleItems 0 but still needs one slot.
    std::vector<LONG> v(c.cMultipleItems ? c.cMultipleItems : 1);
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.dwControlID;
    // A single channel asks for the uniform value, so a stereo control yields one number rather
    // than one per channel.
    d.cChannels = 1;
    d.cMultipleItems = c.cMultipleItems;
    d.cbDetails = sizeof(LONG);
    d.paDetails = v.data();
    Check(mixerGetControlDetailsA(Obj(), &d, MIXER_OBJECTF_HMIXER | MIXER_GETCONTROLDETAILSF_VALUE),
          "value of control " + std::to_string(c.dwControlID));
    return v;
  }
  // List controls are refused before any call is made, so "set 1 -c 9" fails with "control 9 is a
  // list". Any other control gets one uniform LONG.
  void SetValue(const MIXERCONTROLA& c, LONG value) const {
    if (c.cMultipleItems) throw Failure{"control " + std::to_string(c.dwControlID) + " is a list"};
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = c.dwControlID;
    d.cChannels = 1;
    d.cbDetails = sizeof value;
    d.paDetails = &value;
    Check(mixerSetControlDetails(Obj(), &d, MIXER_OBJECTF_HMIXER | MIXER_SETCONTROLDETAILSF_VALUE),
          "setting control " + std::to_string(c.dwControlID));
  }
  // The recording microphone's volume control.
  MIXERCONTROLA MicrophoneVolume() const {
    // Destinations are searched in index order, keeping only wave-in and voice-in ones. Within
    // each, the sources are searched in order, keeping only microphones. The first volume control
    // found there wins.
    const MIXERCAPSA caps = Caps();
    for (DWORD d = 0; d < caps.cDestinations; ++d) {
      const MIXERLINEA dest = Line(d, std::nullopt);
      if (dest.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_WAVEIN &&
          dest.dwComponentType != MIXERLINE_COMPONENTTYPE_DST_VOICEIN) {
        continue;
      }
      for (DWORD s = 0; s < dest.cConnections; ++s) {
        const MIXERLINEA src = Line(d, s);
        if (src.dwComponentType != MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE) continue;
        for (const auto& c : Controls(src)) {
          if (c.dwControlType == MIXERCONTROL_CONTROLTYPE_VOLUME) return c;
        }
      }
    }
    throw Failure{"this mixer has no recording microphone volume"};
  }

 private:
  HMIXER h_ = nullptr;
};

// Joins the values with single spaces and no leading space: {1, 0} gives "1 0", and an empty
// vector gives "".
std::string Join(const std::vector<LONG>& v) {
  std::string s;
  for (LONG x : v) s += (s.empty() ? "" : " ") + std::to_string(x);
  return s;
}

void List(const Session& m, UINT device, std::ostream& out) {
  const MIXERCAPSA caps = m.Caps();
  // The driver version holds the major number in its high byte and the minor number in its low
  // byte, so 0x050A prints "5.10".
  out << "Mixer " << device << ": " << caps.szPname << " (driver "
      << int{HIBYTE(caps.vDriverVersion)} << "." << int{LOBYTE(caps.vDriverVersion)} << ", "
      << caps.cDestinations << " destinations)\n";
  // Shared by destinations and sources. The caller has already written the "Destination d: " or
  // "Source s: " prefix, and indent only shifts the control lines. The line id prints in hex, and
  // the stream is switched back to decimal so that channel counts and control ids stay decimal.
  auto line = [&](const MIXERLINEA& l, const char* indent) {
    out << l.szName << " [" << LineKind(l.dwComponentType) << "], line 0x" << std::hex
        << l.dwLineID << std::dec << ", " << l.cChannels << (l.cChannels == 1 ? " channel\n" : " channels\n");
    for (const auto& c : m.Controls(l)) {
      out << indent << "  control " << c.dwControlID << ": " << c.szName << " ("
          << ControlKind(c.dwControlType) << ", " << c.Bounds.lMinimum << ".." << c.Bounds.lMaximum
          << ") = " << Join(m.Values(c)) << "\n";
    }
  };
  for (DWORD d = 0; d < caps.cDestinations; ++d) {
    const MIXERLINEA dest = m.Line(d, std::nullopt);
    out << "  Destination " << d << ": ";
    line(dest, "  ");
    for (DWORD s = 0; s < dest.cConnections; ++s) {
      out << "    Source " << s << ": ";
      line(m.Line(d, s), "    ");
    }
  }
}

// Base 0 lets decimal, 0x hex and leading-zero octal through, so "0x10" and "16" both give 16. Any
// trailing character rejects the whole string, as with "12a".
bool ParseNumber(const std::string& s, long long& v) {
  if (s.empty()) return false;
  char* end = nullptr;
  v = std::strtoll(s.c_str(), &end, 0);
  return end && *end == '\0';
}

}  // namespace

int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  try {
    std::string command;
    std::optional<long long> value, control;
    long long device = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& a = args[i];
      long long n = 0;
      // Both options consume the next argument, which must be a non-negative number. If an option
      // is repeated, its last value wins.
      if (a == "-d" || a == "-c") {
        if (i + 1 >= args.size() || !ParseNumber(args[i + 1], n) || n < 0) {
          throw Failure{a + " needs a number"};
        }
        (a == "-d" ? device : control.emplace()) = n;
        ++i;
      } else if (command.empty() && (a == "list" || a == "get" || a == "set")) {
        command = a;
      } else if (command == "set" && !value && ParseNumber(a, n)) {
        value = n;
      } else {
        throw Failure{"unexpected argument '" + a + "'\nusage: mixerctl [list|get|set VALUE] [-d N] [-c ID]"};
      }
    }
    if (command.empty()) command = "list";
    if (command == "set" && !value) throw Failure{"set needs a value"};
    // The range covers both the signed and the unsigned readings of 32 bits. For example, -1 and
    // 4294967295 both pass and become the same bit pattern in the cast below.
    if (value && (*value < -2147483648LL || *value > 4294967295LL)) throw Failure{"value out of range"};

    if (mixerGetNumDevs() == 0) throw Failure{"there is no mixer device"};
    Session m(static_cast<UINT>(device));
    if (command == "list") {
      List(m, static_cast<UINT>(device), out);
      return 0;
    }
    // Whether c is a list decides below how many values get prints and whether set is refused.
    const MIXERCONTROLA c = control ? m.Control(static_cast<DWORD>(*control)) : m.MicrophoneVolume();
    if (command == "get") {
      out << Join(m.Values(c)) << "\n";
    } else {
      // Whether the value fits the control's bounds is left to the mixer call. For example, 70000
      // on a 0..65535 volume gives "value out of the control's range".
      m.SetValue(c, static_cast<LONG>(static_cast<DWORD>(*value)));
    }
    return 0;
  } catch (const Failure& f) {
    err << "ERROR: " << f.text << "\n";
    return 1;
  }
}

}  // namespace rv::mixerctl
