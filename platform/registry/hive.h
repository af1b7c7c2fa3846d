// The hive: where keys and values live, on disk (SQLite) or in memory.
//
// This layer knows keys only by their numeric ids and names; handles, access rights, roots and
// the Windows rules on top of them are registry.cpp's business. Nothing here locks: the caller
// serialises every use of one Hive (registry.cpp holds one mutex around it).
//
// Every operation returns a Windows error code; SQLite's own codes never leave this file pair
// (a damaged file is ERROR_BADDB, a hive another process holds locked past the lock timeout is
// ERROR_CANTREAD or ERROR_CANTWRITE, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/win_types.h"

struct sqlite3;
struct sqlite3_stmt;

namespace rv::registry::detail {

using KeyId = std::int64_t;

struct KeyInfo {
  std::string name;       // spelling as created
  std::string keyClass;   // class string given at creation
  std::uint64_t written;  // last write, 100 ns units since 1601 (FILETIME)
};

struct ValueRec {
  std::string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Names compare without case (the system's ANSI names: ASCII letters fold).
std::string FoldName(std::string_view name);

class Hive {
 public:
  // Opens the hive at `path`, creating an empty one when the file is missing or has no bytes.
  // A file that is not a hive (garbage, another program's database) is refused with
  // ERROR_BADDB and left exactly as it was. `path` ":memory:" gives a private in-memory hive.
  static LONG Open(const std::string& path, int lockTimeoutMs, std::unique_ptr<Hive>* out);
  ~Hive();
  Hive(const Hive&) = delete;
  Hive& operator=(const Hive&) = delete;

  void SetLockTimeout(int ms);

  KeyId MachineRoot() const { return machine_; }
  KeyId UserRoot() const { return user_; }
  KeyId ClassesKey() const { return classes_; }

  // A transaction around a group of operations. Writes take the hive's write lock up front,
  // so that two processes never both read, then both write. Rolled back unless committed.
  class Txn {
   public:
    Txn(Hive& hive, bool write);
    ~Txn();
    Txn(const Txn&) = delete;
    Txn& operator=(const Txn&) = delete;
    LONG status() const { return status_; }
    LONG Commit();

   private:
    Hive& hive_;
    bool write_;
    bool open_ = false;
    LONG status_ = ERROR_SUCCESS;
  };

  // All of these expect a Txn to be open (a write Txn for the changing ones).
  LONG Exists(KeyId id, bool* exists);
  LONG Parent(KeyId id, KeyId* parent);  // 0 for a root
  // Follows `parts` from `from` as far as the keys exist; *found is the deepest key reached
  // and *matched how many parts were found.
  LONG Walk(KeyId from, const std::vector<std::string_view>& parts, KeyId* found,
            size_t* matched);
  LONG CreateChild(KeyId parent, std::string_view name, std::string_view keyClass, KeyId* id);
  LONG HasChildren(KeyId id, bool* has);
  LONG DeleteKey(KeyId id);
  LONG ChildAt(KeyId parent, DWORD index, KeyInfo* info, bool* found);
  LONG Info(KeyId id, KeyInfo* info);

  LONG GetValue(KeyId key, std::string_view name, ValueRec* rec, bool* found);
  LONG SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, size_t size);
  LONG DeleteValue(KeyId key, std::string_view name, bool* found);
  LONG ValueAt(KeyId key, DWORD index, ValueRec* rec, bool* found);

 private:
  explicit Hive(sqlite3* db) : db_(db) {}
  LONG Setup(bool memory);
  LONG CreateSchema();
  LONG LoadRoots();
  LONG Exec(const char* sql, bool write);
  LONG Touch(KeyId id);
  // The statement for `sql`, prepared once and kept for the hive's lifetime.
  LONG Prepare(const char* sql, sqlite3_stmt** stmt);
  LONG Fail(int rc) const;

  sqlite3* db_;
  std::vector<std::pair<const char*, sqlite3_stmt*>> stmts_;
  KeyId machine_ = 0, user_ = 0, classes_ = 0;
  bool writing_ = false;  // inside a write transaction: failures are "cannot write"
};

}  // namespace rv::registry::detail
