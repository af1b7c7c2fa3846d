/*
 * Provides BSTR storage, UTF-8/UTF-16 conversion, and the VARIANT clear, copy and type-change
 * operations. Conversion first flattens by-reference input with Peek. It then copies the value,
 * queries an interface, formats text with NumberText, or turns the source into a Number that
 * NumberTo and StoreInteger range-check and store. Copies and conversions build their result in a
 * temporary and clear the destination only after that succeeds, so a failure leaves the
 * destination as it was.
 */
#include "platform/com/variant.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/com/interfaces.h"

// ---- BSTR -----------------------------------------------------------------------------------
// Block layout: [u32 byte length][the characters][one zero WCHAR]. The BSTR points just past
// the length, as programs expect when they read the prefix themselves.

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// The cap keeps both total and the uint32_t length prefix from overflowing. Null data yields a
// zero-filled string of the requested length. Example: 3 bytes allocate 4 + 3 + 3 = 10 bytes, with
// the data at offsets 4 to 6 and zeros at 7 to 9.
BSTR AllocBytes(const void* data, std::size_t bytes) {
  if (bytes > 0x7FFFFFF0u) return nullptr;
  // Room for the prefix, the data, and a full WCHAR terminator even after an odd byte count.
  std::size_t total = kPrefix + bytes + sizeof(WCHAR) + 1;
  auto* block = static_cast<unsigned char*>(std::malloc(total));
  if (block == nullptr) return nullptr;
  std::uint32_t len = static_cast<std::uint32_t>(bytes);
  std::memcpy(block, &len, kPrefix);
  if (data != nullptr) {
    std::memcpy(block + kPrefix, data, bytes);
  } else {
    std::memset(block + kPrefix, 0, bytes);
  }
  std::memset(block + kPrefix + bytes, 0, sizeof(WCHAR) + 1);
  // SysFreeString and SysStringByteLen step back kPrefix bytes from a BSTR, so only pointers
  // returned here may be passed to them.
  return reinterpret_cast<BSTR>(block + kPrefix);
}

std::size_t StrLen(const OLECHAR* s) {
  std::size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}
}  // namespace

