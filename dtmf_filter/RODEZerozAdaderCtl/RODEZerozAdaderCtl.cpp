/*
 * Implements the control's COM side by routing each dispatch member to a wrapper that calls the
 * filter engine and turns any exception into a message box plus a plain result. The constructor
 * binds each dispid to one of those wrappers. It also hands the control to the engine as both
 * event sink and host, so engine events come back through the IFilterEvents overrides at the end
 * and leave through the one connection point, m_events. The embedding methods keep the pixel
 * extent under m_sizeLock, and Draw puts it back to the 40 x 40 face before painting.
 * ApplyStoredThreshold is the host step of the engine's Start: it reads the registry and goes
 * through SetVolumeThreshold.
 */
#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderCtl.h"

#include <cstdio>
#include <exception>

#include "platform/registry/registry.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/msgbox.h"
#include "platform/window/surface.h"

using rv::com::DispatchCall;
using namespace tonesift;

namespace {
constexpr const char* kSettingsKey = "Software\\Corvane\\Tonesift";
// Threshold used when the settings key or its Threshold value is absent or unusable, or when the
// key fails to close.
constexpr DWORD kDefaultThreshold = 10;

// The About box only has its OK button (and the close box, which comes as IDCANCEL).
INT_PTR AboutProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM) {
  // TRUE lets the dialog manager give the default control the focus.
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dialog, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}
}  // namespace

// Members are built in declaration order, so the engine comes after m_events; its constructor gets
// this control as both sink and host, and loadTick starts the 10-second rule.
CRODEZerozAdaderCtrl::CRODEZerozAdaderCtrl(std::shared_ptr<const rv::com::TypeLibDesc> lib,
                                           DWORD loadTick)
    : DispatchObject(std::move(lib), DIID__DRODEZerozAdader),
      m_engine(static_cast<IFilterEvents*>(this), static_cast<IFilterHost*>(this), loadTick) {
  // Each handler reads its arguments by position (Long(0), Bool(0)) and returns S_OK even when the
  // wrapper has shown an error box, so the caller only ever sees false, -1 or nothing.
  auto& d = dispatcher();
  d.OnGet(dispidCollectedString, [this](DispatchCall& c) {
    c.SetResult(std::string_view(GetCollectedString()));
    return S_OK;
  });
  d.OnPut(dispidCollectedString, [](DispatchCall& c) {
    return c.Raise(CTL_E_SETNOTSUPPORTED, "Property is read-only.");
  });
  d.OnGet(dispidVolumeThreshold, [this](DispatchCall& c) {
    c.SetResult(GetVolumeThreshold());
    return S_OK;
  });
  d.OnPut(dispidVolumeThreshold, [this](DispatchCall& c) {
    SetVolumeThreshold(c.Long(0));
    return S_OK;
  });
  d.OnGet(dispidWasNoise, [this](DispatchCall& c) {
    c.SetBoolResult(GetWasNoise());
    return S_OK;
  });
  d.OnPut(dispidWasNoise, [this](DispatchCall& c) {
    SetWasNoise(c.Bool(0));
    return S_OK;
  });
  d.OnCall(dispidStart, [this](DispatchCall& c) {
    c.SetBoolResult(Start());
    return S_OK;
  });
  d.OnCall(dispidStop, [this](DispatchCall&) {
    Stop();
    return S_OK;
  });
  d.OnCall(dispidClear, [this](DispatchCall&) {
    Clear();
    return S_OK;
  });
}

CRODEZerozAdaderCtrl::~CRODEZerozAdaderCtrl() = default;

STDMETHODIMP CRODEZerozAdaderCtrl::EnumConnectionPoints(IEnumConnectionPoints** e) {
  // The out pointer is nulled before the refusal, so a caller that ignores E_NOTIMPL holds no
  // stale value; connection points are reached only through FindConnectionPoint.
  if (e != nullptr) *e = nullptr;
  return E_NOTIMPL;
}

STDMETHODIMP CRODEZerozAdaderCtrl::FindConnectionPoint(REFIID iid, IConnectionPoint** point) {
  return rv::com::FindConnectionPoint({&m_events}, iid, point);
}

