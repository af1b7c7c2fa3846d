/*
 * Maps each wrapper member of the key filter and microphone lock controls onto a single
 * CControlWrapper call. Properties go through GetString, GetLong, GetBool or PutValue with the
 * control's dispatch id and a fallback value. Methods go through CallMethod. Methods that return a
 * result pass it through BoolResult, so a failed call and a non-boolean answer both read as false.
 */
#include "dialer/controls/control_wrappers.h"

#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "mic_lock/gainlock/GainlockIds.h"

namespace {

// A method's boolean result: false when the call failed or answered something else.
bool BoolResult(bool called, const rv::com::Variant& result) {
  // VARIANT_FALSE is zero, so any nonzero boolVal reads as true, not only VARIANT_TRUE.
  return called && result.vt == VT_BOOL && result.boolVal != VARIANT_FALSE;
}

}  // namespace

// ---- key filter ---------------------------------------------------------------------------------

std::string CRODEZerozAdader::GetCollectedString() { return GetString(tonesift::dispidCollectedString); }

// -1 is the fallback that GetLong returns when the call fails.
long CRODEZerozAdader::GetVolumeThreshold() { return GetLong(tonesift::dispidVolumeThreshold, -1); }

void CRODEZerozAdader::SetVolumeThreshold(long value) {
  // The value is cast to LONG so the variant carries the control's integer type.
  PutValue(tonesift::dispidVolumeThreshold, rv::com::Variant(static_cast<LONG>(value)));
}

bool CRODEZerozAdader::GetWasNoise() { return GetBool(tonesift::dispidWasNoise, false); }

void CRODEZerozAdader::SetWasNoise(bool value) { PutValue(tonesift::dispidWasNoise, rv::com::Variant(value)); }

bool CRODEZerozAdader::Start() {
  rv::com::Variant result;
  return BoolResult(CallMethod(tonesift::dispidStart, {}, &result), result);
}

// Stop and Clear discard the call's outcome; the tests read it from LastResult afterwards.
void CRODEZerozAdader::Stop() { CallMethod(tonesift::dispidStop); }

void CRODEZerozAdader::Clear() { CallMethod(tonesift::dispidClear); }

// ---- microphone lock ----------------------------------------------------------------------------

bool C_Mic::Init(const std::string& text) {
  rv::com::Variant result;
  // The title goes as the single argument, a string variant, and the answer is read the same way
  // as Start's.
  return BoolResult(CallMethod(gainlock::dispidInit, {rv::com::Variant(std::string_view(text))}, &result), result);
}

bool C_Mic::Activate() {
  rv::com::Variant result;
  return BoolResult(CallMethod(gainlock::dispidActivate, {}, &result), result);
}

long C_Mic::GetVolume() { return GetLong(gainlock::dispidVolume, -1); }

void C_Mic::SetVolume(long percent) {
  PutValue(gainlock::dispidVolume, rv::com::Variant(static_cast<LONG>(percent)));
}

bool C_Mic::GetLocked() { return GetBool(gainlock::dispidLocked, false); }

void C_Mic::SetLocked(bool value) { PutValue(gainlock::dispidLocked, rv::com::Variant(value)); }

bool C_Mic::GetVisible() { return GetBool(gainlock::dispidVisible, false); }

void C_Mic::ShowMic() { CallMethod(gainlock::dispidShowMic); }

void C_Mic::HideMic() { CallMethod(gainlock::dispidHideMic); }
