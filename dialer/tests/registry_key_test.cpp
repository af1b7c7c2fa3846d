// The settings store: keys created on first use, values read with the caller's default, and the
// two failures a user is told about.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/settings/registry_key.h"
#include "platform/registry/registry.h"
#include "platform/window/msgbox.h"

namespace {

// Each test starts on an in-memory hive with writable machine keys and no recorded boxes or queued
// answers. TearDown restores writability and the real close function, because s_pfnCloseKey is a
// static that one test replaces and that would otherwise carry over into later tests.
class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::registry::UseMemoryHive();
    rv::registry::SetMachineReadOnly(false);
    rv::msgbox::ClearRecords();
    rv::msgbox::ClearAnswers();
  }
  void TearDown() override {
    rv::registry::SetMachineReadOnly(false);
    CRegistryKey::s_pfnCloseKey = &RegCloseKey;
  }

  // The key is opened read-only, so checking for it never creates it.
  static bool KeyPresent(const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
  }
  // Values are written straight through the registry API and not through CAppSettings, so a test
  // can plant types and sizes that the settings class would not write itself.
  static void Store(const char* path, const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, KEY_ALL_ACCESS,
                                            nullptr, &key, nullptr));
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueEx(key, name, 0, type, static_cast<const BYTE*>(data), size));
    RegCloseKey(key);
  }
  // Every box's caption and flags are checked here, so the tests only need to compare the texts.
  static std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const auto& r : rv::msgbox::Records()) {
      EXPECT_EQ(r.caption, "Halvic@Ringvale");
      EXPECT_EQ(r.flags, MB_OK);
      texts.push_back(r.text);
    }
    return texts;
  }
};

TEST_F(SettingsTest, ReadingCreatesMissingKeyAndGivesDefault) {
  // Reading from a missing key creates Software\Corvane\Microphone and returns the caller's
  // default of 37.
  EXPECT_EQ(37u, CAppSettings("Microphone").GetDWORD("MicVolume", 37));
  EXPECT_TRUE(KeyPresent("Software\\Corvane\\Microphone"));

  // The phone key is created in the same way, and the path comes back empty when no value is
  // stored.
  EXPECT_EQ("", CSkypeRegistry().GetSkypePath());
  EXPECT_TRUE(KeyPresent("Software\\Skype\\Phone"));
  EXPECT_TRUE(BoxTexts().empty());

  // Created with the class string "Test".
  HKEY corvane = nullptr;
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane", 0, KEY_READ, &corvane));
  char name[64], keyClass[16];
  DWORD cch = sizeof name, cchClass = sizeof keyClass;
  ASSERT_EQ(ERROR_SUCCESS,
            RegEnumKeyEx(corvane, 0, name, &cch, nullptr, keyClass, &cchClass, nullptr));
  EXPECT_STREQ("Microphone", name);
  EXPECT_STREQ("Test", keyClass);
  RegCloseKey(corvane);
}

TEST_F(SettingsTest, WritesStoreTheWindowsTypes) {
  CAppSettings app("Halvic@Ringvale");
  EXPECT_EQ("Software\\Corvane\\Halvic@Ringvale", app.GetKeyPath());
  EXPECT_EQ(HKEY_LOCAL_MACHINE, app.GetRoot());
  ASSERT_TRUE(app.SetDWORD("Plus", 0x01020304));
  ASSERT_TRUE(app.SetString("Name", "abc"));

  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Halvic@Ringvale",
                                        0, KEY_READ, &key));
  BYTE data[16];
  DWORD type = 0, size = sizeof data;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, "Plus", nullptr, &type, data, &size));
  EXPECT_EQ(REG_DWORD, type);
  // A DWORD is stored as 4 bytes, and "abc" takes 4 bytes because its terminating zero is stored
  // too.
  EXPECT_EQ(4u, size);
  size = sizeof data;
  ASSERT_EQ(ERROR_SUCCESS, RegQueryValueEx(key, "Name", nullptr, &type, data, &size));
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(4u, size);  // with the terminating zero
  RegCloseKey(key);

  EXPECT_EQ(0x01020304u, app.GetDWORD("Plus", 9));
  EXPECT_EQ("abc", app.GetString("Name", "x"));
}

