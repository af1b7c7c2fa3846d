// What the Reg* calls do on Windows: return codes, buffer rules, names without case, the default
// value, enumeration, deletion, access rights and the read-only machine root. Every case runs
// on the in-memory hive and on a hive file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/registry.h"

namespace {

// Checks how the Reg* calls behave, with each test run twice through value parameterization: once
// on the in-memory hive and once on a hive file in a fresh temporary directory. SetUp selects the
// hive and clears the per-process read-only machine switch. TearDown clears the switch again and
// returns to the memory hive before it deletes the directory, so the file is no longer in use.
// Create and Open report failure through EXPECT and still return the handle. Get reads a value in
// two calls, and SubkeyNames walks RegEnumKeyEx until ERROR_NO_MORE_ITEMS, which gives the
// creation order that several tests compare against.
enum class Hive { kMemory, kFile };

class RegistryTest : public ::testing::TestWithParam<Hive> {
 protected:
  void SetUp() override {
    rv::registry::SetMachineReadOnly(false);
    // The memory case leaves dir_ empty, and TearDown uses that to skip the removal.
    if (GetParam() == Hive::kMemory) {
      rv::registry::UseMemoryHive();
      return;
    }
    char tmpl[] = "/tmp/rv_registry_XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    rv::registry::UseHiveFile(dir_ + "/registry.db");
  }
  void TearDown() override {
    // Some tests turn the switch on; clearing it here as well keeps it from leaking into the next
    // test when an ASSERT stops a test early.
    rv::registry::SetMachineReadOnly(false);
    rv::registry::UseMemoryHive();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  static HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    // The path goes into the failure message. On failure k stays nullptr, and later calls on it
    // give ERROR_INVALID_HANDLE, so the test fails loudly but keeps running.
    EXPECT_EQ(ERROR_SUCCESS,
              RegCreateKeyEx(root, path, 0, nullptr, 0, sam, nullptr, &k, nullptr))
        << path;
    return k;
  }
  static HKEY Open(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(root, path, 0, sam, &k)) << path;
    return k;
  }
  static LONG SetSz(HKEY k, const char* name, const std::string& text) {
    return RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
  }
  static LONG SetDword(HKEY k, const char* name, DWORD v) {
    return RegSetValueEx(k, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  }
  // Reads a value whole (asking for its size first), or returns the error code.
  static LONG Get(HKEY k, const char* name, std::string* data, DWORD* type = nullptr) {
    // The first call passes NULL data and only learns the size. The second reads exactly that many
    // bytes, so REG_SZ text written by SetSz comes back with its zero; "two", for example, is 4
    // bytes.
    DWORD cb = 0;
    if (LONG e = RegQueryValueEx(k, name, nullptr, type, nullptr, &cb); e != ERROR_SUCCESS)
      return e;
    data->assign(cb, '\0');
    return RegQueryValueEx(k, name, nullptr, type, reinterpret_cast<LPBYTE>(data->data()), &cb);
  }
  static std::vector<std::string> SubkeyNames(HKEY k) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
      // 256 characters hold the longest key name (255) plus its zero. cch is reset each round
      // because a successful call overwrites it with the name length without the zero.
      DWORD cch = sizeof name;
      LONG e = RegEnumKeyEx(k, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
      if (e == ERROR_NO_MORE_ITEMS) break;
      EXPECT_EQ(ERROR_SUCCESS, e);
      if (e != ERROR_SUCCESS) break;
      // The name is built from cch, not from the terminating zero, so it is taken exactly as long
      // as the call reported.
      names.emplace_back(name, cch);
    }
    return names;
  }

  std::string dir_;
};

INSTANTIATE_TEST_SUITE_P(Hives, RegistryTest, ::testing::Values(Hive::kMemory, Hive::kFile),
                         [](const auto& info) {
                           // Gives readable test names ending in /Memory and /File.
                           return info.param == Hive::kMemory ? "Memory" : "File";
                         });

