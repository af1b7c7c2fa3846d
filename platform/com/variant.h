// BSTR strings and VARIANT values, the data of dispatch calls.
//
// BSTR: a pointer to the first UTF-16 unit of a string. The four bytes before it hold the
// length in bytes (without the terminator), and a zero unit follows the string, so a BSTR is
// also a zero-terminated string unless it contains zeros itself. A null BSTR is the empty
// string. Whoever receives an [out] BSTR frees it with SysFreeString.
//
// VARIANT: a type tag (VT_*) and a value. The subset here: VT_EMPTY, VT_NULL, the integer
// types, VT_R4, VT_R8, VT_BOOL (VARIANT_TRUE is -1), VT_BSTR, VT_DISPATCH, VT_UNKNOWN,
// VT_ERROR and VT_BYREF combinations of them (the value field then points at the data, which
// the VARIANT does not own). Arrays, currency, dates and decimals are not supported:
// VariantClear and VariantCopy report DISP_E_BADVARTYPE for them.
//
// Narrow strings of the programs are UTF-8; rv::com::ToBstr / FromBstr convert.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/core/win_types.h"

struct IUnknown;
struct IDispatch;

using OLECHAR = WCHAR;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;
using LPBSTR = BSTR*;
using VARTYPE = USHORT;
using VARIANT_BOOL = SHORT;
using DISPID = LONG;
using MEMBERID = DISPID;
using LCID = DWORD;
using FLOAT = float;
using DOUBLE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
  VT_EMPTY = 0,
  VT_NULL = 1,
  VT_I2 = 2,
  VT_I4 = 3,
  VT_R4 = 4,
  VT_R8 = 5,
  VT_CY = 6,
  VT_DATE = 7,
  VT_BSTR = 8,
  VT_DISPATCH = 9,
  VT_ERROR = 10,
  VT_BOOL = 11,
  VT_VARIANT = 12,
  VT_UNKNOWN = 13,
  VT_DECIMAL = 14,
  VT_I1 = 16,
  VT_UI1 = 17,
  VT_UI2 = 18,
  VT_UI4 = 19,
  VT_I8 = 20,
  VT_UI8 = 21,
  VT_INT = 22,
  VT_UINT = 23,
  VT_VOID = 24,
  VT_HRESULT = 25,
  VT_PTR = 26,
  VT_SAFEARRAY = 27,
  VT_CARRAY = 28,
  VT_USERDEFINED = 29,
  VT_LPSTR = 30,
  VT_LPWSTR = 31,
  VT_RECORD = 36,
  VT_VECTOR = 0x1000,
  VT_ARRAY = 0x2000,
  VT_BYREF = 0x4000,
  VT_RESERVED = 0x8000,
  VT_TYPEMASK = 0x0FFF,
};

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    ULONGLONG ullVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    INT intVal;
    UINT uintVal;
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    INT* pintVal;
    UINT* puintVal;
    PVOID byref;
  };
};
static_assert(sizeof(VARIANT) == 16);
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

#define V_VT(X) ((X)->vt)
#define V_ISBYREF(X) (((X)->vt & VT_BYREF) != 0)
#define V_I2(X) ((X)->iVal)
#define V_I4(X) ((X)->lVal)
#define V_R4(X) ((X)->fltVal)
#define V_R8(X) ((X)->dblVal)
#define V_BOOL(X) ((X)->boolVal)
#define V_BSTR(X) ((X)->bstrVal)
#define V_DISPATCH(X) ((X)->pdispVal)
#define V_UNKNOWN(X) ((X)->punkVal)
#define V_ERROR(X) ((X)->scode)
#define V_I2REF(X) ((X)->piVal)
#define V_I4REF(X) ((X)->plVal)
#define V_R4REF(X) ((X)->pfltVal)
#define V_R8REF(X) ((X)->pdblVal)
#define V_BOOLREF(X) ((X)->pboolVal)
#define V_BSTRREF(X) ((X)->pbstrVal)
#define V_DISPATCHREF(X) ((X)->ppdispVal)
#define V_VARIANTREF(X) ((X)->pvarVal)

struct DISPPARAMS {
  VARIANTARG* rgvarg;
  DISPID* rgdispidNamedArgs;
  UINT cArgs;
  UINT cNamedArgs;
};

struct EXCEPINFO {
  WORD wCode;
  WORD wReserved;
  BSTR bstrSource;
  BSTR bstrDescription;
  BSTR bstrHelpFile;
  DWORD dwHelpContext;
  PVOID pvReserved;
  HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
  SCODE scode;
};
using LPEXCEPINFO = EXCEPINFO*;

// ---- BSTR -----------------------------------------------------------------------------------
// Null input gives a null BSTR; allocation failure gives null.
BSTR SysAllocString(const OLECHAR* text);
// `len` characters copied from `text` (or left zero when text is null), then the terminator.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
// `len` bytes copied from `bytes` (zero when null); the length prefix says `len`.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len);
// Replaces *bstr with a copy of `text`; FALSE (and *bstr unchanged) when out of memory.
INT SysReAllocString(BSTR* bstr, const OLECHAR* text);
INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len);
void SysFreeString(BSTR bstr);
UINT SysStringLen(BSTR bstr);      // characters
UINT SysStringByteLen(BSTR bstr);  // bytes

// ---- VARIANT --------------------------------------------------------------------------------
void VariantInit(VARIANTARG* v);
// Frees what `v` owns (BSTR, interface reference) and leaves VT_EMPTY.
HRESULT VariantClear(VARIANTARG* v);
// Deep copy (BSTRs copied, interfaces AddRef'd); by-reference values copy the pointer.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// Like VariantCopy, but a by-reference source is copied as the value it points at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src);

constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;  // VT_BOOL to text gives "True" / "False"
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// Converts `src` (a by-reference source is dereferenced) to `vt` into `dest`; `dest` may be
// `src`. Numbers round to nearest, ties to even; out of range gives DISP_E_OVERFLOW; text that
// is not a number, VT_NULL, VT_ERROR and interfaces to anything else give DISP_E_TYPEMISMATCH.
// Without VARIANT_ALPHABOOL a boolean becomes "-1" / "0"; text converts to a boolean from
// "True" / "False" (any case) or a number. On failure `dest` is left unchanged.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

namespace rv::com {
// UTF-8 <-> UTF-16. Invalid UTF-8 bytes become U+FFFD; unpaired surrogates likewise.
std::u16string Widen(std::string_view utf8);
std::string Narrow(std::u16string_view utf16);
// A new BSTR holding `text` (caller frees); FromBstr reads the whole BSTR, zeros included.
BSTR ToBstr(std::string_view text);
std::string FromBstr(BSTR bstr);
// Frees the strings of an EXCEPINFO and zeroes it.
void ClearExcepInfo(EXCEPINFO* info);
}  // namespace rv::com