// What a stored value reads as, whatever wrote it.
TEST_F(SettingsTest, StoredValuesAndDefaults) {
  const char* path = "Software\\Corvane\\Tonesift";
  const DWORD zero = 0;
  const std::string s259(259, 'a'), s260(260, 'b');
  Store(path, "Zero", REG_DWORD, &zero, 4);
  Store(path, "Sz", REG_SZ, "abc", 4);               // 4 bytes: read as a number too
  Store(path, "Long", REG_SZ, "hello", 6);           // too big for a number
  Store(path, "Short", REG_BINARY, "\x05\x01", 2);   // smaller than a number
  Store(path, "S259", REG_SZ, s259.c_str(), 260);
  Store(path, "S260", REG_SZ, s260.c_str(), 261);
  Store(path, "Raw260", REG_BINARY, s260.data(), 260);  // no terminator, fills the buffer
  Store(path, "Raw5", REG_SZ, "hello", 5);              // no terminator

  CAppSettings tonesift("Tonesift");
  // How a number is read depends only on the stored size. For "Sz", the 4 bytes 61 62 63 00 read
  // little-endian give 0x00636261. "Long" has 6 bytes, too many for a DWORD, so the default 777
  // comes back. "Short" has 2 bytes, 05 01, which read as 0x0105 with the upper bytes zero.
  struct NumberCase {
    const char* name;
    DWORD expected;
  } const numbers[] = {
      {"Zero", 0}, {"Sz", 0x00636261}, {"Long", 777}, {"Short", 0x0105}, {"Missing", 777},
  };
  for (const auto& c : numbers) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, tonesift.GetDWORD(c.name, 777));
  }
  // A string is read through a 260-byte buffer. S259 plus its zero fills the buffer exactly and
  // comes back whole, but S260 needs 261 bytes and gives the default. Raw260 fills the buffer with
  // no zero and also gives the default. Raw5 has no zero either, yet it still reads as "hello".
  struct TextCase {
    const char* name;
    std::string expected;
  } const texts[] = {
      {"S259", s259}, {"S260", "dflt"}, {"Raw260", "dflt"}, {"Raw5", "hello"},
      {"Missing", "dflt"}, {"Sz", "abc"},
  };
  for (const auto& c : texts) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.expected, tonesift.GetString(c.name, "dflt"));
  }
  // Written through the store: 259 characters come back whole, 260 give the default.
  ASSERT_TRUE(tonesift.SetString("W259", s259));
  ASSERT_TRUE(tonesift.SetString("W260", s260));
  EXPECT_EQ(s259, tonesift.GetString("W259", "dflt"));
  EXPECT_EQ("dflt", tonesift.GetString("W260", "dflt"));
  EXPECT_TRUE(BoxTexts().empty());
}

TEST_F(SettingsTest, ReadOnlyMachineKeysShowErrorCreateAppKey) {
  // The key is written before the lock-down, so the loop covers both an existing key and a missing
  // one.
  CAppSettings("Halvic@Ringvale").SetDWORD("Plus", 1);  // exists before the lock-down
  rv::registry::SetMachineReadOnly(true);

  // Full access is refused even to the existing key, so every operation fails the same way.
  for (const char* section : {"Halvic@Ringvale", "Missing"}) {
    SCOPED_TRACE(section);
    rv::msgbox::ClearRecords();
    CAppSettings app(section);
    // Each of the four operations shows its own "Error Create App Key" box; reads return the
    // default and writes return false.
    EXPECT_EQ(5u, app.GetDWORD("Plus", 5));
    EXPECT_EQ("d", app.GetString("Plus", "d"));
    EXPECT_FALSE(app.SetDWORD("Plus", 2));
    EXPECT_FALSE(app.SetString("Plus", "x"));
    EXPECT_EQ(std::vector<std::string>(4, "Error Create App Key"), BoxTexts());
  }
  // A failed open of a missing key does not create it.
  EXPECT_FALSE(KeyPresent("Software\\Corvane\\Missing"));
}

// The handle really is closed, so nothing leaks, but the reported failure is what the settings
// class reacts to.
LONG CloseThenFail(HKEY key) {
  RegCloseKey(key);
  return ERROR_INVALID_HANDLE;
}

TEST_F(SettingsTest, FailedCloseAfterReadGivesDefaultAndErrorCloseKey) {
  CAppSettings app("Microphone");
  ASSERT_TRUE(app.SetDWORD("MicVolume", 64));
  ASSERT_TRUE(app.SetString("Text", "value"));

  CRegistryKey::s_pfnCloseKey = &CloseThenFail;
  // When the close after a read fails, the value just read is dropped and the default comes back,
  // with one "Error Close Key" box per read. The write that follows shows no box, so only two
  // boxes are expected.
  EXPECT_EQ(10u, app.GetDWORD("MicVolume", 10));
  EXPECT_EQ("dflt", app.GetString("Text", "dflt"));
  // A write is judged by the write alone.
  EXPECT_TRUE(app.SetDWORD("MicVolume", 65));
  EXPECT_EQ((std::vector<std::string>{"Error Close Key", "Error Close Key"}), BoxTexts());

  CRegistryKey::s_pfnCloseKey = &RegCloseKey;
  // With the real close restored, reading back 65 shows that the write stored its value even
  // though its close failed.
  EXPECT_EQ(65u, app.GetDWORD("MicVolume", 10));
}

}  // namespace
