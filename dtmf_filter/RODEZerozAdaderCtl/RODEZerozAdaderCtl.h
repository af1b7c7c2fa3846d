// CRODEZerozAdaderCtrl: the DTMF key filter as an ActiveX control.
//
// The control is the COM face of the filter engine (capture, detection, key sequences): its
// dispatch interface _DRODEZerozAdader is served from the type library in the module's
// resources, and the engine's events go out through the connection point of
// _DRODEZerozAdaderEvents to every advised sink, on the capture thread, while the engine lock
// is held, one at a time and in order.
//
// Every entry point catches its own failures and reports them in a message box; the host gets
// plain results (false, -1, nothing), never an error. The one exception is a put of the
// read-only CollectedString, refused with the standard CTL_E_SETNOTSUPPORTED.
#pragma once

#include <atomic>
#include <memory>

#include "dtmf_filter/FilterEngine.h"
#include "dtmf_filter/FilterEvents.h"
#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "platform/com/com.h"

class CRODEZerozAdaderCtrl final : public rv::com::DispatchObject<IConnectionPointContainer>,
                                   private IFilterEvents,
                                   private IFilterHost {
 public:
  // `loadTick`: the tick count when the module was loaded (the engine's 10-second rule).
  CRODEZerozAdaderCtrl(std::shared_ptr<const rv::com::TypeLibDesc> lib, DWORD loadTick);
  ~CRODEZerozAdaderCtrl() override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // The members behind the dispatch interface.
  std::string GetCollectedString();
  LONG GetVolumeThreshold();
  void SetVolumeThreshold(LONG value);
  bool GetWasNoise();
  void SetWasNoise(bool value);
  bool Start();
  void Stop();
  void Clear();

  // Set by the property setters, as a control marks itself changed for its container.
  bool IsModified() const { return m_bModified.load(); }
  // The control's display size in pixels (it has no visible content at run time).
  SIZE Extent() const { return m_size; }
  CFilterEngine& Engine() { return m_engine; }

 private:
  // IFilterEvents: the engine's events, raised through the connection point.
  void Detected(std::string& number) override;
  void CallCommand(std::string& number) override;
  void EndCallCommand() override;
  void AcceptCall() override;
  void RejectCall() override;
  void Offhook() override;
  void Switch() override;
  void PowerOn() override;
  void PowerOff() override;
  // IFilterHost
  const char* MessageCaption() override { return "Tonesift"; }
  void ApplyStoredThreshold() override;

  void FireNumber(DISPID id, std::string& number);
  void Fire(DISPID id);

  // The connection point outlives the engine: the engine (and its capture thread, which
  // raises the events) goes first.
  rv::com::ConnectionPoint m_events{this, tonesift::DIID__DRODEZerozAdaderEvents};
  CFilterEngine m_engine;
  std::atomic<bool> m_bModified{false};
  SIZE m_size{40, 40};
};
