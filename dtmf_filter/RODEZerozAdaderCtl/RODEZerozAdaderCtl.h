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
//
// For its container the control is an embedded object: the Properties verb shows the About
// box, and in design mode it draws its face (bitmap 204) at its fixed 40 x 40 pixel size.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "dtmf_filter/FilterEngine.h"
#include "dtmf_filter/FilterEvents.h"
#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "platform/com/com.h"
#include "platform/com/ole.h"

class CRODEZerozAdaderCtrl final
    : public rv::com::DispatchObject<IConnectionPointContainer, IOleObject, IViewObject>,
                                   private IFilterEvents,
                                   private IFilterHost {
 public:
  // `loadTick`: the tick count when the module was loaded (the engine's 10-second rule).
  CRODEZerozAdaderCtrl(std::shared_ptr<const rv::com::TypeLibDesc> lib, DWORD loadTick);
  ~CRODEZerozAdaderCtrl() override;

  // IConnectionPointContainer
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override;
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

  // IOleObject: OLEIVERB_PROPERTIES shows the About box (dialog 205) modally, owned by
  // `parent`; the control has no other verbs. Extents are in HIMETRIC.
  STDMETHODIMP DoVerb(LONG verb, void* msg, IUnknown* site, LONG index, HWND parent,
                      const RECT* pos) override;
  STDMETHODIMP SetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetExtent(DWORD aspect, SIZEL* size) override;
  STDMETHODIMP GetMiscStatus(DWORD aspect, DWORD* status) override;
  // IViewObject: back to 40 x 40 pixels, then bitmap 204 at the top left of `hdcDraw`.
  STDMETHODIMP Draw(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice,
                    HDC hdcTargetDev, HDC hdcDraw, const RECTL* bounds, const RECTL* wBounds,
                    void* cont, ULONG_PTR contArg) override;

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
  SIZE Extent() const {
    std::lock_guard<std::mutex> guard(m_sizeLock);
    return m_size;
  }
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
  static constexpr LONG kFaceSize = 40;  // the face bitmap's size, in pixels
  mutable std::mutex m_sizeLock;
  SIZE m_size{kFaceSize, kFaceSize};
};