TEST_P(RegistryTest, QueryValueFollowsTheBufferRules) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Test");
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "Text", "hello"));  // 6 bytes with its zero
  ASSERT_EQ(ERROR_SUCCESS, SetDword(k, "Number", 0x01020304));

  struct Case {
    const char* name;
    bool withBuffer;  // false: size query with a NULL data pointer
    DWORD cbIn;
    LONG result;
    DWORD cbOut;
    DWORD type;
  } cases[] = {
      {"Text", false, 0, ERROR_SUCCESS, 6, REG_SZ},
      {"Text", true, 6, ERROR_SUCCESS, 6, REG_SZ},
      {"Text", true, 64, ERROR_SUCCESS, 6, REG_SZ},
      {"Text", true, 5, ERROR_MORE_DATA, 6, REG_SZ},
      {"Text", true, 0, ERROR_MORE_DATA, 6, REG_SZ},
      {"TEXT", true, 64, ERROR_SUCCESS, 6, REG_SZ},
      {"Number", true, 4, ERROR_SUCCESS, 4, REG_DWORD},
      {"Number", true, 3, ERROR_MORE_DATA, 4, REG_DWORD},
      {"Missing", true, 64, ERROR_FILE_NOT_FOUND, 64, 0xDEAD},
  };
  // The cases cover a size query, an exact fit, a larger buffer, one byte short, a zero-size
  // buffer, another spelling of the name, the DWORD and a missing value. A buffer that is too
  // small still reports the needed size (6) and the type. A missing value leaves cb and type as
  // the caller set them (64 and 0xDEAD).
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " cb=" + std::to_string(c.cbIn));
    BYTE buf[64];
    // Prefilling the buffer makes the compare after a success check bytes the call actually wrote.
    std::memset(buf, 0xCC, sizeof buf);
    DWORD cb = c.cbIn, type = 0xDEAD;
    EXPECT_EQ(c.result, RegQueryValueEx(k, c.name, nullptr, &type, c.withBuffer ? buf : nullptr,
                                        &cb));
    EXPECT_EQ(c.cbOut, cb);
    EXPECT_EQ(c.type, type);
    if (c.result == ERROR_SUCCESS && c.withBuffer && c.type == REG_SZ) {
      EXPECT_EQ(0, std::memcmp(buf, "hello", 6));
    }
  }
  BYTE buf[8];
  // A data buffer without a size pointer is refused before the value is looked up.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegQueryValueEx(k, "Text", nullptr, nullptr, buf, nullptr));
  DWORD cb = 4;
  EXPECT_EQ(ERROR_SUCCESS, RegQueryValueEx(k, "Number", nullptr, nullptr, buf, &cb));
  DWORD v;
  // memcpy reads the four bytes without relying on the alignment of the byte buffer; they come
  // back in the order they were written.
  std::memcpy(&v, buf, 4);
  EXPECT_EQ(0x01020304u, v);
  RegCloseKey(k);
}

// The settings store reads text into a 260-byte buffer: 259 characters fit with their zero,
// 260 do not; both are stored whole and read back whole with a large enough buffer.
TEST_P(RegistryTest, StringsOf259And260CharactersRoundTrip) {
  // The machine root is writable here because SetUp cleared the read-only switch.
  HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Test");
  for (size_t len : {259u, 260u}) {
    SCOPED_TRACE(len);
    std::string text(len, 'x');
    text.front() = 'A';
    text.back() = 'Z';
    ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "Long", text));
    char buf[260];
    DWORD cb = sizeof buf, type = 0;
    // 259 characters need 260 bytes, an exact fit. 260 characters need 261, so the call gives
    // ERROR_MORE_DATA, and cb still reports 261.
    LONG e = RegQueryValueEx(k, "Long", nullptr, &type, reinterpret_cast<LPBYTE>(buf), &cb);
    EXPECT_EQ(len + 1, cb);
    if (len == 259) {
      EXPECT_EQ(ERROR_SUCCESS, e);
      EXPECT_EQ(text, std::string(buf));
    } else {
      EXPECT_EQ(ERROR_MORE_DATA, e);
    }
    std::string whole;
    ASSERT_EQ(ERROR_SUCCESS, Get(k, "Long", &whole, &type));
    EXPECT_EQ(REG_SZ, type);
    // Get returns the terminating zero as well, so the expected data is the text plus its zero.
    EXPECT_EQ(text + '\0', whole);
  }
  RegCloseKey(k);
}

