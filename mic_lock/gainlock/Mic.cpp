/*
 * Carries out the control's host calls on the panel that frmMain::Load returns. The instance
 * itself holds only ready_, and only Init sets it. Before Init, ShowMic, Activate, Locked,
 * SetLocked, Volume and SetVolume do nothing or return a default. HideMic and Visible load the
 * panel regardless. Every method except Volume and SetVolume runs inside Trapped with a label and
 * a fallback result. The two volume calls let exceptions reach CMic, which maps them to COM
 * errors.
 */
#include "mic_lock/gainlock/Mic.h"

#include "mic_lock/gainlock/Units.h"
#include "mic_lock/gainlock/frmMain.h"
#include "mic_lock/mixer/mxTrap.h"

namespace mic_lock {

Mic::~Mic() {
  Trapped("UserControl_Terminate ERROR", 0, [] {
    frmMain::Unload();
    return 0;
  });
}

void Mic::ShowMic() {
  Trapped("ShowMic ERROR", 0, [&] {
    if (!ready_) return 0;
    frmMain& panel = frmMain::Load();
    if (panel.Visible()) {
      SetForegroundWindow(panel.hwnd());
    } else {
      panel.Show();
    }
    return 0;
  });
}

void Mic::HideMic() {
  Trapped("HideMic ERROR", 0, [] {
    frmMain::Load().Hide();
    return 0;
  });
}

bool Mic::Init(const std::string&) {
  return Trapped("Init ERROR", false, [&] {
    ready_ = true;
    return true;
  });
}

bool Mic::Activate() {
  return Trapped("Activate EROR", false, [&] {
    if (!ready_) return false;
    frmMain& panel = frmMain::Load();
    // With no mixer object present, the stored old value is RawToPercent(0) rather than a read
    // level.
    panel.m_OldMicVal = RawToPercent(panel.MyMicObj ? panel.MyMicObj->Volume() : 0);
    panel.UpdateMicScroll();
    return true;
  });
}

bool Mic::Locked() {
  return Trapped("GetLocked ERROR", false, [&] { return ready_ && frmMain::Load().chkSave() == 1; });
}

void Mic::SetLocked(bool value) {
  Trapped("LetLocked ERROR", 0, [&] {
    if (ready_) frmMain::Load().SetChkSave(value ? 1 : 0);
    return 0;
  });
}

LONG Mic::Volume() {
  if (!ready_) return 0;
  frmMain& panel = frmMain::Load();
  return panel.MyMicObj ? RawToPercent(panel.MyMicObj->Volume()) : 0;
}

void Mic::SetVolume(LONG percent) {
  if (!ready_) return;
  // The accepted range 0..100 is inclusive. Error number 380 is what CMic turns into
  // kErrInvalidPropertyValue.
  if (percent < 0 || percent > 100) throw mxError(380, "Invalid property value");
  frmMain::Load().SetHScrollMicrophone(static_cast<int>(percent));
}

bool Mic::Visible() {
  return Trapped("Visible ERROR", false, [] { return frmMain::Load().Visible(); });
}

}  // namespace mic_lock