BSTR SysAllocString(const OLECHAR* text) {
  if (text == nullptr) return nullptr;
  return AllocBytes(text, StrLen(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
  return AllocBytes(text, static_cast<std::size_t>(len) * sizeof(OLECHAR));
}

// len counts bytes, so an odd length rounds down in SysStringLen: 5 bytes report 2 characters.
BSTR SysAllocStringByteLen(LPCSTR bytes, UINT len) { return AllocBytes(bytes, len); }

// The new copy is made before the old string is freed, so text may point into *bstr and a failed
// allocation leaves *bstr intact. Null text frees the old string, stores null and still returns
// TRUE.
INT SysReAllocString(BSTR* bstr, const OLECHAR* text) {
  if (bstr == nullptr) return FALSE;
  BSTR fresh = SysAllocString(text);
  if (fresh == nullptr && text != nullptr) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT len) {
  if (bstr == nullptr) return FALSE;
  BSTR fresh = SysAllocStringLen(text, len);
  if (fresh == nullptr) return FALSE;
  SysFreeString(*bstr);
  *bstr = fresh;
  return TRUE;
}

void SysFreeString(BSTR bstr) {
  if (bstr != nullptr) std::free(reinterpret_cast<unsigned char*>(bstr) - kPrefix);
}

UINT SysStringByteLen(BSTR bstr) {
  if (bstr == nullptr) return 0;
  std::uint32_t len = 0;
  std::memcpy(&len, reinterpret_cast<unsigned char*>(bstr) - kPrefix, kPrefix);
  return len;
}

UINT SysStringLen(BSTR bstr) { return SysStringByteLen(bstr) / sizeof(OLECHAR); }

// ---- UTF-8 / UTF-16 -------------------------------------------------------------------------
namespace rv::com {

// Decodes UTF-8 into UTF-16 and replaces each malformed sequence with U+FFFD. Example: for E2 82
// 41, E2 takes one valid continuation and then meets 41, which is not a continuation; the loop
// breaks without consuming it, so the output is U+FFFD followed by 'A'. A stray continuation byte
// or a byte from F8 to FF gives one U+FFFD for that single byte.
std::u16string Widen(std::string_view s) {
  std::u16string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = 0xFFFD;
    std::size_t need = 0;
    if (c < 0x80) {
      cp = c;
    } else if ((c & 0xE0) == 0xC0) {
      cp = c & 0x1F;
      need = 1;
    } else if ((c & 0xF0) == 0xE0) {
      cp = c & 0x0F;
      need = 2;
    } else if ((c & 0xF8) == 0xF0) {
      cp = c & 0x07;
      need = 3;
    } else {
      need = 0;
      cp = 0xFFFD;
    }
    ++i;
    bool ok = c < 0x80 || need > 0;
    for (std::size_t k = 0; ok && k < need; ++k, ++i) {
      if (i >= s.size() || (static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
    }
    static constexpr char32_t kMin[4] = {0, 0x80, 0x800, 0x10000};
    // Rejects what the bit pattern alone would allow. This covers overlong forms such as C0 AF,
    // which decodes to 0x2F, below the two-byte minimum of 0x80. It also covers encoded surrogates
    // and values past U+10FFFF, such as those led by F5 to F7.
    if (!ok || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) || cp < kMin[need]) cp = 0xFFFD;
    // Code points from U+10000 up become a surrogate pair: U+1F600 minus 0x10000 is 0xF600, so the
    // units are D800 + 0x3D = D83D and DC00 + 0x200 = DE00.
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

// A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200
// = U+1F600, written as F0 9F 98 80. An unpaired surrogate of either kind becomes U+FFFD, written
// as EF BF BD.
std::string Narrow(std::u16string_view w) {
  std::string out;
  out.reserve(w.size());
  for (std::size_t i = 0; i < w.size(); ++i) {
    char32_t cp = w[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < w.size() && w[i + 1] >= 0xDC00 &&
        w[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (w[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      cp = 0xFFFD;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

BSTR ToBstr(std::string_view text) {
  std::u16string w = Widen(text);
  return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

// Takes the length from the prefix instead of scanning for a terminator, so embedded zero
// characters survive.
std::string FromBstr(BSTR bstr) {
  if (bstr == nullptr) return {};
  return Narrow(std::u16string_view(bstr, SysStringLen(bstr)));
}

// The strings are freed before the memset, which would otherwise lose their pointers; every other
// field is zeroed as well.
void ClearExcepInfo(EXCEPINFO* info) {
  if (info == nullptr) return;
  SysFreeString(info->bstrSource);
  SysFreeString(info->bstrDescription);
  SysFreeString(info->bstrHelpFile);
  std::memset(info, 0, sizeof *info);
}

}  // namespace rv::com

// ---- VARIANT --------------------------------------------------------------------------------
namespace {

bool IsSupportedBase(VARTYPE t) {
  switch (t) {
    case VT_EMPTY: case VT_NULL: case VT_I1: case VT_UI1: case VT_I2: case VT_UI2:
    case VT_I4: case VT_UI4: case VT_INT: case VT_UINT: case VT_I8: case VT_UI8:
    case VT_R4: case VT_R8: case VT_BOOL: case VT_ERROR: case VT_BSTR: case VT_DISPATCH:
    case VT_UNKNOWN:
      return true;
    default:
      return false;
  }
}

bool IsSupported(VARTYPE vt) {
  if (vt & VT_BYREF) {
    VARTYPE base = vt & ~VT_BYREF;
    return base == VT_VARIANT || (base != VT_EMPTY && base != VT_NULL && IsSupportedBase(base));
  }
  return IsSupportedBase(vt);
}

bool IsInteger(VARTYPE t) {
  switch (t) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4:
    case VT_INT: case VT_UINT: case VT_I8: case VT_UI8:
      return true;
    default:
      return false;
  }
}

// The range of an integer type, as doubles (exact for everything up to 2^53, and the limits
// of the 64-bit types round outward, which the checks below allow for).
void IntegerRange(VARTYPE t, long double* lo, long double* hi) {
  switch (t) {
    case VT_I1: *lo = -128; *hi = 127; break;
    case VT_UI1: *lo = 0; *hi = 255; break;
    case VT_I2: *lo = -32768; *hi = 32767; break;
    case VT_UI2: *lo = 0; *hi = 65535; break;
    case VT_I4: case VT_INT: *lo = -2147483648.0L; *hi = 2147483647.0L; break;
    case VT_UI4: case VT_UINT: *lo = 0; *hi = 4294967295.0L; break;
    case VT_I8: *lo = -9223372036854775808.0L; *hi = 9223372036854775807.0L; break;
    default: *lo = 0; *hi = 18446744073709551615.0L; break;
  }
}

// A plain (not by-reference) copy of what `v` holds or points at, without owning anything.
VARIANT Peek(const VARIANT& v) {
  // A VT_BYREF | VT_VARIANT chain is followed to the innermost value, and a null VARIANT pointer
  // gives VT_EMPTY. Any other by-reference pointer is dereferenced directly, so callers must
  // reject a null byref first. VT_I8 and VT_UI8 share one 64-bit read through pllVal.
  if (!(v.vt & VT_BYREF)) return v;
  VARIANT r{};
  VARTYPE base = v.vt & ~VT_BYREF;
  if (base == VT_VARIANT) return v.pvarVal != nullptr ? Peek(*v.pvarVal) : r;
  r.vt = base;
  switch (base) {
    case VT_I1: r.cVal = *v.pcVal; break;
    case VT_UI1: r.bVal = *v.pbVal; break;
    case VT_I2: r.iVal = *v.piVal; break;
    case VT_UI2: r.uiVal = *v.puiVal; break;
    case VT_I4: r.lVal = *v.plVal; break;
    case VT_UI4: r.ulVal = *v.pulVal; break;
    case VT_INT: r.intVal = *v.pintVal; break;
    case VT_UINT: r.uintVal = *v.puintVal; break;
    case VT_I8: case VT_UI8: r.llVal = *v.pllVal; break;
    case VT_R4: r.fltVal = *v.pfltVal; break;
    case VT_R8: r.dblVal = *v.pdblVal; break;
    case VT_BOOL: r.boolVal = *v.pboolVal; break;
    case VT_ERROR: r.scode = *v.pscode; break;
    case VT_BSTR: r.bstrVal = *v.pbstrVal; break;
    case VT_DISPATCH: r.pdispVal = *v.ppdispVal; break;
    case VT_UNKNOWN: r.punkVal = *v.ppunkVal; break;
    default: r.vt = VT_EMPTY; break;
  }
  return r;
}

// Numeric value of a plain numeric VARIANT. Integers are exact through `i` (64-bit), floats
// through `d`.
struct Number {
  // ToNumber and ParseNumber always fill d with an approximation. i holds the exact value when
  // isInteger is set and isUnsigned64 is not; u holds it when isUnsigned64 is set.
  bool isInteger = true;
  bool isUnsigned64 = false;
  long long i = 0;
  unsigned long long u = 0;
  long double d = 0;
};

// VT_UI8 is kept in u because values above LLONG_MAX would not fit in i. VT_EMPTY reads as 0 and
// VT_BOOL as -1 or 0. Strings, interfaces, NULL and ERROR return false.
bool ToNumber(const VARIANT& v, Number* n) {
  switch (v.vt) {
    case VT_EMPTY: n->i = 0; break;
    case VT_I1: n->i = v.cVal; break;
    case VT_UI1: n->i = v.bVal; break;
    case VT_I2: n->i = v.iVal; break;
    case VT_UI2: n->i = v.uiVal; break;
    case VT_I4: n->i = v.lVal; break;
    case VT_UI4: n->i = v.ulVal; break;
    case VT_INT: n->i = v.intVal; break;
    case VT_UINT: n->i = v.uintVal; break;
    case VT_I8: n->i = v.llVal; break;
    case VT_UI8:
      n->isUnsigned64 = true;
      n->u = v.ullVal;
      n->d = static_cast<long double>(v.ullVal);
      return true;
    case VT_BOOL: n->i = v.boolVal != 0 ? -1 : 0; break;
    case VT_R4: n->isInteger = false; n->d = v.fltVal; return true;
    case VT_R8: n->isInteger = false; n->d = v.dblVal; return true;
    default: return false;
  }
  n->d = static_cast<long double>(n->i);
  return true;
}

// Text to number: optional blanks around a decimal number in C notation.
HRESULT ParseNumber(BSTR text, Number* n) {
  std::string s = rv::com::FromBstr(text);
  std::size_t a = s.find_first_not_of(" \t");
  std::size_t b = s.find_last_not_of(" \t");
  if (a == std::string::npos) return DISP_E_TYPEMISMATCH;
  s = s.substr(a, b - a + 1);
  if (s.find_first_not_of("0123456789+-.eE") != std::string::npos) return DISP_E_TYPEMISMATCH;
  errno = 0;
  char* end = nullptr;
  long double d = std::strtold(s.c_str(), &end);
  if (end != s.c_str() + s.size()) return DISP_E_TYPEMISMATCH;
  if (errno == ERANGE && std::isinf(d)) return DISP_E_OVERFLOW;
  n->isInteger = false;
  n->d = d;
  return S_OK;
}

// Round to nearest, ties to even, as the automation conversions do.
long double RoundEven(long double d) {
  long double r = std::nearbyint(d);  // default rounding mode is to nearest even
  return r;
}

// There are three routes: an unsigned 64-bit source, an exact integer checked against the target
// range, or a float rounded half to even first. For VT_UI1, 254.5 rounds to 254, 255.5 rounds to
// 256 and overflows, and -0.4 rounds to zero and fits. NaN is refused up front because every
// comparison with it is false, so it would pass the range test.
HRESULT StoreInteger(const Number& n, VARTYPE t, VARIANT* out) {
  long double lo = 0, hi = 0;
  IntegerRange(t, &lo, &hi);
  long long i = 0;
  unsigned long long u = 0;
  if (n.isUnsigned64) {
    if (t == VT_UI8) {
      u = n.u;
    } else {
      if (n.d > hi) return DISP_E_OVERFLOW;
      i = static_cast<long long>(n.u);
    }
  } else if (n.isInteger) {
    if (static_cast<long double>(n.i) < lo || static_cast<long double>(n.i) > hi) return DISP_E_OVERFLOW;
    i = n.i;
    u = static_cast<unsigned long long>(n.i);
  } else {
    if (std::isnan(n.d)) return DISP_E_OVERFLOW;
    long double r = RoundEven(n.d);
    if (r < lo || r > hi) return DISP_E_OVERFLOW;
    if (t == VT_UI8) {
      u = static_cast<unsigned long long>(r);
    } else {
      i = static_cast<long long>(r);
    }
  }
  VARIANT v{};
  v.vt = t;
  switch (t) {
    case VT_I1: v.cVal = static_cast<CHAR>(i); break;
    case VT_UI1: v.bVal = static_cast<BYTE>(i); break;
    case VT_I2: v.iVal = static_cast<SHORT>(i); break;
    case VT_UI2: v.uiVal = static_cast<USHORT>(i); break;
    case VT_I4: v.lVal = static_cast<LONG>(i); break;
    case VT_UI4: v.ulVal = static_cast<ULONG>(i); break;
    case VT_INT: v.intVal = static_cast<INT>(i); break;
    case VT_UINT: v.uintVal = static_cast<UINT>(i); break;
    case VT_I8: v.llVal = i; break;
    default: v.ullVal = u; break;
  }
  *out = v;
  return S_OK;
}

// Floating targets refuse only finite values beyond their largest magnitude; infinities and NaN
// convert unchanged, and values too small simply shrink toward zero. VT_BOOL maps any non-zero
// value, NaN included, to VARIANT_TRUE. Any other target is a type mismatch.
HRESULT NumberTo(const Number& n, VARTYPE t, VARIANT* out) {
  if (IsInteger(t)) return StoreInteger(n, t, out);
  VARIANT v{};
  v.vt = t;
  long double d = n.isUnsigned64 ? static_cast<long double>(n.u) : n.d;
  switch (t) {
    case VT_R8:
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<double>::max()) return DISP_E_OVERFLOW;
      v.dblVal = static_cast<double>(d);
      break;
    case VT_R4:
      if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) return DISP_E_OVERFLOW;
      v.fltVal = static_cast<float>(d);
      break;
    case VT_BOOL:
      v.boolVal = d != 0 ? VARIANT_TRUE : VARIANT_FALSE;
      break;
    default:
      return DISP_E_TYPEMISMATCH;
  }
  *out = v;
  return S_OK;
}

// %G prints up to 15 significant digits for a double and 7 for a float, drops trailing zeros, and
// switches to exponent form for large or small values, so 1e20 prints as 1E+20. VT_UI8 has its own
// branch so that values above LLONG_MAX do not print negative; the remaining integer types print
// from ToNumber's i.
std::string NumberText(const VARIANT& v, USHORT flags) {
  char buf[64];
  switch (v.vt) {
    case VT_R8: std::snprintf(buf, sizeof buf, "%.15G", v.dblVal); break;
    case VT_R4: std::snprintf(buf, sizeof buf, "%.7G", static_cast<double>(v.fltVal)); break;
    case VT_BOOL:
      if (flags & VARIANT_ALPHABOOL) return v.boolVal ? "True" : "False";
      return v.boolVal ? "-1" : "0";
    case VT_UI8: std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(v.ullVal)); break;
    case VT_EMPTY: return "";
    default: {
      Number n;
      ToNumber(v, &n);
      std::snprintf(buf, sizeof buf, "%lld", n.i);
      break;
    }
  }
  return buf;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace

void VariantInit(VARIANTARG* v) {
  if (v == nullptr) return;
  std::memset(v, 0, sizeof *v);
  v->vt = VT_EMPTY;
}

// An unsupported type is refused with nothing changed. Only plain BSTR, dispatch and unknown
// values are released; a by-reference variant drops its pointer and leaves what it points at
// alone.
HRESULT VariantClear(VARIANTARG* v) {
  if (v == nullptr) return E_INVALIDARG;
  if (!IsSupported(v->vt)) return DISP_E_BADVARTYPE;
  switch (v->vt) {
    case VT_BSTR: SysFreeString(v->bstrVal); break;
    case VT_DISPATCH: if (v->pdispVal != nullptr) v->pdispVal->Release(); break;
    case VT_UNKNOWN: if (v->punkVal != nullptr) v->punkVal->Release(); break;
    default: break;
  }
  VariantInit(v);
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (!IsSupported(src->vt)) return DISP_E_BADVARTYPE;
  if (dest == src) return S_OK;
  // The copy is completed (string duplicated by byte length, interfaces AddRef'd) before dest is
  // touched, so a failed allocation leaves dest intact. A by-reference value is copied as the bare
  // pointer. If dest holds an unsupported type, it is left alone and the new references are
  // released.
  VARIANT copy = *src;
  if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
    copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(src->bstrVal),
                                         SysStringByteLen(src->bstrVal));
    if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
  } else if (src->vt == VT_DISPATCH && src->pdispVal != nullptr) {
    src->pdispVal->AddRef();
  } else if (src->vt == VT_UNKNOWN && src->punkVal != nullptr) {
    src->punkVal->AddRef();
  }
  HRESULT hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&copy);
    return hr;
  }
  *dest = copy;
  return S_OK;
}

// A null reference is accepted only for VT_BYREF | VT_VARIANT, where Peek turns it into VT_EMPTY.
// The dereferenced value is deep-copied into temp before dest is cleared, so dest may be src: a
// by-reference src is replaced by an owned copy of what it pointed at.
HRESULT VariantCopyInd(VARIANT* dest, const VARIANTARG* src) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (!IsSupported(src->vt)) return DISP_E_BADVARTYPE;
  if ((src->vt & VT_BYREF) && (src->vt & ~VT_BYREF) != VT_VARIANT && src->byref == nullptr) {
    return E_INVALIDARG;
  }
  VARIANT plain = Peek(*src);
  VARIANT temp;
  VariantInit(&temp);
  HRESULT hr = VariantCopy(&temp, &plain);
  if (FAILED(hr)) return hr;
  hr = VariantClear(dest);
  if (FAILED(hr)) {
    VariantClear(&temp);
    return hr;
  }
  *dest = temp;
  return S_OK;
}

// The branches run in order: the same type copies, and a VT_EMPTY target drops the value.
// Otherwise NULL or ERROR on either side fails, and interface types convert only to each other. A
// BSTR target formats text; everything else becomes a Number stored with range checks. So VT_BOOL
// true to VT_I4 gives -1, VT_R8 3.5 to VT_BSTR gives "3.5", and BSTR " 42 " to VT_I2 gives 42.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
  if (dest == nullptr || src == nullptr) return E_INVALIDARG;
  if (!IsSupported(src->vt) || (vt & VT_BYREF) || !IsSupportedBase(vt)) return DISP_E_BADVARTYPE;
  if ((src->vt & VT_BYREF) && src->byref == nullptr) return E_INVALIDARG;
  VARIANT in = Peek(*src);
  VARIANT out;
  VariantInit(&out);
  HRESULT hr = S_OK;

  if (in.vt == vt) {
    hr = VariantCopy(&out, &in);
  } else if (vt == VT_EMPTY) {
    hr = S_OK;
  } else if (in.vt == VT_NULL || vt == VT_NULL || in.vt == VT_ERROR || vt == VT_ERROR) {
    hr = DISP_E_TYPEMISMATCH;
  } else if (vt == VT_DISPATCH || vt == VT_UNKNOWN || in.vt == VT_DISPATCH || in.vt == VT_UNKNOWN) {
    // Only between the two interface types, by asking the object.
    IUnknown* unk = in.vt == VT_DISPATCH ? in.pdispVal : in.vt == VT_UNKNOWN ? in.punkVal : nullptr;
    if ((in.vt != VT_DISPATCH && in.vt != VT_UNKNOWN) || (vt != VT_DISPATCH && vt != VT_UNKNOWN)) {
      hr = DISP_E_TYPEMISMATCH;
    } else if (unk == nullptr) {
      out.vt = vt;
      out.punkVal = nullptr;
    } else {
      void* p = nullptr;
      // QueryInterface returns a referenced pointer that out now owns. A failed query reports
      // DISP_E_TYPEMISMATCH, not the query's own code.
      hr = unk->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      if (SUCCEEDED(hr)) {
        out.vt = vt;
        out.punkVal = static_cast<IUnknown*>(p);
      } else {
        hr = DISP_E_TYPEMISMATCH;
      }
    }
  } else if (vt == VT_BSTR) {
    out.vt = VT_BSTR;
    out.bstrVal = rv::com::ToBstr(NumberText(in, flags));
    if (out.bstrVal == nullptr) hr = E_OUTOFMEMORY;
  } else {
    Number n;
    if (in.vt == VT_BSTR) {
      std::string text = rv::com::FromBstr(in.bstrVal);
      std::size_t a = text.find_first_not_of(" \t");
      std::size_t b = text.find_last_not_of(" \t");
      std::string trimmed = a == std::string::npos ? "" : text.substr(a, b - a + 1);
      // Only a BOOL target accepts the words true and false, in any case and with surrounding
      // blanks; "True" converted to VT_I4 is a type mismatch.
      if (vt == VT_BOOL && (EqualsNoCase(trimmed, "true") || EqualsNoCase(trimmed, "false"))) {
        n.isInteger = true;
        n.i = EqualsNoCase(trimmed, "true") ? -1 : 0;
        n.d = static_cast<long double>(n.i);
      } else {
        hr = ParseNumber(in.bstrVal, &n);
      }
    } else if (!ToNumber(in, &n)) {
      hr = DISP_E_TYPEMISMATCH;
    }
    if (SUCCEEDED(hr)) hr = NumberTo(n, vt, &out);
  }

  if (FAILED(hr)) {
    VariantClear(&out);
    return hr;
  }
  // `dest` may be `src`: release what it held only now.
  HRESULT cleared = VariantClear(dest);
  if (FAILED(cleared)) {
    VariantClear(&out);
    return cleared;
  }
  *dest = out;
  return S_OK;
}