TEST_P(RegistryTest, DataIsKeptByteForByte) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Bytes");
  // Zero bytes inside and at the end of the binary data check that no part of the storage stops at
  // a zero.
  const BYTE binary[] = {0, 1, 0, 0xFF, 0};
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  } cases[] = {
      {"NoZero", REG_SZ, "abc"},  // written without its terminator: read back without
      {"Empty", REG_SZ, ""},
      {"Binary", REG_BINARY, std::string(reinterpret_cast<const char*>(binary), sizeof binary)},
      {"Multi", REG_MULTI_SZ, std::string("a\0bc\0\0", 6)},
      {"Odd", 0x1234, "?"},
  };
  // Each case is written with exactly data.size() bytes and no terminator is added. "Odd" uses a
  // type outside the defined constants and must come back unchanged, and "Empty" stores zero
  // bytes.
  for (const Case& c : cases) {
    ASSERT_EQ(ERROR_SUCCESS,
              RegSetValueEx(k, c.name, 0, c.type, reinterpret_cast<const BYTE*>(c.data.data()),
                            static_cast<DWORD>(c.data.size())));
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string got;
    DWORD type = 0;
    // For the empty value the size query gives 0, so Get assigns an empty string and reads again
    // with a zero size.
    ASSERT_EQ(ERROR_SUCCESS, Get(k, c.name, &got, &type));
    EXPECT_EQ(c.type, type);
    EXPECT_EQ(c.data, got);
  }
  // The type may change when a value is written again.
  ASSERT_EQ(ERROR_SUCCESS, SetDword(k, "NoZero", 7));
  std::string got;
  DWORD type = 0;
  ASSERT_EQ(ERROR_SUCCESS, Get(k, "NoZero", &got, &type));
  EXPECT_EQ(REG_DWORD, type);
  // A NULL data pointer with a non-zero size is refused with ERROR_INVALID_PARAMETER.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegSetValueEx(k, "Bad", 0, REG_BINARY, nullptr, 4));
  RegCloseKey(k);
}

TEST_P(RegistryTest, DefaultValueIsNamedNullOrEmpty) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Default");
  std::string got;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Get(k, nullptr, &got));  // a new key has no default value
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Get(k, "", &got));

  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, nullptr, "first"));
  ASSERT_EQ(ERROR_SUCCESS, Get(k, "", &got));
  // SetSz stored "first" with its zero, which makes 6 bytes.
  EXPECT_EQ(std::string("first", 6), got);
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "", "second"));
  ASSERT_EQ(ERROR_SUCCESS, Get(k, nullptr, &got));
  EXPECT_EQ(std::string("second", 7), got);

  // The name starts as "junk", so the checks below prove the call wrote an empty name with a count
  // of 0 for the default value.
  char name[16] = "junk";
  DWORD cch = sizeof name;
  ASSERT_EQ(ERROR_SUCCESS,
            RegEnumValue(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(0u, cch);
  EXPECT_STREQ("", name);
  // The test expects ERROR_NO_MORE_ITEMS although cch is still 0 from the previous call, so the
  // end of the list is reported before any buffer check.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS,
            RegEnumValue(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));

  EXPECT_EQ(ERROR_SUCCESS, RegDeleteValue(k, ""));
  // "" and NULL name the same value, so after the first delete the second finds nothing.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteValue(k, nullptr));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Get(k, nullptr, &got));
  RegCloseKey(k);
}

