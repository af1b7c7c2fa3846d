// mxMixer: one opened mixer device and its capabilities.
//
// Created empty; InitMixer opens device lMxID (with window notifications to lhWnd when
// bCallBack is set) and reads its capabilities; destroying an mxMixer whose handle is set
// closes the device.
#pragma once

#include <string>

#include "mic_lock/mixer/mdlMixerAPI.h"

namespace mic_lock {

class mxMixer {
 public:
  mxMixer() = default;
  mxMixer(const mxMixer&) = delete;
  mxMixer& operator=(const mxMixer&) = delete;
  ~mxMixer();

  // 0, or the mixer error code of the step that failed. Initialized is set either way.
  MMRESULT InitMixer(HWND lhWnd, bool bCallBack, LONG lMxID);

  DWORD Destinations() const { return m_Destinations; }
  LONG DeviceID() const { return m_DeviceID; }
  std::string DriverVersion() const { return m_DriverVersion; }
  HMIXER hMixer() const { return m_hMixer; }
  bool Initialized() const { return m_Initialized; }
  std::string Key() const { return m_Key; }
  WORD ManufacturerID() const { return m_ManufacturerID; }
  WORD ProductID() const { return m_ProductID; }
  std::string ProductName() const { return m_ProductName; }

  // "major.minor" of a driver version, from its low 16 bits.
  static std::string VersionText(DWORD version);

 private:
  MMRESULT PopulateMixer(LONG lMxID, bool bCallBack, HWND lhWnd);
  void EmptyMixer();
  void TermMixer();
  static BYTE HiByte(DWORD value) { return static_cast<BYTE>((value >> 8) & 0xFF); }
  static BYTE LoByte(DWORD value) { return static_cast<BYTE>(value & 0xFF); }

  DWORD m_Destinations = 0;
  LONG m_DeviceID = 0;
  std::string m_DriverVersion;
  HMIXER m_hMixer = nullptr;
  bool m_Initialized = false;
  std::string m_Key;
  WORD m_ManufacturerID = 0;
  WORD m_ProductID = 0;
  std::string m_ProductName;
};

}  // namespace mic_lock
