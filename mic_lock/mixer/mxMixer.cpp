/*
 * Opens one mixer device, records its capabilities and closes it again when it is reopened or
 * destroyed. InitMixer runs PopulateMixer, which first calls TermMixer if the object was
 * initialised before. TermMixer closes the handle, and EmptyMixer resets every field. Each step
 * traps its own failures and shows them under its own title.
 */
#include "mic_lock/mixer/mxMixer.h"

#include "mic_lock/mixer/mdShared.h"
#include "mic_lock/mixer/mxTrap.h"

namespace mic_lock {

mxMixer::~mxMixer() {
  if (m_hMixer) {
    Trapped("mxMixer Class_Terminate_ERROR", 0, [&] {
      TermMixer();
      return 0;
    });
  }
}

std::string mxMixer::VersionText(DWORD version) {
  // Bits above the low 16 are dropped: 0x00030A0B keeps 0x0A0B and gives "10.11".
  const DWORD v = version & 0xFFFF;
  return std::to_string(HiByte(v)) + "." + std::to_string(LoByte(v));
}

MMRESULT mxMixer::InitMixer(HWND lhWnd, bool bCallBack, LONG lMxID) {
  return Trapped("mxMixer InitMixer_ERROR", MMRESULT{0}, [&] {
    const MMRESULT r = PopulateMixer(lMxID, bCallBack, lhWnd);
    // This runs even when PopulateMixer returned an error, so the object counts as initialised
    // after a failed open too.
    m_Initialized = true;
    return r;
  });
}

MMRESULT mxMixer::PopulateMixer(LONG lMxID, bool bCallBack, HWND lhWnd) {
  return Trapped("mxMixer PopulateMixer_ERROR", MMRESULT{0}, [&]() -> MMRESULT {
    if (m_Initialized) TermMixer();
    HMIXER h = nullptr;
    MMRESULT r = bCallBack ? mixerOpen(&h, static_cast<UINT>(lMxID), reinterpret_cast<DWORD_PTR>(lhWnd), 0,
                                       CALLBACK_WINDOW)
                           : mixerOpen(&h, static_cast<UINT>(lMxID), 0, 0, 0);
    if (r != MMSYSERR_NOERROR) return r;
    // The handle is stored before the capabilities are read, so a failed read still leaves it for
    // TermMixer or the destructor to close.
    m_hMixer = h;
    MIXERCAPSA caps{};
    r = mixerGetDevCapsA(reinterpret_cast<UINT_PTR>(h), &caps, sizeof caps);
    if (r != MMSYSERR_NOERROR) return r;
    m_Destinations = caps.cDestinations;
    m_DeviceID = lMxID;
    m_DriverVersion = VersionText(caps.vDriverVersion);
    m_Initialized = true;
    // Device 2 gives the key "MIXER2".
    m_Key = "MIXER" + std::to_string(lMxID);
    m_ManufacturerID = caps.wMid;
    m_ProductID = caps.wPid;
    m_ProductName = TrimNulls(caps.szPname);
    return MMSYSERR_NOERROR;
  });
}

void mxMixer::EmptyMixer() {
  m_Destinations = 0;
  m_DeviceID = 0;
  m_DriverVersion.clear();
  m_hMixer = nullptr;
  m_Initialized = false;
  m_Key.clear();
  m_ManufacturerID = 0;
  m_ProductID = 0;
  m_ProductName.clear();
}

void mxMixer::TermMixer() {
  if (m_hMixer) mixerClose(m_hMixer);
  EmptyMixer();
}

}  // namespace mic_lock
