// The hive on disk: values survive a reopen, a file that is not a hive is refused without being
// touched, and a hive locked by another writer gives an error code instead of hanging.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/registry/registry.h"

namespace fs = std::filesystem;

namespace {

// Exercises the registry against real hive files, each test in its own fresh temporary directory.
// SetUp makes the directory and clears the read-only machine switch. Each test then points the
// registry at a file there with UseHiveFile. The chosen hive and the lock timeout are per-process
// state shared by all tests, so TearDown restores the 5000 ms default and moves to the memory hive
// before it deletes the directory, letting go of the file first. The helpers store REG_SZ text
// with its terminating zero and create keys with full access.
class HiveFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/rv_hive_XXXXXX";
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array and not a
    // string literal; a null return stops the test before any hive is opened.
    ASSERT_NE(nullptr, mkdtemp(tmpl));
    dir_ = tmpl;
    path_ = dir_ + "/registry.db";
    // The switch is per process and an earlier test may have left it on; creating keys under
    // HKEY_LOCAL_MACHINE would then give ERROR_ACCESS_DENIED.
    rv::registry::SetMachineReadOnly(false);
  }
  void TearDown() override {
    // One test lowers the timeout to 100 ms; without this reset, later tests would give up on a
    // held lock almost at once.
    rv::registry::SetLockTimeout(5000);
    rv::registry::UseMemoryHive();  // lets go of the file before it is removed
    fs::remove_all(dir_);
  }
  static std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static LONG SetSz(HKEY k, const char* name, const std::string& text) {
    // The size counts the zero, so "default" is stored as 8 bytes, and the reads below expect cb
    // to be the length plus one.
    return RegSetValueEx(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
  }
  static LONG CreateKey(HKEY root, const char* path, HKEY* k) {
    return RegCreateKeyEx(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, k, nullptr);
  }

  std::string dir_, path_;
};

TEST_F(HiveFileTest, ValuesSurviveReopening) {
  rv::registry::UseHiveFile(path_);
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, CreateKey(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Test", &k));
  std::string s259(259, 'a'), s260(260, 'b');
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "S259", s259));
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "S260", s260));
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, nullptr, "default"));
  RegCloseKey(k);

  rv::registry::UseHiveFile(path_);  // a fresh connection, as another process would have
  // The path is spelled in a different case than at creation, so the lookup is checked against
  // names read back from the file.
  ASSERT_EQ(ERROR_SUCCESS,
            RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\corvane\\TEST", 0, KEY_READ, &k));
  // The empty name reaches the default value written with a NULL name. The 259 and 260 character
  // strings need 260 and 261 bytes with their zero, and both fit the 300-byte buffer.
  for (auto [name, text] : {std::pair{"S259", s259}, std::pair{"S260", s260},
                            std::pair{"", std::string("default")}}) {
    char buf[300];
    DWORD cb = sizeof buf;
    ASSERT_EQ(ERROR_SUCCESS,
              RegQueryValueEx(k, name, nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &cb));
    // cb comes back as the stored byte count, for example 260 for the 259-character string.
    EXPECT_EQ(text.size() + 1, cb);
    EXPECT_EQ(text, std::string(buf));
  }
  RegCloseKey(k);
}

