// GUID text forms, BSTR layout and VARIANT conversions, as the automation runtime has them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/com.h"
#include "platform/com/tests/test_util.h"

using rv::com::FromBstr;
using rv::com::ParseGuid;
using rv::com::ToBstr;
using rv::comtest::Show;

TEST(Guid, RegistryFormRoundTrips) {
  // Each text is parsed and written back, and must come out unchanged.
  for (const char* text : {"{C8492253-8996-4C23-BB14-011EE268A0C0}", "{00000000-0000-0000-0000-000000000000}",
                           "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}", "{D1831D94-571F-491A-8D4C-C9E5D83AEDDF}"}) {
    std::optional<GUID> g = ParseGuid(text);
    ASSERT_TRUE(g) << text;
    EXPECT_EQ(rv::com::GuidToString(*g), text);
  }
  // Lower case is read, upper case is written.
  EXPECT_EQ(rv::com::GuidToString(*ParseGuid("{a3bf1b15-584f-472c-a1a1-ce8b7b64af5b}")),
            "{A3BF1B15-584F-472C-A1A1-CE8B7B64AF5B}");
}

TEST(Guid, FieldsFollowTheTextGroups) {
  std::optional<GUID> g = ParseGuid("{00020400-0000-0000-C000-000000000046}");
  ASSERT_TRUE(g);
  EXPECT_TRUE(IsEqualIID(*g, IID_IDispatch));
  g = ParseGuid("{01234567-89AB-CDEF-0123-456789ABCDEF}");
  // Data1 to Data3 come from the first three groups. Data4 takes the last two groups' eight bytes
  // in text order.
  EXPECT_EQ(g->Data1, 0x01234567u);
  EXPECT_EQ(g->Data2, 0x89AB);
  EXPECT_EQ(g->Data3, 0xCDEF);
  const BYTE data4[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  EXPECT_EQ(std::memcmp(g->Data4, data4, 8), 0);
}

TEST(Guid, MalformedTextIsRefused) {
  // Each malformed text is refused by ParseGuid and by IIDFromString, which reports E_INVALIDARG.
  for (const char* text : {"", "C8492253-8996-4C23-BB14-011EE268A0C0", "{C8492253-8996-4C23-BB14-011EE268A0C0",
                           "{C8492253-8996-4C23-BB14-011EE268A0C0}x", "{C8492253-8996-4C23-BB14011EE268A0C0-}",
                           "{C849225G-8996-4C23-BB14-011EE268A0C0}", "{C8492253 8996-4C23-BB14-011EE268A0C0}",
                           "{+8492253-8996-4C23-BB14-011EE268A0C0}"}) {
    EXPECT_FALSE(ParseGuid(text)) << text;
    std::u16string w = rv::com::Widen(text);
    IID iid;
    EXPECT_EQ(IIDFromString(w.c_str(), &iid), E_INVALIDARG) << text;
  }
}

TEST(Guid, StringFromGuid2NeedsRoomForTheZero) {
  WCHAR buf[39];
  // 38 characters plus the terminator fill 39 slots, and the returned count includes the
  // terminator.
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 39), 39);
  EXPECT_EQ(rv::com::Narrow(buf), "{00020400-0000-0000-C000-000000000046}");
  // One slot short of room for the terminator, nothing is written and 0 comes back.
  EXPECT_EQ(StringFromGUID2(IID_IDispatch, buf, 38), 0);
}

TEST(Bstr, LengthPrefixCountsBytesAndZerosMayBeInside) {
  const OLECHAR text[] = {'a', 0, 'b'};
  BSTR s = SysAllocStringLen(text, 3);
  ASSERT_NE(s, nullptr);
  std::uint32_t prefix = 0;
  // The four bytes just before the returned pointer hold the byte length: 3 characters at 2 bytes
  // each gives 6.
  std::memcpy(&prefix, reinterpret_cast<const char*>(s) - 4, 4);
  EXPECT_EQ(prefix, 6u);
  EXPECT_EQ(SysStringLen(s), 3u);
  EXPECT_EQ(SysStringByteLen(s), 6u);
  EXPECT_EQ(s[1], 0);
  EXPECT_EQ(s[3], 0);  // terminator after the last character
  EXPECT_EQ(FromBstr(s), std::string("a\0b", 3));
  SysFreeString(s);

  // An odd byte count of 3 rounds down to 1 whole character.
  BSTR odd = SysAllocStringByteLen("xyz", 3);
  EXPECT_EQ(SysStringByteLen(odd), 3u);
  EXPECT_EQ(SysStringLen(odd), 1u);
  SysFreeString(odd);

  // A null BSTR counts as empty everywhere, and freeing it is allowed.
  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  EXPECT_EQ(FromBstr(nullptr), "");
  SysFreeString(nullptr);
}

