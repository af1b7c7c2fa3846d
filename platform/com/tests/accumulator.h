// A small class for the tests: a dispatch interface with properties, methods of every
// argument kind, an exception, and events through a connection point.
#pragma once

#include <memory>

#include "platform/com/com.h"

namespace rv::comtest {

inline const GUID kLibId = rv::com::MakeGuid("{6B0F3E2A-4C1D-4E8B-9A51-2D7C3F0A9B11}");
inline const IID kIidAccumulator = rv::com::MakeGuid("{6B0F3E2A-4C1D-4E8B-9A51-2D7C3F0A9B12}");
inline const IID kIidAccumulatorEvents = rv::com::MakeGuid("{6B0F3E2A-4C1D-4E8B-9A51-2D7C3F0A9B13}");
inline const CLSID kClsidAccumulator = rv::com::MakeGuid("{6B0F3E2A-4C1D-4E8B-9A51-2D7C3F0A9B14}");
inline constexpr const char* kProgId = "RingvaleTest.Accumulator.1";
inline constexpr const char* kVersionIndependentProgId = "RingvaleTest.Accumulator";

// DISPIDs of the dispatch interface.
enum : DISPID {
  kTotal = 1,     // property, VT_I4
  kName = 2,      // property, VT_BSTR, read only (put raises CTL_E_SETNOTSUPPORTED)
  kAdd = 3,       // Add(VT_I4 value) -> VT_I4 new total
  kScale = 4,     // Scale(VT_R8 factor, optional VT_I2 offset) -> VT_R8
  kSwap = 5,      // Swap(VT_BSTR* a, VT_BSTR* b)
  kFail = 6,      // Fail(VT_BSTR message): raises CUSTOM_CTL_SCODE(1000)
  kPing = 7,      // Ping(VT_BSTR text): fires Pinged(text) then Counted(pings so far)
  kFlag = 8,      // property, VT_BOOL
  kDescribe = 9,  // Describe(VT_I2, VT_R4, VT_BOOL, VT_DISPATCH) -> VT_BSTR
};
// DISPIDs of the event interface.
enum : DISPID { kPinged = 1, kCounted = 2 };

inline const HRESULT kFailCode = CUSTOM_CTL_SCODE(1000);

rv::com::TypeLibDesc AccumulatorLibrary();

class Accumulator final : public rv::com::DispatchObject<IConnectionPointContainer> {
 public:
  explicit Accumulator(std::shared_ptr<const rv::com::TypeLibDesc> lib);

  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

 private:
  rv::com::ConnectionPoint events_{this, kIidAccumulatorEvents};
  LONG total_ = 0;
  bool flag_ = false;
  LONG pings_ = 0;
};

}  // namespace rv::comtest
