// The tuning result on an in-memory hive: how stored text reads as a mask, how steps are
// recorded, and what a machine with read-only keys does to both.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "platform/window/msgbox.h"
#include "tuning/shared/mdRegTuningResult.h"
#include "tuning/shared/mdRegistry.h"

using namespace tuning;

namespace {

// Each test starts on an empty in-memory hive with no recorded boxes, and TearDown lifts read-only
// mode so that it cannot reach the next test.
class TuningResultTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::registry::UseMemoryHive();
    rv::msgbox::ClearRecords();
  }
  void TearDown() override { rv::registry::SetMachineReadOnly(false); }

  static void Store(DWORD type, const void* data, DWORD size) {
    HKEY h = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, kTuningResultKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &h, nullptr));
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(h, kTuningResultValue, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(h);
  }
  // Stores the terminating zero as well (size + 1), unlike RegSetString, so a read must stop at
  // that zero.
  static void StoreText(const std::string& text) { Store(REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)); }

  // The stored bytes and type, or nullopt when there is no value.
  static std::optional<std::string> Raw(DWORD* type = nullptr) {
    // Returns the bytes exactly as stored, with the size the query reports, so a value written
    // without a terminating zero shows without one.
    HKEY h = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kTuningResultKey, 0, KEY_READ, &h) != ERROR_SUCCESS) return std::nullopt;
    char buf[512];
    DWORD size = sizeof buf, t = 0;
    const LONG rc = RegQueryValueEx(h, kTuningResultValue, nullptr, &t, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    if (rc != ERROR_SUCCESS) return std::nullopt;
    if (type) *type = t;
    return std::string(buf, size);
  }
};

TEST_F(TuningResultTest, MissingValueCountsAsZeroQuietly) {
  EXPECT_EQ(0, GetTuningLong());
  HKEY h = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, kTuningResultKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                          nullptr, &h, nullptr));
  RegCloseKey(h);
  EXPECT_EQ(0, GetTuningLong()) << "key without the value";
  EXPECT_TRUE(rv::msgbox::Records().empty());
  // The key exists but the value does not, so this shows that GetTuningLong wrote no value.
  EXPECT_FALSE(Raw()) << "reading creates nothing";
}