TEST(Bstr, Utf8RoundTripAndReallocation) {
  const std::string text = "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC \xF0\x9F\x93\x9E";  // Grüße € and a phone
  BSTR s = ToBstr(text);
  // 8 UTF-16 units before the phone (G, r, ü, ß, e, space, €, space) plus 2 for the pair gives 10.
  EXPECT_EQ(SysStringLen(s), 10u);  // the phone takes a surrogate pair
  EXPECT_EQ(FromBstr(s), text);
  const OLECHAR other[] = {'o', 'k', 0};
  EXPECT_TRUE(SysReAllocString(&s, other));
  EXPECT_EQ(FromBstr(s), "ok");
  SysFreeString(s);
  // Broken UTF-8 becomes replacement characters, never a read past the end.
  EXPECT_EQ(rv::com::Widen("\xC3"), std::u16string(1, u'\uFFFD'));
}

namespace {
// Only the type is set; each helper below fills in the payload that goes with it.
VARIANT Make(VARTYPE vt) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  return v;
}
VARIANT I4(LONG x) { VARIANT v = Make(VT_I4); v.lVal = x; return v; }
VARIANT R8(double x) { VARIANT v = Make(VT_R8); v.dblVal = x; return v; }
VARIANT R4(float x) { VARIANT v = Make(VT_R4); v.fltVal = x; return v; }
VARIANT Bool(bool x) { VARIANT v = Make(VT_BOOL); v.boolVal = x ? VARIANT_TRUE : VARIANT_FALSE; return v; }
VARIANT Str(const char* s) { VARIANT v = Make(VT_BSTR); v.bstrVal = ToBstr(s); return v; }
}  // namespace

