/*
 * Keeps registry keys and values in an SQLite database with two tables: keys, a tree linked
 * through parent ids, and vals, each value tied to a key id, both looked up by case-folded name.
 * Open connects, then Setup checks the file header, creates the schema and fixed top keys in an
 * empty database, and LoadRoots finds the root ids. Every query runs through a statement prepared
 * once, cached in stmts_ and wrapped in Use, which resets it at scope exit. Callers group
 * operations in a Txn, which sets writing_ so that Fail can report cannot-write rather than
 * cannot-read. Each change stamps the changed key or its parent through Touch.
 */
#include "platform/registry/hive.h"

#include <sqlite3.h>

#include <chrono>

namespace rv::registry::detail {

namespace {

// Marks a database file as one of our hives ("RVRG"), so that we never take another program's
// database, or a file that merely happens to be SQLite, for a hive and write into it.
constexpr int kApplicationId = 0x52565247;
// Setup refuses a database that carries our application id but a different version.
constexpr int kSchemaVersion = 1;

// 100 ns intervals between 1601-01-01 (FILETIME origin) and 1970-01-01.
constexpr std::uint64_t kUnixEpochAsFileTime = 116444736000000000ULL;

// Nanoseconds divided by 100 give FILETIME ticks; Unix time 0 maps exactly to
// kUnixEpochAsFileTime.
std::uint64_t NowFileTime() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(since).count() / 100;
  return kUnixEpochAsFileTime + static_cast<std::uint64_t>(ticks);
}

// A cached statement in use: bindings are cleared and the statement reset when it goes out of
// scope, so that it never holds a read snapshot open between calls.
class Use {
 public:
  explicit Use(sqlite3_stmt* s) : s_(s) {}
  ~Use() {
    sqlite3_reset(s_);
    sqlite3_clear_bindings(s_);
  }
  Use(const Use&) = delete;
  Use& operator=(const Use&) = delete;
  sqlite3_stmt* get() const { return s_; }
  void Int(int i, std::int64_t v) { sqlite3_bind_int64(s_, i, v); }
  // Id 0 binds NULL, so a root's parent column is NULL, which is what LoadRoots' "parent IS NULL"
  // finds.
  void Key(int i, KeyId v) {
    if (v == 0) sqlite3_bind_null(s_, i);
    else sqlite3_bind_int64(s_, i, v);
  }
  // Always a blob, never NULL, even when empty: the columns hold exact bytes.
  void Blob(int i, const void* p, size_t n) {
    // SQLite treats a null blob pointer as NULL, which the NOT NULL columns would reject, so an
    // empty input points at a static byte instead. SQLITE_TRANSIENT makes SQLite copy the bytes,
    // so a temporary such as FoldName's result may die right after binding.
    static const char kEmpty = 0;
    sqlite3_bind_blob64(s_, i, n ? p : &kEmpty, n, SQLITE_TRANSIENT);
  }
  void Text(int i, std::string_view s) { Blob(i, s.data(), s.size()); }
  int Step() { return sqlite3_step(s_); }
  // An empty blob comes back as a null pointer, which gives an empty string.
  std::string ColText(int c) const {
    const void* p = sqlite3_column_blob(s_, c);
    int n = sqlite3_column_bytes(s_, c);
    return p ? std::string(static_cast<const char*>(p), static_cast<size_t>(n)) : std::string();
  }
  std::vector<BYTE> ColBytes(int c) const {
    const void* p = sqlite3_column_blob(s_, c);
    int n = sqlite3_column_bytes(s_, c);
    if (!p) return {};
    const BYTE* b = static_cast<const BYTE*>(p);
    return std::vector<BYTE>(b, b + n);
  }
  std::int64_t ColInt(int c) const { return sqlite3_column_int64(s_, c); }

 private:
  sqlite3_stmt* s_;
};

}  // namespace