// ---- embedding ----------------------------------------------------------------------------------

STDMETHODIMP CRODEZerozAdaderCtrl::DoVerb(LONG verb, void*, IUnknown*, LONG, HWND parent, const RECT*) {
  if (verb != OLEIVERB_PROPERTIES) return E_NOTIMPL;
  // The About box stands in for the property pages. A box that could not be shown (0 for a
  // parent that is no window, -1 for any other failure; the box itself ends with IDOK or
  // IDCANCEL) is no success for the container.
  INT_PTR result = DialogBoxParam(rv::com::ThisModule(), MAKEINTRESOURCE(IDD_ABOUTBOX_RODEZEROZADADER),
                                  parent, &AboutProc, 0);
  return result > 0 ? S_OK : E_FAIL;
}

STDMETHODIMP CRODEZerozAdaderCtrl::SetExtent(DWORD aspect, SIZEL* size) {
  // Checks run as aspect, then pointer, then size, so a wrong aspect with a null size still
  // reports DV_E_DVASPECT; zero or negative extents are refused before the lock is taken.
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (size == nullptr) return E_POINTER;
  if (size->cx <= 0 || size->cy <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> guard(m_sizeLock);
  // The size is stored in pixels, and Draw resets it to 40 x 40, so an extent set by the container
  // lasts only until the next paint.
  m_size = SIZE{HimetricToPixels(size->cx), HimetricToPixels(size->cy)};
  return S_OK;
}

STDMETHODIMP CRODEZerozAdaderCtrl::GetExtent(DWORD aspect, SIZEL* size) {
  if (size == nullptr) return E_POINTER;
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  std::lock_guard<std::mutex> guard(m_sizeLock);
  *size = SIZEL{PixelsToHimetric(m_size.cx), PixelsToHimetric(m_size.cy)};
  return S_OK;
}

STDMETHODIMP CRODEZerozAdaderCtrl::GetMiscStatus(DWORD, DWORD* status) {
  if (status == nullptr) return E_POINTER;
  *status = kMiscStatus;
  return S_OK;
}

STDMETHODIMP CRODEZerozAdaderCtrl::Draw(DWORD aspect, LONG, void*, void*, HDC, HDC hdcDraw, const RECTL*,
                                        const RECTL*, void*, ULONG_PTR) {
  if (aspect != DVASPECT_CONTENT) return DV_E_DVASPECT;
  if (hdcDraw == nullptr) return E_INVALIDARG;
  {
    std::lock_guard<std::mutex> guard(m_sizeLock);
    // Any extent the container set is dropped here: the face is always painted at 40 x 40 pixels,
    // and GetExtent then reports that size.
    if (m_size.cx != kFaceSize || m_size.cy != kFaceSize) m_size = SIZE{kFaceSize, kFaceSize};
  }
  HBITMAP face = LoadBitmap(rv::com::ThisModule(), MAKEINTRESOURCE(IDB_FACE));
  if (face == nullptr) return E_FAIL;
  BOOL drawn = BitBlt(hdcDraw, 0, 0, kFaceSize, kFaceSize, face, 0, 0, SRCCOPY);
  DeleteObject(face);
  return drawn ? S_OK : E_FAIL;
}

// ---- members ----------------------------------------------------------------------------------

std::string CRODEZerozAdaderCtrl::GetCollectedString() { return m_engine.CollectedString(); }

LONG CRODEZerozAdaderCtrl::GetVolumeThreshold() {
  try {
    // At least 1.0, cut toward zero.
    return static_cast<LONG>(m_engine.Detector().GetThreshold());
  } catch (...) {
    MessageBox(nullptr, "Error GetVolumeThreshold Property", MessageCaption(), MB_OK);
    // -1 lies below the smallest real threshold of 1, so a caller can tell the failure apart from
    // a value.
    return -1;
  }
}

void CRODEZerozAdaderCtrl::SetVolumeThreshold(LONG value) {
  try {
    m_engine.Detector().SetThreshold(static_cast<float>(value));
  } catch (...) {
    char text[128];
    std::snprintf(text, sizeof text, "Error %s::SetVolumeThreshold function, \nLine %d",
                  "RODEZerozAdaderCtl", 530);
    MessageBox(nullptr, text, MessageCaption(), MB_OK);
  }
  // The flag is set whether or not SetThreshold succeeded; ApplyStoredThreshold also comes through
  // here, so every Start marks the control modified.
  m_bModified = true;
}

bool CRODEZerozAdaderCtrl::GetWasNoise() { return m_engine.GetWasNoise(); }

void CRODEZerozAdaderCtrl::SetWasNoise(bool value) {
  m_engine.SetWasNoise(value);
  m_bModified = true;
}

bool CRODEZerozAdaderCtrl::Start() {
  try {
    // Engine failures are caught here and shown with no owner window; the container receives
    // false, the same as when recording does not start.
    return m_engine.Start();
  } catch (...) {
    MessageBox(nullptr, "Error Start", MessageCaption(), MB_OK);
    return false;
  }
}

void CRODEZerozAdaderCtrl::Stop() {
  try {
    m_engine.Stop();
  } catch (...) {
    MessageBox(nullptr, "Error Stop", MessageCaption(), MB_OK);
  }
}

void CRODEZerozAdaderCtrl::Clear() {
  try {
    m_engine.Clear();
  } catch (...) {
    MessageBox(nullptr, "Error Clear", MessageCaption(), MB_OK);
  }
}

// Start, step 3: the stored threshold, or 10 when there is none, through the property.
void CRODEZerozAdaderCtrl::ApplyStoredThreshold() {
  DWORD threshold = kDefaultThreshold;
  HKEY key = nullptr;
  // If the key cannot be opened with the requested access, the default is applied and no message
  // is shown.
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS) {
    DWORD value = 0;
    DWORD size = sizeof value;
    DWORD type = REG_NONE;
    // A value of another type or size is no threshold.
    if (RegQueryValueEx(key, "Threshold", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) ==
            ERROR_SUCCESS &&
        type == REG_DWORD && size == sizeof value) {
      // A stored 25 reaches SetVolumeThreshold as 25 and becomes the detector's 25.0.
      threshold = value;
    }
    if (RegCloseKey(key) != ERROR_SUCCESS) {
      MessageBox(nullptr, "Error Close Key", MessageCaption(), MB_OK);
      // A value already read is discarded when closing fails, so the default wins.
      threshold = kDefaultThreshold;
    }
  }
  SetVolumeThreshold(static_cast<LONG>(threshold));
}