TEST_P(RegistryTest, NamesCompareWithoutCaseAndKeepTheirCase) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\MixedCase\\Inner");
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "ValueName", "one"));
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "VALUENAME", "two"));  // the same value
  RegCloseKey(k);

  HKEY again = nullptr;
  DWORD disposition = 0;
  // The key is reached with every part spelled in another case, and RegCreateKeyEx must report
  // that it opened the existing key.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase\\INNER", 0,
                                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &again,
                                          &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  std::string got;
  ASSERT_EQ(ERROR_SUCCESS, Get(again, "valuename", &got));
  // The read returns the second write's data, although the stored name keeps the first spelling.
  EXPECT_EQ(std::string("two", 4), got);
  char name[32];
  DWORD cch = sizeof name;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValue(again, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_STREQ("ValueName", name);  // the first spelling stays
  EXPECT_EQ(ERROR_NO_MORE_ITEMS,
            RegEnumValue(again, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
  RegCloseKey(again);

  HKEY parent = Open(HKEY_CURRENT_USER, "software\\MIXEDCASE");
  // The subkey keeps its created spelling "Inner", whatever spelling was used to reach it.
  EXPECT_EQ(std::vector<std::string>{"Inner"}, SubkeyNames(parent));
  RegCloseKey(parent);
}

TEST_P(RegistryTest, CreateMakesTheWholePathAndReportsDisposition) {
  HKEY k = nullptr;
  DWORD disposition = 0;
  char cls[] = "Test";
  // Three missing levels are made in one call; only C, the named key, gets the class "Test".
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C", 0, cls,
                                          REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &k,
                                          &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  RegCloseKey(k);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\B\\C", 0, nullptr,
                                          0, KEY_ALL_ACCESS, nullptr, &k, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  RegCloseKey(k);
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\A\\B\\D", 0, nullptr,
                                          0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  RegCloseKey(k);

  // The class belongs to the key that was named, not to the keys made on the way.
  HKEY b = Open(HKEY_LOCAL_MACHINE, "Software\\A\\B");
  char name[16], keyClass[16];
  DWORD cch = sizeof name, cchClass = sizeof keyClass;
  FILETIME written{};
  // cchClass returns 4, the class length without its zero. A non-zero high part of the FILETIME
  // shows that a real last-write time was stored.
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyEx(b, 0, name, &cch, nullptr, keyClass, &cchClass, &written));
  EXPECT_STREQ("C", name);
  EXPECT_STREQ("Test", keyClass);
  EXPECT_EQ(4u, cchClass);
  EXPECT_NE(0u, written.dwHighDateTime);
  HKEY a = Open(HKEY_LOCAL_MACHINE, "Software\\A");
  cch = sizeof name;
  cchClass = sizeof keyClass;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumKeyEx(a, 0, name, &cch, nullptr, keyClass, &cchClass, nullptr));
  // A was made on the way to C, so its only subkey, B, has an empty class.
  EXPECT_STREQ("", keyClass);

  // An empty or NULL subkey is a new handle to the same key.
  HKEY same = nullptr;
  // An empty subkey name opens B itself. The value written through this handle is read back below
  // through a handle made with a NULL subkey.
  ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyEx(b, "", 0, KEY_ALL_ACCESS, &same));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(same, "Via", 1));
  RegCloseKey(same);
  ASSERT_EQ(ERROR_SUCCESS,
            RegCreateKeyEx(b, nullptr, 0, nullptr, 0, KEY_READ, nullptr, &same, &disposition));
  // A NULL subkey through RegCreateKeyEx counts as opening an existing key, even with only
  // KEY_READ.
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  std::string got;
  EXPECT_EQ(ERROR_SUCCESS, Get(same, "Via", &got));
  RegCloseKey(same);
  RegCloseKey(a);
  RegCloseKey(b);
}

