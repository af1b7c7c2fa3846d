/*
 * Converts GUIDs to and from the braced 38-character text form. GuidToString formats the fields
 * with snprintf. ParseGuid checks the fixed layout first, then reads each field through ReadHex,
 * which HexValue feeds one digit at a time. StringFromGUID2 and IIDFromString put these behind
 * wide-character entry points.
 */
#include "platform/com/guid.h"

#include <cstdio>

#include "platform/com/variant.h"

namespace rv::com {

std::string GuidToString(REFGUID g) {
  // 38 characters plus the terminating zero.
  char text[39];
  // Data1 is cast so that it matches the unsigned int that %08X expects; the narrower fields are
  // promoted.
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                static_cast<unsigned>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1],
                g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

namespace {
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads `digits` hex digits at `pos`.
bool ReadHex(std::string_view text, std::size_t pos, int digits, std::uint32_t* value) {
  std::uint32_t v = 0;
  for (int i = 0; i < digits; ++i) {
    int d = HexValue(text[pos + i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<std::uint32_t>(d);
  }
  *value = v;
  return true;
}
}  // namespace

std::optional<GUID> ParseGuid(std::string_view t) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (t.size() != 38 || t[0] != '{' || t[37] != '}' || t[9] != '-' || t[14] != '-' ||
      t[19] != '-' || t[24] != '-') {
    return std::nullopt;
  }
  GUID g{};
  std::uint32_t v = 0;
  if (!ReadHex(t, 1, 8, &v)) return std::nullopt;
  g.Data1 = v;
  if (!ReadHex(t, 10, 4, &v)) return std::nullopt;
  g.Data2 = static_cast<WORD>(v);
  if (!ReadHex(t, 15, 4, &v)) return std::nullopt;
  g.Data3 = static_cast<WORD>(v);
  static constexpr std::size_t kBytePos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!ReadHex(t, kBytePos[i], 2, &v)) return std::nullopt;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  return g;
}

}  // namespace rv::com

int StringFromGUID2(REFGUID guid, LPWSTR buffer, int cchMax) {
  std::string text = rv::com::GuidToString(guid);
  // A buffer that is too small gets nothing written and 0 is returned.
  if (buffer == nullptr || cchMax < static_cast<int>(text.size()) + 1) return 0;
  // Every character of the text form is ASCII, so widening each char is enough.
  for (std::size_t i = 0; i < text.size(); ++i) buffer[i] = static_cast<WCHAR>(text[i]);
  buffer[text.size()] = 0;
  return static_cast<int>(text.size()) + 1;
}

HRESULT IIDFromString(LPCWSTR text, LPIID iid) {
  if (iid == nullptr) return E_POINTER;
  if (text == nullptr) return E_INVALIDARG;
  std::u16string_view w(text);
  std::optional<GUID> g = rv::com::ParseGuid(rv::com::Narrow(w));
  if (!g) return E_INVALIDARG;
  *iid = *g;
  return S_OK;
}