TEST_F(HiveFileTest, ForeignOrDamagedFileIsRefusedAndLeftUntouched) {
  std::string garbage;
  // Fills 8192 bytes with deterministic filler that is later written as path_; the test expects
  // the registry to refuse it as a hive.
  for (int i = 0; i < 8192; ++i) garbage.push_back(static_cast<char>((i * 7919) & 0xFF));
  std::string foreign = dir_ + "/foreign.db";
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(foreign.c_str(), &db));
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "CREATE TABLE notes(t TEXT)", nullptr, nullptr, nullptr));
    sqlite3_close(db);
  }
  std::string damaged = dir_ + "/damaged.db";
  {
    rv::registry::UseHiveFile(damaged);
    HKEY k = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, CreateKey(HKEY_CURRENT_USER, "Software\\Precious", &k));
    ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "Keep", "me"));
    RegCloseKey(k);
    // The registry's own connection is dropped first, so the direct connection below is the only
    // one on the file.
    rv::registry::UseMemoryHive();
    // Fold the write-ahead log into the file, then overwrite the pages after the header.
    sqlite3* db = nullptr;
    ASSERT_EQ(SQLITE_OK, sqlite3_open(damaged.c_str(), &db));
    // After a TRUNCATE checkpoint and the switch away from WAL, all data lives in the main file
    // and no -wal file is left, so the overwrite below really damages the stored key.
    ASSERT_EQ(SQLITE_OK, sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE); "
                                          "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr));
    sqlite3_close(db);
    std::string bytes = ReadFile(damaged);
    // More than one 4096-byte page guarantees there are pages past the header to damage.
    ASSERT_GT(bytes.size(), 4096u);
    // The first 100 bytes, SQLite's database header, are kept so the file still opens as a
    // database and only its contents are broken.
    for (size_t i = 100; i < bytes.size(); ++i) bytes[i] = static_cast<char>(0xA5 ^ i);
    std::ofstream(damaged, std::ios::binary | std::ios::trunc) << bytes;
  }
  {
    std::ofstream out(path_, std::ios::binary);
    out << garbage;
  }

  // The three files are filler bytes, a foreign database and a damaged hive; each one must be
  // refused by every kind of call and left exactly as it was.
  for (const std::string& file : {path_, foreign, damaged}) {
    SCOPED_TRACE(file);
    std::string before = ReadFile(file);
    // Counting directory entries catches any journal, -wal or -shm file that opening might create
    // beside the hive.
    auto filesBefore = std::distance(fs::directory_iterator(dir_), fs::directory_iterator());
    rv::registry::UseHiveFile(file);
    HKEY k = nullptr;
    EXPECT_EQ(ERROR_BADDB, RegOpenKeyEx(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &k));
    EXPECT_EQ(ERROR_BADDB, CreateKey(HKEY_CURRENT_USER, "Software\\New", &k));
    EXPECT_EQ(ERROR_BADDB, SetSz(HKEY_CURRENT_USER, "V", "x"));
    EXPECT_EQ(ERROR_BADDB, RegDeleteKey(HKEY_CURRENT_USER, "Software\\Precious"));
    // The hive is dropped before the file is reread, so no open connection can still write to it.
    rv::registry::UseMemoryHive();
    EXPECT_EQ(before, ReadFile(file));
    EXPECT_EQ(filesBefore,
              std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
  }
}

TEST_F(HiveFileTest, LockedHiveGivesAnErrorAndRecovers) {
  rv::registry::UseHiveFile(path_);
  HKEY k = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, CreateKey(HKEY_CURRENT_USER, "Software\\Locked", &k));
  ASSERT_EQ(ERROR_SUCCESS, SetSz(k, "Before", "1"));
  // With 100 ms the blocked calls below fail quickly instead of waiting the default 5000 ms.
  rv::registry::SetLockTimeout(100);

  sqlite3* other = nullptr;  // another process's writer, holding the write lock
  ASSERT_EQ(SQLITE_OK, sqlite3_open(path_.c_str(), &other));
  // BEGIN IMMEDIATE takes the write lock at once and holds it until ROLLBACK, without changing any
  // data.
  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));

  EXPECT_EQ(ERROR_CANTWRITE, SetSz(k, "During", "2"));
  HKEY sub = nullptr;
  EXPECT_EQ(ERROR_CANTWRITE, CreateKey(k, "Sub", &sub));
  char buf[8];
  DWORD cb = sizeof buf;
  EXPECT_EQ(ERROR_SUCCESS,  // readers are not held up by a writer
            RegQueryValueEx(k, "Before", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &cb));

  ASSERT_EQ(SQLITE_OK, sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr));
  sqlite3_close(other);
  // Once the lock is released, writes succeed again; the earlier timeouts leave no lasting state
  // on the handle.
  EXPECT_EQ(ERROR_SUCCESS, SetSz(k, "After", "3"));
  cb = sizeof buf;
  // ERROR_FILE_NOT_FOUND shows that the timed-out write stored nothing.
  EXPECT_EQ(ERROR_FILE_NOT_FOUND,
            RegQueryValueEx(k, "During", nullptr, nullptr, reinterpret_cast<LPBYTE>(buf), &cb));
  RegCloseKey(k);
}

}  // namespace