// Blanks around the digits and a sign are accepted. An empty text is a type mismatch, and
// 99999999999 exceeds 32 bits. Each failure reads as 1 and shows one box.
TEST_F(TuningResultTest, StoredTextReadsAsTheMask) {
  struct Case {
    std::string stored;
    long mask;
    const char* failure;  // the box's text, null for none
  } cases[] = {
      {"5", 5, nullptr},
      {" 12 ", 12, nullptr},
      {"-1", -1, nullptr},
      {"2147483647", 2147483647, nullptr},
      {"abc", 1, "Type mismatch"},
      {"4x", 1, "Type mismatch"},
      {"", 1, "Type mismatch"},
      {"99999999999", 1, "Overflow"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("stored \"" + c.stored + "\"");
    // Boxes are cleared per row, so each row checks only its own.
    rv::msgbox::ClearRecords();
    StoreText(c.stored);
    EXPECT_EQ(c.mask, GetTuningLong());
    const auto boxes = rv::msgbox::Records();
    if (c.failure) {
      ASSERT_EQ(1u, boxes.size());
      EXPECT_EQ(c.failure, boxes[0].text);
      EXPECT_EQ("GetTuningLong ERROR", boxes[0].caption);
      EXPECT_EQ(MB_OK, boxes[0].flags);
    } else {
      EXPECT_TRUE(boxes.empty());
    }
  }
}

// A value of another type, or text longer than the 255 characters read, is a quiet read
// failure: the mask is what a missing value gives.
TEST_F(TuningResultTest, UnreadableValueCountsAsMissing) {
  const DWORD four = 4;
  Store(REG_DWORD, &four, sizeof four);
  EXPECT_EQ(0, GetTuningLong());
  Store(REG_BINARY, "5", 1);
  EXPECT_EQ(0, GetTuningLong());
  // 256 characters are one more than a read accepts, so this text also reads as missing.
  StoreText(std::string(256, '1'));
  EXPECT_EQ(0, GetTuningLong());
  EXPECT_TRUE(rv::msgbox::Records().empty());

  // The unreadable value counts as 0, so only the step's bit is written: 0 | 4 gives "4".
  ASSERT_TRUE(IncrPassStep(kPhoneKeysStep));
  DWORD type = 0;
  EXPECT_EQ("4", Raw(&type));
  EXPECT_EQ(REG_SZ, type) << "a step rewrites the value as text";
}

TEST_F(TuningResultTest, StepsAddUpAndZeroClears) {
  ASSERT_TRUE(IncrPassStep(kPhoneKeysStep));
  DWORD type = 0;
  EXPECT_EQ("4", Raw(&type)) << "stored without a terminating zero";
  EXPECT_EQ(REG_SZ, type);
  ASSERT_TRUE(IncrPassStep(kAudioWizardStep));
  EXPECT_EQ("5", Raw());
  ASSERT_TRUE(IncrPassStep(kPhoneKeysStep));
  // ORing a bit that is already set leaves 5 unchanged.
  EXPECT_EQ("5", Raw()) << "a step passed twice counts once";
  EXPECT_EQ(5, GetTuningLong());
  ASSERT_TRUE(IncrPassStep(0));
  EXPECT_EQ("0", Raw());
  EXPECT_EQ(0, GetTuningLong());
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

// Text that is not a number reads as 1, so a step recorded over it keeps that bit.
TEST_F(TuningResultTest, StepOverGarbageRepairsTheValue) {
  StoreText("garbage");
  ASSERT_TRUE(IncrPassStep(kPhoneKeysStep));
  // The garbage reads as 1, so 1 | 4 is stored as "5", and one box reports the failed read.
  EXPECT_EQ("5", Raw());
  ASSERT_EQ(1u, rv::msgbox::Records().size());
  EXPECT_EQ("GetTuningLong ERROR", rv::msgbox::Records()[0].caption);
}

TEST_F(TuningResultTest, ReadOnlyMachineKeysStillReadButRefuseSteps) {
  rv::registry::SetMachineReadOnly(true);
  // The key neither exists nor can be created, so the step fails, and reading still gives 0.
  EXPECT_FALSE(IncrPassStep(kPhoneKeysStep)) << "the key cannot be created";
  EXPECT_EQ(0, GetTuningLong());

  rv::registry::SetMachineReadOnly(false);
  StoreText("4");
  rv::registry::SetMachineReadOnly(true);
  EXPECT_EQ(4, GetTuningLong());
  EXPECT_FALSE(IncrPassStep(kAudioWizardStep));
  EXPECT_FALSE(IncrPassStep(0));
  // The value still holds "4" with the zero StoreText wrote, so neither refused step changed it.
  EXPECT_EQ(std::string("4", 2), Raw());
  EXPECT_TRUE(rv::msgbox::Records().empty()) << "registry failures are quiet";
}

TEST_F(TuningResultTest, RegGetStringGivesTheDefaultOnlyWhenAsked) {
  std::string text = "untouched";
  EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, "Software\\Nowhere", "x", text));
  EXPECT_EQ("untouched", text);
  EXPECT_FALSE(RegGetString(HKEY_LOCAL_MACHINE, "Software\\Nowhere", "x", text, std::string("d")));
  EXPECT_EQ("d", text);
  // The nested key is created on the way, and a text of exactly 255 characters, the most a read
  // accepts, comes back whole.
  ASSERT_TRUE(RegSetString(HKEY_LOCAL_MACHINE, "Software\\Nowhere\\Deeper", "x", std::string(255, 'a')));
  EXPECT_TRUE(RegGetString(HKEY_LOCAL_MACHINE, "Software\\Nowhere\\Deeper", "x", text));
  EXPECT_EQ(std::string(255, 'a'), text);
}

}  // namespace
