/*
 * Builds the microphone mixer chain and drives one volume control on it. The constructor loads
 * mixers, then lines from those mixers, then controls from those lines. Each step runs only if the
 * previous one returned 0, because each dereferences the list the step before filled. The lists
 * MyMixers, MyLines and MyControls live outside the object, since the free helper Control reads
 * MyControls, and the destructor releases them. Volume and SetVolume reach the chosen control
 * through m_ControlKey, gated by m_Enabled and cached in m_LastVolume.
 */
#include "mic_lock/gainlock/MicScroll.h"

#include "mic_lock/mixer/mxTrap.h"

namespace mic_lock {
namespace {

// The control under `key`; the lists are gone once the binding has been torn down.
std::shared_ptr<mxControl> Control(const std::string& key) {
  // Error 91 is raised when the control list is absent, so lookups after teardown or a failed load
  // throw instead of dereferencing null.
  if (!MyControls) throw mxError(91, "Object variable or With block variable not set");
  return MyControls->CtrlItem(key);
}

}  // namespace

MicScroll::MicScroll(HWND hwnd) : m_hwnd(hwnd) {
  Trapped("Class_Initialize Error", 0, [&] {
    MMRESULT rc = LoadMixers();
    if (rc == 0) rc = LoadMixerLines();
    if (rc == 0) rc = LoadLineControls();
    if (rc == 0) {
      // m_Enabled must be true before LoadControlInfo runs, because SetVolume writes nothing while
      // disabled. The last control is used, e.g. with three controls the key is "CONTROL2".
      m_Enabled = true;
      LoadControlInfo("CONTROL" + std::to_string(MyControls->CtrlCount() - 1));
    } else {
      m_Enabled = false;
      ShowTrap("Class_Initialize Error", MixerErrorText(static_cast<LONG>(rc)));
    }
    return 0;
  });
}

MicScroll::~MicScroll() {
  Trapped("Class_Terminate Error", 0, [&] {
    m_Enabled = false;
    MyControls.reset();
    MyLines.reset();
    MyMixers.reset();
    return 0;
  });
}

// With no mixer devices, returns 1 as a non-zero failure and leaves MyMixers null. If one mixer
// fails to initialise, its code is returned, and the mixers added before it stay in the list.
MMRESULT MicScroll::LoadMixers() {
  return Trapped("LoadMixers Error", MMRESULT{0}, [&]() -> MMRESULT {
    const UINT n = mixerGetNumDevs();
    if (n == 0) {
      MyMixers.reset();
      return 1;
    }
    MyMixers = std::make_shared<mxMixers>();
    for (UINT i = 0; i < n; ++i) {
      auto mixer = std::make_shared<mxMixer>();
      const MMRESULT rc = mixer->InitMixer(m_hwnd, true, static_cast<LONG>(i));
      if (rc != 0) {
        mixer.reset();
        ShowTrap("LoadMixers Error", "");
        return rc;
      }
      MyMixers->MixerAdd(mixer, mixer->Key());
    }
    return 0;
  });
}

MMRESULT MicScroll::LoadMixerLines() {
  return Trapped("LoadMixerLines error", MMRESULT{0}, [&] {
    MyLines = std::make_shared<mxLines>();
    const MMRESULT rc = EnumMixerLines(*MyMixers, *MyLines);
    // On failure the line list is dropped, so no half-filled list remains.
    if (rc != 0) MyLines.reset();
    return rc;
  });
}

MMRESULT MicScroll::LoadLineControls() {
  return Trapped("LoadLineControls Error", MMRESULT{0}, [&] {
    MyControls = std::make_shared<mxControls>();
    const MMRESULT rc = EnumLineControls(*MyLines, *MyControls);
    if (rc != 0) MyControls.reset();
    return rc;
  });
}

// Reads the control's current value and stores it in the control. Only a slider, or a type from
// FADER through TREBLE (fader, volume, bass, treble), becomes the volume control. Any other type
// leaves m_ControlKey unchanged.
void MicScroll::LoadControlInfo(const std::string& key) {
  try {
    auto control = Control(key);
    DWORD value = 0;
    control->GetControlValue(value);
    control->SetValue(value);
    const DWORD type = control->ControlType();
    if (type == MIXERCONTROL_CONTROLTYPE_SLIDER ||
        (type >= MIXERCONTROL_CONTROLTYPE_FADER && type <= MIXERCONTROL_CONTROLTYPE_TREBLE)) {
      m_ControlKey = key;
      SetVolume(static_cast<LONG>(control->Value()));
    }
  } catch (const std::exception& e) {
    ShowTrap("LoadControlInfo Error", std::string(e.what()) + "\r" + key);
  }
}

// True only when the mixer call returns 0. raw is cast to DWORD, so a negative value wraps to a
// large unsigned one.
bool MicScroll::SetValue(const std::string& key, LONG raw) {
  return Trapped("SetValue Error", false,
                 [&] { return Control(key)->SetControlValue(static_cast<DWORD>(raw)) == 0; });
}

LONG MicScroll::GetValue(const std::string& key) {
  return Trapped("GetValue Error", LONG{0}, [&] {
    DWORD value = 0;
    // A non-zero mixer result gives -1, while a trapped failure gives the fallback 0.
    return Control(key)->GetControlValue(value) == 0 ? static_cast<LONG>(value) : LONG{-1};
  });
}

bool MicScroll::Enabled() const {
  return Trapped("GetMicScrollEnabled ERROR", false, [&] { return m_Enabled; });
}

void MicScroll::SetEnabled(bool value) {
  Trapped("LetMicScrollEnabled ERROR", 0, [&] {
    m_Enabled = value;
    return 0;
  });
}

// While disabled, returns the last value read or successfully written. While enabled, it re-reads
// and caches the value, which may be -1 after a failed read.
LONG MicScroll::Volume() {
  return Trapped("GetVolume Error", LONG{0}, [&] {
    if (m_Enabled) m_LastVolume = GetValue(m_ControlKey);
    return m_LastVolume;
  });
}

void MicScroll::SetVolume(LONG raw) {
  Trapped("LetVolume Error", 0, [&] {
    // The cache changes only when the write succeeded.
    if (m_Enabled && SetValue(m_ControlKey, raw)) m_LastVolume = raw;
    return 0;
  });
}

}  // namespace mic_lock