TEST_P(RegistryTest, KeyPathRules) {
  // 255 characters is the longest accepted key name; 256 gives ERROR_INVALID_PARAMETER.
  std::string longest(255, 'n'), tooLong(256, 'n');
  std::string longestPath = "Software\\" + longest, tooLongPath = "Software\\" + tooLong;
  struct Case {
    HKEY root;
    std::string path;
    LONG create;
    LONG open;  // after the create
  } cases[] = {
      {HKEY_CURRENT_USER, "Software\\Plain", ERROR_SUCCESS, ERROR_SUCCESS},
      {HKEY_CURRENT_USER, "Software\\Trailing\\", ERROR_SUCCESS, ERROR_SUCCESS},
      {HKEY_CURRENT_USER, "\\Software\\Lead", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
      {HKEY_CURRENT_USER, "Software\\\\Gap", ERROR_BAD_PATHNAME, ERROR_BAD_PATHNAME},
      {HKEY_CURRENT_USER, longestPath, ERROR_SUCCESS, ERROR_SUCCESS},
      {HKEY_CURRENT_USER, tooLongPath, ERROR_INVALID_PARAMETER, ERROR_INVALID_PARAMETER},
      {HKEY_CURRENT_USER, "TopLevelUnderUser", ERROR_SUCCESS, ERROR_SUCCESS},
      // Only the system's own keys live directly below the machine root.
      {HKEY_LOCAL_MACHINE, "NewTopKey\\Sub", ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND},
      {HKEY_USERS, "Anything", ERROR_INVALID_HANDLE, ERROR_INVALID_HANDLE},
  };
  // Each path is created first and then opened with KEY_READ. A refused create leaves nothing
  // behind, so the new top key under the machine root then opens as ERROR_FILE_NOT_FOUND. A
  // trailing backslash is accepted for both calls.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    HKEY k = nullptr;
    LONG e = RegCreateKeyEx(c.root, c.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr);
    EXPECT_EQ(c.create, e);
    if (e == ERROR_SUCCESS) RegCloseKey(k);
    e = RegOpenKeyEx(c.root, c.path.c_str(), 0, KEY_READ, &k);
    EXPECT_EQ(c.open, e);
    if (e == ERROR_SUCCESS) RegCloseKey(k);
  }
  // k is only an output below. A NULL result pointer gives ERROR_INVALID_PARAMETER for both open
  // and create.
  HKEY k;
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Nowhere", 0,
                                               KEY_READ, &k));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ,
                                                  nullptr));
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\X", 0, nullptr,
                                                     0, KEY_ALL_ACCESS, nullptr, nullptr,
                                                     nullptr));
}

TEST_P(RegistryTest, EnumerationIsStableAndFollowsTheBufferRules) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Enum");
  // The creation order differs from alphabetical order and mixes case, so the expected order can
  // only come from creation order.
  for (const char* sub : {"Beta", "alpha", "Gamma"}) RegCloseKey(Create(k, sub));
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "Zed", "z"));
  ASSERT_EQ(ERROR_SUCCESS, SetDword(k, "Ann", 1));
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "Zed", "again"));  // rewriting keeps the place

  EXPECT_EQ((std::vector<std::string>{"Beta", "alpha", "Gamma"}), SubkeyNames(k));

  // Name buffers count characters with the zero; too small leaves the count alone.
  char name[8];
  DWORD cch = 5;  // "alpha" needs 6
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumKeyEx(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(5u, cch);
  cch = 6;
  EXPECT_EQ(ERROR_SUCCESS, RegEnumKeyEx(k, 1, name, &cch, nullptr, nullptr, nullptr, nullptr));
  // On success cch becomes the length without the zero, 5 for "alpha", while a buffer of 6 was
  // needed.
  EXPECT_EQ(5u, cch);
  EXPECT_STREQ("alpha", name);
  // Index 3 is one past the three subkeys.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS,
            RegEnumKeyEx(k, 3, name, &cch, nullptr, nullptr, nullptr, nullptr));

  DWORD type = 0, cb = 0;
  cch = sizeof name;
  // With NULL data, cb receives only the size. "again" plus its zero is 6 bytes, which shows the
  // rewrite replaced "z" while Zed stayed at index 0.
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValue(k, 0, name, &cch, nullptr, &type, nullptr, &cb));
  EXPECT_STREQ("Zed", name);
  EXPECT_EQ(3u, cch);
  EXPECT_EQ(REG_SZ, type);
  EXPECT_EQ(6u, cb);
  BYTE data[8];
  cb = 2;
  cch = sizeof name;
  // A 2-byte data buffer is too small: the result is ERROR_MORE_DATA, and cb is raised to the 6
  // bytes needed.
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(k, 0, name, &cch, nullptr, &type, data, &cb));
  EXPECT_EQ(6u, cb);
  cch = 3;  // "Zed" needs 4
  cb = sizeof data;
  // A name buffer that is too small also gives ERROR_MORE_DATA, even though the data would fit.
  EXPECT_EQ(ERROR_MORE_DATA, RegEnumValue(k, 0, name, &cch, nullptr, &type, data, &cb));
  cch = sizeof name;
  cb = sizeof data;
  ASSERT_EQ(ERROR_SUCCESS, RegEnumValue(k, 1, name, &cch, nullptr, &type, data, &cb));
  EXPECT_STREQ("Ann", name);
  EXPECT_EQ(REG_DWORD, type);
  EXPECT_EQ(4u, cb);
  // Index 2 is one past the two values.
  EXPECT_EQ(ERROR_NO_MORE_ITEMS, RegEnumValue(k, 2, name, &cch, nullptr, &type, data, &cb));
  RegCloseKey(k);
}

