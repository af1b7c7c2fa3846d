// The serialised type-library description: it reads back whole, and damaged data is refused.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/tests/accumulator.h"

using rv::com::ParseTypeLib;
using rv::com::SerializeTypeLib;
using rv::com::TypeLibDesc;

TEST(TypeLib, RoundTrip) {
  const TypeLibDesc original = rv::comtest::AccumulatorLibrary();
  const std::vector<BYTE> blob = SerializeTypeLib(original);
  TypeLibDesc back;
  ASSERT_EQ(ParseTypeLib(blob.data(), blob.size(), &back), S_OK);
  // Re-serialising the parsed copy must reproduce the same bytes, which shows that every field
  // survived the trip.
  EXPECT_EQ(SerializeTypeLib(back), blob);

  EXPECT_TRUE(IsEqualGUID(back.libid, rv::comtest::kLibId));
  EXPECT_EQ(back.flags, LIBFLAG_FCONTROL);
  const rv::com::InterfaceDesc* events = back.FindInterface(rv::comtest::kIidAccumulatorEvents);
  ASSERT_NE(events, nullptr);
  // Member lookup ignores case, so this spelling finds the member however its name is stored.
  const rv::com::MemberDesc* pinged = events->FindMember("PINGED");
  ASSERT_NE(pinged, nullptr);
  EXPECT_EQ(pinged->id, rv::comtest::kPinged);
  ASSERT_EQ(pinged->params.size(), 1u);
  EXPECT_EQ(pinged->params[0].type, VT_BSTR | VT_BYREF);
  const rv::com::MemberDesc* name = back.FindInterface(rv::comtest::kIidAccumulator)->FindMember(rv::comtest::kName);
  EXPECT_TRUE(name->readOnly);
  const rv::com::CoClassDesc* cls = back.FindClass(rv::comtest::kClsidAccumulator);
  ASSERT_NE(cls, nullptr);
  ASSERT_EQ(cls->interfaces.size(), 2u);
  EXPECT_EQ(cls->interfaces[1].flags, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE);
}

TEST(TypeLib, DamagedDataIsRefused) {
  const std::vector<BYTE> blob = SerializeTypeLib(rv::comtest::AccumulatorLibrary());
  TypeLibDesc out;
  out.name = "kept";
  // Every truncation.
  for (std::size_t n = 0; n < blob.size(); ++n) {
    // Cuts of 0 to 7 bytes fall short of the tag, and the rest stop mid-field; both must give
    // TYPE_E_INVDATAREAD.
    HRESULT hr = ParseTypeLib(blob.data(), n, &out);
    ASSERT_EQ(hr, TYPE_E_INVDATAREAD) << "cut at " << n;
  }
  EXPECT_EQ(out.name, "kept") << "a refused blob leaves the output alone";

  std::vector<BYTE> other = blob;
  // A wrong tag byte marks a foreign format rather than damage.
  other[0] = 'X';
  EXPECT_EQ(ParseTypeLib(other.data(), other.size(), &out), TYPE_E_UNSUPFORMAT);
  other = blob;
  other.push_back(0);
  EXPECT_EQ(ParseTypeLib(other.data(), other.size(), &out), TYPE_E_INVDATAREAD) << "trailing bytes";
  // A huge interface count must not be believed. It sits after the magic, libid, name, two
  // versions, lcid, flags, help file and help string.
  other = blob;
  const TypeLibDesc lib = rv::comtest::AccumulatorLibrary();
  // Each string length prefix and the lcid take 4 bytes, the libid 16, each version and the flags
  // 2, and the tag 8.
  std::size_t countAt = 8 + 16 + 4 + lib.name.size() + 2 + 2 + 4 + 2 + 4 + lib.helpFile.size() + 4 +
                        lib.helpString.size();
  // Counts are little-endian, so the low byte comes first; this check holds while the library has
  // fewer than 256 interfaces.
  ASSERT_EQ(other[countAt], lib.interfaces.size());
  // 0xFFFFFFFF interfaces of at least 30 bytes each cannot fit in what remains, so Count must
  // refuse the count before any list grows.
  other[countAt] = other[countAt + 1] = other[countAt + 2] = other[countAt + 3] = 0xFF;
  EXPECT_EQ(ParseTypeLib(other.data(), other.size(), &out), TYPE_E_INVDATAREAD);
  // Null data is refused as damage even when the size is 0.
  EXPECT_EQ(ParseTypeLib(nullptr, 0, &out), TYPE_E_INVDATAREAD);
}