// Only ASCII A to Z fold; other bytes, including those above 0x7F, stay as they are. For example,
// "SOFTWARE" becomes "software".
std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// *out is emptied first, so any failure leaves it null. NOMUTEX is used because the caller
// serialises every use.
LONG Hive::Open(const std::string& path, int lockTimeoutMs, std::unique_ptr<Hive>* out) {
  out->reset();
  sqlite3* db = nullptr;
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a connection even when it fails, so it is closed here.
    sqlite3_close(db);
    return rc == SQLITE_NOMEM ? ERROR_NOT_ENOUGH_MEMORY : ERROR_CANTOPEN;
  }
  std::unique_ptr<Hive> hive(new Hive(db));
  hive->SetLockTimeout(lockTimeoutMs);
  if (LONG e = hive->Setup(path == ":memory:"); e != ERROR_SUCCESS) return e;
  *out = std::move(hive);
  return ERROR_SUCCESS;
}

Hive::~Hive() {
  // Cached statements are finalized before the close, since a connection with live statements does
  // not close.
  for (auto& [sql, stmt] : stmts_) sqlite3_finalize(stmt);
  sqlite3_close(db_);
}

// A busy handler retries a locked database for up to ms before SQLITE_BUSY reaches Fail.
void Hive::SetLockTimeout(int ms) { sqlite3_busy_timeout(db_, ms); }

LONG Hive::Fail(int rc) const {
  // Masking with 0xff drops extended result codes to their primary code, so an I/O error variant
  // falls to the default branch.
  switch (rc & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
    case SQLITE_FORMAT:
      return ERROR_BADDB;
    case SQLITE_NOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case SQLITE_PERM:
    case SQLITE_AUTH:
      return ERROR_ACCESS_DENIED;
    case SQLITE_CANTOPEN:
      return ERROR_CANTOPEN;
    default:  // busy past the lock timeout, I/O error, disk full, read-only file ...
      return writing_ ? ERROR_CANTWRITE : ERROR_CANTREAD;
  }
}

LONG Hive::Exec(const char* sql, bool write) {
  // writing_ is saved and restored so that Exec inside an open Txn leaves the flag as the Txn set
  // it.
  bool was = writing_;
  writing_ = write;
  int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
  LONG e = rc == SQLITE_OK ? ERROR_SUCCESS : Fail(rc);
  writing_ = was;
  return e;
}

LONG Hive::Prepare(const char* sql, sqlite3_stmt** stmt) {
  // The lookup compares pointers, not text, so each call site's string literal owns one cache
  // entry; the search is linear.
  for (auto& [text, s] : stmts_) {
    if (text == sql) {
      *stmt = s;
      return ERROR_SUCCESS;
    }
  }
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(s);
    return Fail(rc);
  }
  stmts_.emplace_back(sql, s);
  *stmt = s;
  return ERROR_SUCCESS;
}

