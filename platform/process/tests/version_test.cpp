// GetVersionEx: Windows XP SP2 unless the installation's registry says otherwise.
#include <cstring>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/registry/registry.h"

namespace {

class GetVersionExTest : public ::testing::Test {
 protected:
  // Each test starts on a fresh in-memory hive with no open handles, so values written by one test
  // never reach the next.
  void SetUp() override { rv::registry::UseMemoryHive(); }

  void SetDword(const char* name, DWORD value) {
    HKEY key = Key();
    RegSetValueEx(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
    RegCloseKey(key);
  }
  void SetText(const char* name, const char* text) {
    HKEY key = Key();
    // The size includes the terminating zero, so the stored bytes end in one.
    RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), static_cast<DWORD>(std::strlen(text) + 1));
    RegCloseKey(key);
  }

 private:
  // ASSERT_* cannot be used in a function that returns a value, hence EXPECT_EQ; if it fails, the
  // null key makes the following RegSetValueEx fail with ERROR_INVALID_HANDLE.
  HKEY Key() {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, rv::process::kVersionKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                             &key, nullptr),
              ERROR_SUCCESS);
    return key;
  }
};

TEST_F(GetVersionExTest, DefaultIsWindowsXpServicePack2) {
  OSVERSIONINFOA v;
  // Every byte is set to 0xCC so the checks below can see which bytes GetVersionExA actually
  // wrote.
  std::memset(&v, 0xCC, sizeof v);
  // 148 is the byte size of OSVERSIONINFOA: five DWORDs (20 bytes) plus the 128-character
  // szCSDVersion.
  v.dwOSVersionInfoSize = 148;
  ASSERT_TRUE(GetVersionExA(&v));
  EXPECT_EQ(v.dwPlatformId, VER_PLATFORM_WIN32_NT);
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 1u);
  EXPECT_EQ(v.dwBuildNumber, 2600u);
  EXPECT_STREQ(v.szCSDVersion, "Service Pack 2");
  EXPECT_EQ(v.szCSDVersion[127], '\0');  // the rest of the field is cleared

  OSVERSIONINFOEXA ex{};
  ex.dwOSVersionInfoSize = sizeof ex;
  ASSERT_TRUE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&ex)));
  EXPECT_EQ(ex.wServicePackMajor, 2);
  EXPECT_EQ(ex.wServicePackMinor, 0);
  EXPECT_EQ(ex.wProductType, VER_NT_WORKSTATION);
}

TEST_F(GetVersionExTest, RefusesOtherStructureSizes) {
  // 147 and 149 are one byte either side of the accepted OSVERSIONINFOA size; each refused size
  // must leave the structure untouched.
  for (DWORD size : {0u, 147u, 149u, 276u}) {
    OSVERSIONINFOEXA v{};
    v.dwOSVersionInfoSize = size;
    SetLastError(0);
    EXPECT_FALSE(GetVersionExA(reinterpret_cast<LPOSVERSIONINFOA>(&v))) << size;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(v.dwMajorVersion, 0u);
  }
}

TEST_F(GetVersionExTest, ReportsTheConfiguredVersion) {
  SetDword("VersionMinor", 0);
  SetDword("BuildNumber", 2195);
  SetText("CSDVersion", "Service Pack 4");
  // ReadDword accepts only REG_DWORD, so the default major version 5 stays.
  SetText("VersionMajor", "6");  // wrong type: ignored
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  // The same structure is reused below; its dwOSVersionInfoSize stays valid because GetVersionEx
  // never rewrites it.
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwPlatformId, 2u);
  EXPECT_EQ(v.dwMajorVersion, 5u);
  EXPECT_EQ(v.dwMinorVersion, 0u);
  EXPECT_EQ(v.dwBuildNumber, 2195u);
  EXPECT_STREQ(v.szCSDVersion, "Service Pack 4");

  // Windows 98 SE: the build number's high word holds 4.10.
  SetDword("PlatformId", VER_PLATFORM_WIN32_WINDOWS);
  SetDword("VersionMajor", 4);
  SetDword("VersionMinor", 10);
  SetDword("BuildNumber", 2222);
  SetText("CSDVersion", " A");
  ASSERT_TRUE(GetVersionEx(&v));
  EXPECT_EQ(v.dwPlatformId, 1u);
  // MAKEWORD(10, 4) puts 0x040A in the high word, and LOWORD(2222) puts 0x08AE in the low word.
  EXPECT_EQ(v.dwBuildNumber, 0x040A08AEu);
  EXPECT_STREQ(v.szCSDVersion, " A");
}

TEST_F(GetVersionExTest, ReadOnlyMachineKeyStillReads) {
  SetDword("VersionMajor", 6);
  rv::registry::SetMachineReadOnly(true);
  OSVERSIONINFOA v{};
  v.dwOSVersionInfoSize = sizeof v;
  EXPECT_TRUE(GetVersionEx(&v));
  // The flag is cleared before the check so a failed expectation cannot leave the machine root
  // read-only for later tests; UseMemoryHive does not reset it.
  rv::registry::SetMachineReadOnly(false);
  EXPECT_EQ(v.dwMajorVersion, 6u);
}

}  // namespace