TEST_P(RegistryTest, DeleteKeyRules) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Del\\Child"));
  // Del still has Child, so the delete is refused.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del\\Nobody"));
  // A NULL subkey is refused here, unlike "", which deletes the handle's own key further down.
  EXPECT_EQ(ERROR_INVALID_PARAMETER, RegDeleteKey(HKEY_CURRENT_USER, nullptr));

  HKEY child = Open(HKEY_CURRENT_USER, "Software\\Del\\Child");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(child, "V", 1));
  // Deleting through a differently spelled path succeeds while the child handle is still open.
  ASSERT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CURRENT_USER, "Software\\DEL\\child"));
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del\\Child"));

  // The handle outlives its key: every use reports the deletion, closing still works, and a
  // new key of the same name is a different key.
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Del\\Child"));
  std::string got;
  HKEY sub = nullptr;
  char name[16];
  DWORD cch = sizeof name;
  EXPECT_EQ(ERROR_KEY_DELETED, Get(child, "V", &got));
  EXPECT_EQ(ERROR_KEY_DELETED, SetDword(child, "V", 2));
  EXPECT_EQ(ERROR_KEY_DELETED, RegDeleteValue(child, "V"));
  // Even "" on the stale handle reports the deletion and does not reach the new key of the same
  // name.
  EXPECT_EQ(ERROR_KEY_DELETED, RegOpenKeyEx(child, "", 0, KEY_READ, &sub));
  EXPECT_EQ(ERROR_KEY_DELETED, RegCreateKeyEx(child, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS,
                                              nullptr, &sub, nullptr));
  EXPECT_EQ(ERROR_KEY_DELETED,
            RegEnumKeyEx(child, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
  EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(child));
  HKEY fresh = Open(HKEY_CURRENT_USER, "Software\\Del\\Child");
  EXPECT_EQ(ERROR_FILE_NOT_FOUND, Get(fresh, "V", &got));  // values went with the old key

  // A handle may delete its own key ("") when it was opened with the right to.
  HKEY readOnly = Open(HKEY_CURRENT_USER, "Software\\Del\\Child", KEY_READ);
  // KEY_READ lacks the right to delete the key, while fresh was opened with KEY_ALL_ACCESS.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(readOnly, ""));
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(fresh, ""));
  RegCloseKey(readOnly);
  RegCloseKey(fresh);
  // Del has no subkeys left now, so it can be deleted.
  EXPECT_EQ(ERROR_SUCCESS, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Del"));

  // The roots and the system's keys stay.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CURRENT_USER, ""));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_CLASSES_ROOT, ""));
  // Software\Classes backs HKEY_CLASSES_ROOT, so it may not be deleted.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_LOCAL_MACHINE, "Software\\Classes"));
}

