// The embedding interfaces a control offers its container: verbs and the display extent
// (IOleObject) and drawing onto a surface (IViewObject). Only the methods the runtime's
// containers call are declared, in their relative order; both interfaces are answered by IID.
//
// Extents are in HIMETRIC (0.01 mm); a pixel is 2540 / 96 HIMETRIC on the 96-dpi screen.
#pragma once

#include "platform/com/interfaces.h"
#include "platform/com/object.h"

// Verbs for IOleObject::DoVerb.
constexpr LONG OLEIVERB_PRIMARY = 0;
constexpr LONG OLEIVERB_SHOW = -1;
constexpr LONG OLEIVERB_OPEN = -2;
constexpr LONG OLEIVERB_HIDE = -3;
constexpr LONG OLEIVERB_UIACTIVATE = -4;
constexpr LONG OLEIVERB_INPLACEACTIVATE = -5;
constexpr LONG OLEIVERB_DISCARDUNDOSTATE = -6;
constexpr LONG OLEIVERB_PROPERTIES = -7;

// MiscStatus bits.
constexpr DWORD OLEMISC_RECOMPOSEONRESIZE = 0x1;
constexpr DWORD OLEMISC_ONLYICONIC = 0x2;
constexpr DWORD OLEMISC_INSERTNOTREPLACE = 0x4;
constexpr DWORD OLEMISC_STATIC = 0x8;
constexpr DWORD OLEMISC_CANTLINKINSIDE = 0x10;
constexpr DWORD OLEMISC_CANLINKBYOLE1 = 0x20;
constexpr DWORD OLEMISC_ISLINKOBJECT = 0x40;
constexpr DWORD OLEMISC_INSIDEOUT = 0x80;
constexpr DWORD OLEMISC_ACTIVATEWHENVISIBLE = 0x100;
constexpr DWORD OLEMISC_RENDERINGISDEVICEINDEPENDENT = 0x200;
constexpr DWORD OLEMISC_INVISIBLEATRUNTIME = 0x400;
constexpr DWORD OLEMISC_ALWAYSRUN = 0x800;
constexpr DWORD OLEMISC_ACTSLIKEBUTTON = 0x1000;
constexpr DWORD OLEMISC_ACTSLIKELABEL = 0x2000;
constexpr DWORD OLEMISC_NOUIACTIVATE = 0x4000;
constexpr DWORD OLEMISC_ALIGNABLE = 0x8000;
constexpr DWORD OLEMISC_SIMPLEFRAME = 0x10000;
constexpr DWORD OLEMISC_SETCLIENTSITEFIRST = 0x20000;
constexpr DWORD OLEMISC_IMEMODE = 0x40000;
constexpr DWORD OLEMISC_IGNOREACTIVATEWHENVISIBLE = 0x80000;
constexpr DWORD OLEMISC_WANTSTOMENUMERGE = 0x100000;
constexpr DWORD OLEMISC_SUPPORTSMULTILEVELUNDO = 0x200000;

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

constexpr HRESULT OLEOBJ_S_INVALIDVERB = 0x00040180;  // OLEOBJ_E_NOVERBS is with the other codes
constexpr HRESULT DV_E_DVASPECT = static_cast<HRESULT>(0x8004006Bu);

inline constexpr IID IID_IOleObject = {0x00000112, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IViewObject = {0x0000010D, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

using SIZEL = SIZE;
struct RECTL {
  LONG left, top, right, bottom;
};

constexpr LONG kHimetricPerInch = 2540;
constexpr LONG kScreenDpi = 96;
// Pixels to HIMETRIC and back, rounded to the nearest unit.
constexpr LONG PixelsToHimetric(LONG px) { return (px * kHimetricPerInch + kScreenDpi / 2) / kScreenDpi; }
constexpr LONG HimetricToPixels(LONG hm) { return (hm * kScreenDpi + kHimetricPerInch / 2) / kHimetricPerInch; }

struct IOleObject : IUnknown {
  // `verb` on behalf of the container window `parent`; `pos` is the object's place in it
  // (may be null).
  STDMETHOD(DoVerb)(LONG verb, void* msg, IUnknown* site, LONG index, HWND parent, const RECT* pos) = 0;
  STDMETHOD(SetExtent)(DWORD aspect, SIZEL* size) = 0;
  STDMETHOD(GetExtent)(DWORD aspect, SIZEL* size) = 0;
  STDMETHOD(GetMiscStatus)(DWORD aspect, DWORD* status) = 0;
};

struct IViewObject : IUnknown {
  // Draws `aspect` onto `hdcDraw` within `bounds` (null: the object's own extent at 0,0).
  STDMETHOD(Draw)(DWORD aspect, LONG index, void* aspectInfo, void* targetDevice, HDC hdcTargetDev,
                  HDC hdcDraw, const RECTL* bounds, const RECTL* wBounds, void* cont, ULONG_PTR contArg) = 0;
};

namespace rv::com {
template <>
struct InterfaceTraits<IOleObject> {
  static constexpr const IID* iid = &IID_IOleObject;
};
template <>
struct InterfaceTraits<IViewObject> {
  static constexpr const IID* iid = &IID_IViewObject;
};
}  // namespace rv::com