// Returns from the enclosing function on a prepare error; the Use it declares resets the statement
// when its block ends, which is why callers close a brace before Touch, Exec or Commit.
#define RV_PREPARE(var, sql)                                \
  sqlite3_stmt* var##_raw = nullptr;                        \
  if (LONG e_ = Prepare(sql, &var##_raw); e_ != ERROR_SUCCESS) return e_; \
  Use var(var##_raw)

LONG Hive::Setup(bool memory) {
  // Read the header before anything could write: a file that is not a database fails here
  // (ERROR_BADDB) without a byte of it changed.
  int appId = 0, objects = 0, version = 0;
  {
    // One row with three scalars: application id, user_version and the number of schema objects.
    RV_PREPARE(q, "SELECT (SELECT application_id FROM pragma_application_id),"
                  " (SELECT user_version FROM pragma_user_version),"
                  " (SELECT count(*) FROM sqlite_master)");
    int rc = q.Step();
    if (rc != SQLITE_ROW) return Fail(rc);
    appId = static_cast<int>(q.ColInt(0));
    version = static_cast<int>(q.ColInt(1));
    objects = static_cast<int>(q.ColInt(2));
  }
  // Our id with the right version is used as is; a database with id 0 and no objects, such as a
  // zero-byte file, gets a schema; any other combination is refused.
  if (appId == kApplicationId) {
    if (version != kSchemaVersion) return ERROR_BADDB;
  } else if (appId != 0 || objects != 0) {
    return ERROR_BADDB;  // someone else's database: not ours to change
  }
  if (!memory) {
    // WAL lets readers go on while one process writes; FULL makes each commit reach the disk
    // before the call returns, so a value written survives a crash of the process or machine.
    if (LONG e = Exec("PRAGMA journal_mode=WAL", true); e != ERROR_SUCCESS) return e;
    if (LONG e = Exec("PRAGMA synchronous=FULL", false); e != ERROR_SUCCESS) return e;
  }
  if (appId != kApplicationId) {
    if (LONG e = CreateSchema(); e != ERROR_SUCCESS) return e;
  }
  return LoadRoots();
}

LONG Hive::CreateSchema() {
  // A write Txn starts with BEGIN IMMEDIATE, so this process holds the write lock before checking
  // again.
  Txn txn(*this, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  {
    // Another process may have created the hive while we waited for the write lock.
    RV_PREPARE(q, "SELECT application_id FROM pragma_application_id");
    int rc = q.Step();
    if (rc != SQLITE_ROW) return Fail(rc);
    // The empty transaction is committed, which releases the lock.
    if (q.ColInt(0) == kApplicationId) return txn.Commit();
  }
  const std::string schema =
      "CREATE TABLE keys("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // never reused: a stale handle stays stale
      "  parent INTEGER,"                        // NULL for a root
      "  name BLOB NOT NULL,"
      "  fold BLOB NOT NULL,"
      "  class BLOB NOT NULL,"
      "  written INTEGER NOT NULL);"
      "CREATE UNIQUE INDEX keys_child ON keys(parent, fold);"
      "CREATE TABLE vals("
      "  id INTEGER PRIMARY KEY AUTOINCREMENT,"  // creation order, kept when a value changes
      "  key INTEGER NOT NULL,"
      "  name BLOB NOT NULL,"
      "  fold BLOB NOT NULL,"
      "  type INTEGER NOT NULL,"
      "  data BLOB NOT NULL);"
      "CREATE UNIQUE INDEX vals_name ON vals(key, fold);"
      "PRAGMA user_version=" + std::to_string(kSchemaVersion) + ";"
      "PRAGMA application_id=" + std::to_string(kApplicationId) + ";";
  // sqlite3_exec runs every statement in turn; the application id is committed together with the
  // tables, so another process sees the id only alongside the full schema.
  if (LONG e = Exec(schema.c_str(), true); e != ERROR_SUCCESS) return e;
  // The keys every installation has: the two roots and the home of the class registrations.
  KeyId machine = 0, user = 0, software = 0, classes = 0, userSoftware = 0;
  // Parent 0 binds NULL, making these two keys roots; CreateChild touches no parent for them.
  if (LONG e = CreateChild(0, "HKEY_LOCAL_MACHINE", "", &machine); e != ERROR_SUCCESS) return e;
  if (LONG e = CreateChild(0, "HKEY_CURRENT_USER", "", &user); e != ERROR_SUCCESS) return e;
  if (LONG e = CreateChild(machine, "SOFTWARE", "", &software); e != ERROR_SUCCESS) return e;
  if (LONG e = CreateChild(software, "Classes", "", &classes); e != ERROR_SUCCESS) return e;
  if (LONG e = CreateChild(user, "Software", "", &userSoftware); e != ERROR_SUCCESS) return e;
  return txn.Commit();
}

LONG Hive::LoadRoots() {
  // A read Txn is used here, since nothing is written.
  Txn txn(*this, false);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  {
    RV_PREPARE(q, "SELECT id FROM keys WHERE parent IS NULL AND fold=?1");
    // The names are already folded because the query matches the fold column.
    for (auto [name, id] : {std::pair{"hkey_local_machine", &machine_},
                            std::pair{"hkey_current_user", &user_}}) {
      q.Text(1, name);
      int rc = q.Step();
      // A hive without either root is treated as damaged.
      if (rc == SQLITE_DONE) return ERROR_BADDB;
      if (rc != SQLITE_ROW) return Fail(rc);
      *id = q.ColInt(0);
      // The statement is reset so the next root can rebind and step again; Use resets it a final
      // time.
      sqlite3_reset(q.get());
    }
  }
  KeyId found = 0;
  size_t matched = 0;
  if (LONG e = Walk(machine_, {"software", "classes"}, &found, &matched); e != ERROR_SUCCESS)
    return e;
  // Both SOFTWARE and Classes must exist below the machine root.
  if (matched != 2) return ERROR_BADDB;
  classes_ = found;
  return txn.Commit();
}

Hive::Txn::Txn(Hive& hive, bool write) : hive_(hive), write_(write) {
  hive_.writing_ = write;
  // BEGIN without IMMEDIATE defers locking until the first read; status_ records the outcome.
  status_ = hive_.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN", write);
  // open_ is set only after a successful BEGIN, so the destructor never rolls back a transaction
  // that never started.
  open_ = status_ == ERROR_SUCCESS;
}

Hive::Txn::~Txn() {
  // The ROLLBACK result is ignored; writing_ is cleared in every case.
  if (open_) sqlite3_exec(hive_.db_, "ROLLBACK", nullptr, nullptr, nullptr);
  hive_.writing_ = false;
}

LONG Hive::Txn::Commit() {
  // After a successful Commit this returns ERROR_SUCCESS again; after a failed BEGIN it returns
  // that failure.
  if (!open_) return status_;
  LONG e = hive_.Exec("COMMIT", write_);
  if (e != ERROR_SUCCESS) return e;  // the destructor rolls back
  open_ = false;
  return ERROR_SUCCESS;
}

LONG Hive::Exists(KeyId id, bool* exists) {
  RV_PREPARE(q, "SELECT 1 FROM keys WHERE id=?1");
  q.Int(1, id);
  int rc = q.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  *exists = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

LONG Hive::Parent(KeyId id, KeyId* parent) {
  RV_PREPARE(q, "SELECT parent FROM keys WHERE id=?1");
  q.Int(1, id);
  int rc = q.Step();
  // A missing row means the key id no longer exists.
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return Fail(rc);
  *parent = q.ColInt(0);  // NULL reads as 0
  return ERROR_SUCCESS;
}

// For example, starting from the machine root with {"SOFTWARE", "Foo"} where Foo is missing,
// *found is SOFTWARE's id and *matched is 1; empty parts give from and 0.
LONG Hive::Walk(KeyId from, const std::vector<std::string_view>& parts, KeyId* found,
                size_t* matched) {
  RV_PREPARE(q, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
  KeyId at = from;
  size_t n = 0;
  for (std::string_view part : parts) {
    q.Int(1, at);
    q.Text(2, FoldName(part));
    int rc = q.Step();
    // The walk stops at the first missing part; later parts are never looked up.
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) return Fail(rc);
    at = q.ColInt(0);
    ++n;
    sqlite3_reset(q.get());
  }
  *found = at;
  *matched = n;
  return ERROR_SUCCESS;
}

// An UPDATE that matches no row still ends in SQLITE_DONE, so this succeeds for an id that is
// gone.
LONG Hive::Touch(KeyId id) {
  RV_PREPARE(q, "UPDATE keys SET written=?2 WHERE id=?1");
  q.Int(1, id);
  q.Int(2, static_cast<std::int64_t>(NowFileTime()));
  int rc = q.Step();
  return rc == SQLITE_DONE ? ERROR_SUCCESS : Fail(rc);
}

// The unique index on (parent, fold) refuses a second child of the same folded name;
// SQLITE_CONSTRAINT falls to Fail's default branch.
LONG Hive::CreateChild(KeyId parent, std::string_view name, std::string_view keyClass, KeyId* id) {
  {
    RV_PREPARE(q, "INSERT INTO keys(parent, name, fold, class, written)"
                  " VALUES(?1, ?2, ?3, ?4, ?5)");
    q.Key(1, parent);
    q.Text(2, name);
    q.Text(3, FoldName(name));
    q.Text(4, keyClass);
    q.Int(5, static_cast<std::int64_t>(NowFileTime()));
    int rc = q.Step();
    if (rc != SQLITE_DONE) return Fail(rc);
    *id = sqlite3_last_insert_rowid(db_);
  }
  // The parent's written time changes when a child is added; roots have no parent to touch.
  return parent ? Touch(parent) : ERROR_SUCCESS;
}

LONG Hive::HasChildren(KeyId id, bool* has) {
  RV_PREPARE(q, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
  q.Int(1, id);
  int rc = q.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  *has = rc == SQLITE_ROW;
  return ERROR_SUCCESS;
}

// The parent is read first, while the row still exists; child keys are not removed here.
LONG Hive::DeleteKey(KeyId id) {
  KeyId parent = 0;
  if (LONG e = Parent(id, &parent); e != ERROR_SUCCESS) return e;
  {
    RV_PREPARE(q, "DELETE FROM vals WHERE key=?1");
    q.Int(1, id);
    if (int rc = q.Step(); rc != SQLITE_DONE) return Fail(rc);
  }
  {
    RV_PREPARE(q, "DELETE FROM keys WHERE id=?1");
    q.Int(1, id);
    if (int rc = q.Step(); rc != SQLITE_DONE) return Fail(rc);
  }
  return parent ? Touch(parent) : ERROR_SUCCESS;
}

LONG Hive::ChildAt(KeyId parent, DWORD index, KeyInfo* info, bool* found) {
  // ORDER BY id gives creation order, and AUTOINCREMENT never reuses ids, so index 2 is the third
  // surviving child created and new keys appear last.
  RV_PREPARE(q, "SELECT name, class, written FROM keys WHERE parent=?1"
                " ORDER BY id LIMIT 1 OFFSET ?2");
  q.Int(1, parent);
  q.Int(2, index);
  int rc = q.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  *found = rc == SQLITE_ROW;
  if (*found) *info = KeyInfo{q.ColText(0), q.ColText(1), static_cast<std::uint64_t>(q.ColInt(2))};
  return ERROR_SUCCESS;
}

LONG Hive::Info(KeyId id, KeyInfo* info) {
  RV_PREPARE(q, "SELECT name, class, written FROM keys WHERE id=?1");
  q.Int(1, id);
  int rc = q.Step();
  if (rc == SQLITE_DONE) return ERROR_KEY_DELETED;
  if (rc != SQLITE_ROW) return Fail(rc);
  *info = KeyInfo{q.ColText(0), q.ColText(1), static_cast<std::uint64_t>(q.ColInt(2))};
  return ERROR_SUCCESS;
}

LONG Hive::GetValue(KeyId key, std::string_view name, ValueRec* rec, bool* found) {
  // The value is matched on its folded name, and the stored spelling is returned.
  RV_PREPARE(q, "SELECT name, type, data FROM vals WHERE key=?1 AND fold=?2");
  q.Int(1, key);
  q.Text(2, FoldName(name));
  int rc = q.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  *found = rc == SQLITE_ROW;
  if (*found) *rec = ValueRec{q.ColText(0), static_cast<DWORD>(q.ColInt(1)), q.ColBytes(2)};
  return ERROR_SUCCESS;
}

LONG Hive::SetValue(KeyId key, std::string_view name, DWORD type, const BYTE* data, size_t size) {
  {
    // A value set again keeps its place in the enumeration and its first spelling.
    RV_PREPARE(q, "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                  " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
    q.Int(1, key);
    q.Text(2, name);
    q.Text(3, FoldName(name));
    q.Int(4, type);
    q.Blob(5, data, size);
    if (int rc = q.Step(); rc != SQLITE_DONE) return Fail(rc);
  }
  // The key's written time changes on every set, even when the data is unchanged.
  return Touch(key);
}

LONG Hive::DeleteValue(KeyId key, std::string_view name, bool* found) {
  {
    RV_PREPARE(q, "DELETE FROM vals WHERE key=?1 AND fold=?2");
    q.Int(1, key);
    q.Text(2, FoldName(name));
    if (int rc = q.Step(); rc != SQLITE_DONE) return Fail(rc);
    *found = sqlite3_changes(db_) > 0;
  }
  return *found ? Touch(key) : ERROR_SUCCESS;
}

LONG Hive::ValueAt(KeyId key, DWORD index, ValueRec* rec, bool* found) {
  // Values enumerate in creation order, one query per index, just as children do in ChildAt.
  RV_PREPARE(q, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
  q.Int(1, key);
  q.Int(2, index);
  int rc = q.Step();
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return Fail(rc);
  *found = rc == SQLITE_ROW;
  if (*found) *rec = ValueRec{q.ColText(0), static_cast<DWORD>(q.ColInt(1)), q.ColBytes(2)};
  return ERROR_SUCCESS;
}

#undef RV_PREPARE

}  // namespace rv::registry::detail