TEST_P(RegistryTest, HandlesKeepTheRightsTheyWereOpenedWith) {
  RegCloseKey(Create(HKEY_CURRENT_USER, "Software\\Rights\\Sub"));
  HKEY full = Open(HKEY_CURRENT_USER, "Software\\Rights");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(full, "V", 1));
  RegCloseKey(full);

  struct Case {
    REGSAM sam;
    LONG query, set, del, enumKeys, enumValues, createNew;
  } cases[] = {
      {KEY_READ, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS,
       ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_WRITE, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {KEY_QUERY_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED,
       ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_ACCESS_DENIED},
      {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS,
       ERROR_SUCCESS, ERROR_SUCCESS},
  };
  // n gives each row a new subkey name, so createNew always tests a real creation and never the
  // opening of a key an earlier row made.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sam);
    HKEY k = Open(HKEY_CURRENT_USER, "Software\\Rights", c.sam);
    std::string got;
    char name[16];
    DWORD cch = sizeof name;
    EXPECT_EQ(c.query, Get(k, "V", &got));
    EXPECT_EQ(c.set, SetDword(k, "W", 2));
    // Deleting a value follows the set right. Under KEY_READ it gives ERROR_ACCESS_DENIED and not
    // ERROR_FILE_NOT_FOUND, so the right is checked before the name is looked up.
    EXPECT_EQ(c.del, RegDeleteValue(k, "W"));
    EXPECT_EQ(c.enumKeys, RegEnumKeyEx(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    cch = sizeof name;
    EXPECT_EQ(c.enumValues,
              RegEnumValue(k, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    HKEY sub = nullptr;
    std::string fresh = "New" + std::to_string(n++);
    LONG e = RegCreateKeyEx(k, fresh.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub,
                            nullptr);
    EXPECT_EQ(c.createNew, e);
    if (e == ERROR_SUCCESS) RegCloseKey(sub);
    // Opening an existing subkey needs no right on the parent handle.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyEx(k, "Sub", 0, KEY_READ, &sub));
    RegCloseKey(sub);
    RegCloseKey(k);
  }
}

TEST_P(RegistryTest, InvalidAndClosedHandles) {
  HKEY k = Create(HKEY_CURRENT_USER, "Software\\Handles");
  ASSERT_EQ(ERROR_SUCCESS, RegCloseKey(k));
  // A made-up handle value, which the test expects the registry not to know.
  HKEY garbage = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234567));
  // A closed handle, an unknown one and a null one must each give ERROR_INVALID_HANDLE from every
  // call, a second close included.
  for (HKEY bad : {k, garbage, static_cast<HKEY>(nullptr)}) {
    HKEY out = nullptr;
    std::string got;
    char name[16];
    DWORD cch = sizeof name;
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegOpenKeyEx(bad, "", 0, KEY_READ, &out));
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegCreateKeyEx(bad, "X", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, Get(bad, "V", &got));
    EXPECT_EQ(ERROR_INVALID_HANDLE, SetDword(bad, "V", 1));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteValue(bad, "V"));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegDeleteKey(bad, "X"));
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegEnumKeyEx(bad, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE,
              RegEnumValue(bad, 0, name, &cch, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(ERROR_INVALID_HANDLE, RegCloseKey(bad));
  }
  // Roots are always open; closing one changes nothing.
  for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT, HKEY_USERS})
    EXPECT_EQ(ERROR_SUCCESS, RegCloseKey(root));
  // The key is still reachable after the roots were "closed".
  HKEY again = Open(HKEY_CURRENT_USER, "Software\\Handles");
  RegCloseKey(again);
}

TEST_P(RegistryTest, ClassesRootIsAViewOfMachineClasses) {
  // A key created through HKEY_CLASSES_ROOT lands under HKEY_LOCAL_MACHINE\Software\Classes, and
  // there it is read back with a different spelling.
  HKEY viaView = Create(HKEY_CLASSES_ROOT, "Tonesift.Control\\CLSID");
  ASSERT_EQ(ERROR_SUCCESS, SetSz(viaView, nullptr, "{C8492253}"));
  RegCloseKey(viaView);
  HKEY direct = Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\Tonesift.Control\\CLSID", KEY_READ);
  std::string got;
  ASSERT_EQ(ERROR_SUCCESS, Get(direct, nullptr, &got));
  EXPECT_EQ(std::string("{C8492253}", 11), got);
  RegCloseKey(direct);
  HKEY machineClasses = Create(HKEY_LOCAL_MACHINE, "Software\\Classes\\.wav");
  RegCloseKey(machineClasses);
  HKEY view = Open(HKEY_CLASSES_ROOT, "", KEY_READ);
  // The view lists the machine's Classes subkeys in creation order, including one created directly
  // under HKEY_LOCAL_MACHINE.
  EXPECT_EQ((std::vector<std::string>{"Tonesift.Control", ".wav"}), SubkeyNames(view));
  RegCloseKey(view);
}

