// GUIDs: the 16-byte identifiers of classes, interfaces and type libraries.
//
// The text form is the registry form, "{C8492253-8996-4C23-BB14-011EE268A0C0}": upper-case hex
// when written, either case accepted when read.
#pragma once

#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/com/hresult.h"
#include "platform/core/win_types.h"

struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPGUID = GUID*;
using LPIID = IID*;
using LPCLSID = CLSID*;

inline bool IsEqualGUID(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualIID(REFIID a, REFIID b) { return IsEqualGUID(a, b); }
inline bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return IsEqualGUID(a, b); }
inline bool operator==(REFGUID a, REFGUID b) { return IsEqualGUID(a, b); }
inline bool operator!=(REFGUID a, REFGUID b) { return !IsEqualGUID(a, b); }
// An arbitrary but stable order, for maps keyed by GUID.
inline bool operator<(REFGUID a, REFGUID b) { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }

inline constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
inline constexpr IID IID_NULL = GUID_NULL;
inline constexpr CLSID CLSID_NULL = GUID_NULL;

// The interfaces of the runtime.
inline constexpr IID IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IDispatch = {0x00020400, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr IID IID_IConnectionPointContainer = {
    0xB196B284, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnectionPoints = {
    0xB196B285, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IConnectionPoint = {
    0xB196B286, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
inline constexpr IID IID_IEnumConnections = {
    0xB196B287, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};

// The marshalers named by Interface\{iid}\ProxyStubClsid32: the type-library-driven one for
// dual interfaces, the dispatch one for pure dispatch interfaces.
inline constexpr CLSID CLSID_PSOAInterface = {0x00020424, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
inline constexpr CLSID CLSID_PSDispatch = {0x00020420, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// Writes the braced registry form into `buffer` (39 WCHARs with the terminating zero).
// Returns the number of characters written including the zero, or 0 when cchMax is too small.
int StringFromGUID2(REFGUID guid, LPWSTR buffer, int cchMax);
// Parses the braced form; anything else gives E_INVALIDARG (CLSIDFromString, which also takes
// ProgIDs, is in runtime.h).
HRESULT IIDFromString(LPCWSTR text, LPIID iid);

namespace rv::com {
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
std::string GuidToString(REFGUID guid);
// Exactly the braced form, 38 characters, hex digits in either case.
std::optional<GUID> ParseGuid(std::string_view text);
// The braced form or nullopt; for literals in code: MakeGuid("{...}").value().
inline GUID MakeGuid(std::string_view text) { return ParseGuid(text).value(); }

struct GuidHash {
  std::size_t operator()(REFGUID g) const {
    std::size_t h = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(&g);
    for (std::size_t i = 0; i < sizeof(GUID); ++i) h = h * 131 + p[i];
    return h;
  }
};
}  // namespace rv::com