TEST(Variant, ChangeTypeTable) {
  // static so the reference stays valid for the whole table.
  static LONG referenced = 1234;
  VARIANT byref = Make(VT_I4 | VT_BYREF);
  byref.plVal = &referenced;
  struct Case {
    const char* what;
    VARIANT src;
    VARTYPE to;
    USHORT flags;
    HRESULT hr;
    std::string result;
  } cases[] = {
      {"I4 to I2", I4(7), VT_I2, 0, S_OK, "I2:7"},
      {"I4 beyond I2", I4(40000), VT_I2, 0, DISP_E_OVERFLOW, ""},
      {"2.5 rounds to even", R8(2.5), VT_I4, 0, S_OK, "I4:2"},
      {"3.5 rounds to even", R8(3.5), VT_I4, 0, S_OK, "I4:4"},
      {"-2.5 rounds to even", R8(-2.5), VT_I4, 0, S_OK, "I4:-2"},
      {"2.6 rounds up", R8(2.6), VT_I4, 0, S_OK, "I4:3"},
      {"R8 beyond I4", R8(3e9), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"text with blanks", Str(" 42 "), VT_I4, 0, S_OK, "I4:42"},
      {"text not a number", Str("4x"), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"empty text", Str(""), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"text beyond I4", Str("1e10"), VT_I4, 0, DISP_E_OVERFLOW, ""},
      {"text to R8", Str("-0.25"), VT_R8, 0, S_OK, "R8:-0.25"},
      {"true is -1", Bool(true), VT_I4, 0, S_OK, "I4:-1"},
      {"non-zero is true", I4(5), VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"zero is false", R8(0.0), VT_BOOL, 0, S_OK, "BOOL:0"},
      {"text True", Str("True"), VT_BOOL, 0, S_OK, "BOOL:-1"},
      {"text false any case", Str("fALSE"), VT_BOOL, 0, S_OK, "BOOL:0"},
      {"text number to bool", Str("0"), VT_BOOL, 0, S_OK, "BOOL:0"},
      {"bool to text", Bool(true), VT_BSTR, 0, S_OK, "BSTR:-1"},
      {"bool to text, alpha", Bool(false), VT_BSTR, VARIANT_ALPHABOOL, S_OK, "BSTR:False"},
      {"R8 to text", R8(0.1), VT_BSTR, 0, S_OK, "BSTR:0.1"},
      {"big R8 to text", R8(1e20), VT_BSTR, 0, S_OK, "BSTR:1E+20"},
      {"R4 to text", R4(0.1f), VT_BSTR, 0, S_OK, "BSTR:0.1"},
      {"I4 to text", I4(-123), VT_BSTR, 0, S_OK, "BSTR:-123"},
      {"empty to I4", Make(VT_EMPTY), VT_I4, 0, S_OK, "I4:0"},
      {"empty to text", Make(VT_EMPTY), VT_BSTR, 0, S_OK, "BSTR:"},
      {"null to I4", Make(VT_NULL), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"error to I4", Make(VT_ERROR), VT_I4, 0, DISP_E_TYPEMISMATCH, ""},
      {"I4 to dispatch", I4(1), VT_DISPATCH, 0, DISP_E_TYPEMISMATCH, ""},
      {"by reference is read", byref, VT_R8, 0, S_OK, "R8:1234"},
      {"R4 to R8", R4(0.5f), VT_R8, 0, S_OK, "R8:0.5"},
      {"R8 beyond R4", R8(1e300), VT_R4, 0, DISP_E_OVERFLOW, ""},
      {"no by-reference target", I4(1), static_cast<VARTYPE>(VT_I4 | VT_BYREF), 0, DISP_E_BADVARTYPE, ""},
  };
  // Each result starts as a BSTR "untouched" so a failure can be checked for leaving it alone.
  // Both variants are cleared every round, which frees the sources' strings.
  for (Case& c : cases) {
    VARIANT out = Str("untouched");
    HRESULT hr = VariantChangeType(&out, &c.src, c.flags, c.to);
    EXPECT_EQ(hr, c.hr) << c.what;
    if (SUCCEEDED(hr)) {
      EXPECT_EQ(Show(out), c.result) << c.what;
    } else {
      EXPECT_EQ(Show(out), "BSTR:untouched") << c.what << ": a failed change leaves the target alone";
    }
    VariantClear(&out);
    VariantClear(&c.src);
  }
}

TEST(Variant, ChangeTypeInPlace) {
  VARIANT v = Str("17");
  // Source and destination are the same variant, so the conversion replaces the string with its
  // value.
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_I4), S_OK);
  EXPECT_EQ(Show(v), "I4:17");
  // The conversion above left v as an I4, so overwriting it drops no string.
  v = I4(3);
  ASSERT_EQ(VariantChangeType(&v, &v, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Show(v), "BSTR:3");
  VariantClear(&v);
}

TEST(Variant, CopyOwnsItsOwnStringAndReference) {
  std::vector<std::string> log;
  rv::com::ComPtr<rv::comtest::RecordingSink> object = rv::com::MakeObject<rv::comtest::RecordingSink>("x", &log);
  VARIANT src = Str("text");
  VARIANT dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  // The copy gets a string of its own, so clearing the source leaves it readable.
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  EXPECT_EQ(Show(dst), "BSTR:text");
  VariantClear(&src);

  VARIANT disp = Make(VT_DISPATCH);
  disp.pdispVal = object.Get();
  // The destination's string is released before the object reference is copied in.
  ASSERT_EQ(VariantCopy(&dst, &disp), S_OK);  // replaces (and frees) the string
  EXPECT_EQ(object->AddRef(), 3u);            // ours, the copy's, this call's
  object->Release();
  VariantClear(&dst);
  EXPECT_EQ(object->AddRef(), 2u);
  object->Release();

  // Arrays are refused by both clear and copy, with DISP_E_BADVARTYPE.
  VARIANT array = Make(VT_ARRAY | VT_I4);
  EXPECT_EQ(VariantClear(&array), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&dst, &array), DISP_E_BADVARTYPE);
}