TEST_P(RegistryTest, ReadOnlyMachineRefusesEveryWrite) {
  // This handle gets full access before the switch is turned on.
  HKEY before = Create(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Microphone");
  ASSERT_EQ(ERROR_SUCCESS, SetDword(before, "MicVolume", 40));
  rv::registry::SetMachineReadOnly(true);

  HKEY k = nullptr;
  DWORD disposition = 0;
  const char* existing = "Software\\Corvane\\Microphone";
  // With the switch on, asking for any write right on a machine key is refused when the key is
  // opened, even though the key exists.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyEx(HKEY_LOCAL_MACHINE, existing, 0, KEY_ALL_ACCESS, &k));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegOpenKeyEx(HKEY_LOCAL_MACHINE, existing, 0, KEY_SET_VALUE, &k));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyEx(HKEY_LOCAL_MACHINE, existing, 0, nullptr, 0,
                                                KEY_ALL_ACCESS, nullptr, &k, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED,
            RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Halvic@Ringvale", 0, nullptr,
                           0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
  // Even with only KEY_READ, creating a new key under HKEY_CLASSES_ROOT is refused, because the
  // creation itself is a write to the machine hive.
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegCreateKeyEx(HKEY_CLASSES_ROOT, "New.Prog", 0, nullptr, 0,
                                                KEY_READ, nullptr, &k, nullptr));
  EXPECT_EQ(ERROR_ACCESS_DENIED, SetDword(before, "MicVolume", 50));  // opened before the switch
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteValue(before, "MicVolume"));
  EXPECT_EQ(ERROR_ACCESS_DENIED, RegDeleteKey(HKEY_LOCAL_MACHINE, existing));

  // Reading goes on as before.
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_LOCAL_MACHINE, existing, 0, nullptr, 0, KEY_READ,
                                          nullptr, &k, &disposition));
  EXPECT_EQ(REG_OPENED_EXISTING_KEY, disposition);
  std::string got;
  EXPECT_EQ(ERROR_SUCCESS, Get(k, "MicVolume", &got));
  RegCloseKey(k);
  // The user's own settings stay writable.
  HKEY user = Create(HKEY_CURRENT_USER, "Software\\Corvane");
  EXPECT_EQ(ERROR_SUCCESS, SetDword(user, "X", 1));
  RegCloseKey(user);

  rv::registry::SetMachineReadOnly(false);
  // The switch is checked on each call, so the handle opened before it writes again once the
  // switch is off.
  EXPECT_EQ(ERROR_SUCCESS, SetDword(before, "MicVolume", 50));
  RegCloseKey(before);
}

TEST_P(RegistryTest, ThreadsWriteAtOnce) {
  constexpr int kThreads = 4, kValues = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // Each thread opens its own handle on the same key and writes names that no other thread uses,
    // 200 values in all.
    threads.emplace_back([t] {
      HKEY k = nullptr;
      // An ASSERT failing inside the lambda only returns from the lambda and ends that thread's
      // writes; the count below then falls short.
      ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CURRENT_USER, "Software\\Threads", 0, nullptr,
                                              0, KEY_ALL_ACCESS, nullptr, &k, nullptr));
      for (int i = 0; i < kValues; ++i) {
        std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        ASSERT_EQ(ERROR_SUCCESS, SetDword(k, name.c_str(), static_cast<DWORD>(i)));
      }
      RegCloseKey(k);
    });
  }
  for (auto& th : threads) th.join();
  HKEY k = Open(HKEY_CURRENT_USER, "Software\\Threads", KEY_READ);
  DWORD count = 0;
  char name[32];
  DWORD cch = sizeof name;
  // cch is reset after each success because the call overwrites it with the name length; the loop
  // ends at the first failure, normally ERROR_NO_MORE_ITEMS.
  while (RegEnumValue(k, count, name, &cch, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS) {
    ++count;
    cch = sizeof name;
  }
  EXPECT_EQ(static_cast<DWORD>(kThreads * kValues), count);
  RegCloseKey(k);
}

}  // namespace