// ---- events -------------------------------------------------------------------------------------

void CRODEZerozAdaderCtrl::FireNumber(DISPID id, std::string& number) {
  // The BSTR is passed by reference so a sink can rewrite the number; the rewritten text is copied
  // back into number, which is the host's copy and not the engine's.
  BSTR text = rv::com::ToBstr(number);
  std::vector<rv::com::Variant> args{rv::com::Variant::ByRef(VT_BSTR, &text)};
  m_events.FireEvent(id, args);
  // A sink may have replaced the string; what is there now is ours to free.
  number = rv::com::FromBstr(text);
  SysFreeString(text);
}

void CRODEZerozAdaderCtrl::Fire(DISPID id) { m_events.Fire(id, nullptr); }

void CRODEZerozAdaderCtrl::Detected(std::string& number) { FireNumber(eventidDetected, number); }
void CRODEZerozAdaderCtrl::CallCommand(std::string& number) { FireNumber(eventidCallCommand, number); }
void CRODEZerozAdaderCtrl::EndCallCommand() { Fire(eventidEndCallCommand); }
void CRODEZerozAdaderCtrl::AcceptCall() { Fire(eventidAcceptCall); }
void CRODEZerozAdaderCtrl::RejectCall() { Fire(eventidRejectCall); }
void CRODEZerozAdaderCtrl::Offhook() { Fire(eventidOffhook); }
void CRODEZerozAdaderCtrl::Switch() { Fire(eventidSwitch); }
void CRODEZerozAdaderCtrl::PowerOn() { Fire(eventidPowerOn); }
void CRODEZerozAdaderCtrl::PowerOff() { Fire(eventidPowerOff); }
