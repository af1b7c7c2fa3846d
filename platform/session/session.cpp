// Joining the session, the shared tables, and telling live processes from dead ones.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "platform/core/core.h"
#include "platform/session/session_internal.h"

namespace rv::session {
namespace detail {
namespace {

// Reached through a function so that UseFolder works from static initialisers of tests.
struct JoinState {
  // Guards every field below, and it is held for the whole of the first join, so concurrent first
  // callers wait for one result.
  std::mutex lock;
  // Set before the join is attempted, so a failed join is never retried and later callers get the
  // cached null.
  bool tried = false;
  Joined* session = nullptr;
  // Kept apart from chosenFolder so that an explicitly chosen empty path, which means no session,
  // differs from no choice at all.
  bool folderChosen = false;
  std::string chosenFolder;
};
JoinState& J() {
  // Allocated once and never deleted, so the state is still usable from destructors of other
  // statics at process exit.
  static JoinState* j = new JoinState;
  return *j;
}

void Note(const std::string& why) { std::fprintf(stderr, "[session] %s; this process runs on its own\n", why.c_str()); }

std::string DefaultFolder() {
  // An empty RINGVALE_SESSION falls through to the defaults below. Only the exact text "none"
  // disables the session.
  if (const char* env = std::getenv("RINGVALE_SESSION")) {
    if (std::strcmp(env, "none") == 0) return {};
    if (*env) return env;
  }
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) return std::string(run) + "/ringvale";
  return "/tmp/ringvale-" + std::to_string(getuid());
}

// Creates the folder (owner only) or checks an existing one: a real directory, ours, with no
// access for others. A folder of someone else, or a symbolic link put in its place, is refused.
bool MakePrivateFolder(const std::string& path, std::string* why) {
  std::string partial;
  // Walks the path one component at a time. For "/a/b/c" it creates "/a", then "/a/b" with 0755,
  // then "/a/b/c" with 0700. EEXIST is accepted at every step, and starting at 1 skips the empty
  // prefix before the leading slash.
  for (std::size_t i = 1; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '/') {
      partial = path.substr(0, i);
      if (mkdir(partial.c_str(), i == path.size() ? 0700 : 0755) != 0 && errno != EEXIST) {
        *why = "cannot create " + partial + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  struct stat st{};
  // lstat does not follow a link, so a symbolic link at the final component fails the directory
  // test instead of being checked through its target.
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    *why = path + " is not a directory";
    return false;
  }
  if (st.st_uid != getuid()) {
    *why = path + " belongs to another user";
    return false;
  }
  // chmod is only attempted when group or other bits are set. An already private folder is left
  // untouched.
  if ((st.st_mode & 077) && chmod(path.c_str(), 0700) != 0) {
    *why = "cannot make " + path + " private";
    return false;
  }
  return true;
}

// Any error text from SQLite is dropped. Callers only learn success or failure.
bool Exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

// Every statement is idempotent, so each process runs the whole script on open. The INSERT OR
// IGNORE rows seed the z counter and the foreground at 0 only the first time. AUTOINCREMENT keeps
// ids in names, blocks and boxes from being reused after rows are deleted. COLLATE NOCASE makes
// names differing only in case collide.
const char* kSchema = R"(
CREATE TABLE IF NOT EXISTS names(id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE COLLATE NOCASE);
CREATE TABLE IF NOT EXISTS blocks(block INTEGER PRIMARY KEY AUTOINCREMENT, pid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS windows(hwnd INTEGER PRIMARY KEY, pid INTEGER, tid INTEGER, class TEXT, title TEXT,
  style INTEGER, exstyle INTEGER, msgonly INTEGER, l INTEGER, t INTEGER, r INTEGER, b INTEGER, id INTEGER, z INTEGER);
CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value INTEGER);
INSERT OR IGNORE INTO meta VALUES('z', 0);
INSERT OR IGNORE INTO meta VALUES('foreground', 0);
CREATE TABLE IF NOT EXISTS tray(hwnd INTEGER, uid INTEGER, pid INTEGER, msg INTEGER, icon INTEGER, tip TEXT,
  PRIMARY KEY(hwnd, uid));
CREATE TABLE IF NOT EXISTS boxes(id INTEGER PRIMARY KEY AUTOINCREMENT, pid INTEGER, tid INTEGER, owner INTEGER,
  text TEXT, caption TEXT, flags INTEGER);
)";

sqlite3* OpenDb(const std::string& path) {
  // At most two tries. A file that fails the first time is renamed aside and the second try builds
  // a fresh database. A second failure returns null, and the join is abandoned.
  for (int attempt = 0; attempt < 2; ++attempt) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) == SQLITE_OK) {
      // Writers from other processes hold the database lock briefly. Waiting up to ten seconds
      // turns contention into delay rather than SQLITE_BUSY errors.
      sqlite3_busy_timeout(db, 10000);
      // WAL lets readers in other processes proceed while one process writes.
      if (Exec(db, "PRAGMA journal_mode=WAL;") && Exec(db, "PRAGMA synchronous=NORMAL;") && Exec(db, kSchema)) {
        // The mode is set only after the schema exists, so the file has been created by then.
        chmod(path.c_str(), 0600);
        return db;
      }
    }
    // A damaged file (a crash in the middle of a write it could not recover from, or garbage):
    // set it aside and start afresh; registered ids are given out anew.
    std::fprintf(stderr, "[session] %s: %s; starting a new one\n", path.c_str(), db ? sqlite3_errmsg(db) : "cannot open");
    sqlite3_close(db);
    std::string aside = path + ".broken-" + std::to_string(getpid());
    std::rename(path.c_str(), aside.c_str());
    // Stale WAL and shared-memory files belong to the renamed database and must not be applied to
    // the new one.
    std::remove((path + "-wal").c_str());
    std::remove((path + "-shm").c_str());
  }
  return nullptr;
}

// Takes procs/<pid>.lock. A file left by a dead process with our pid is taken over; one that
// another process is just removing is retried.
int LockSelf(int dirFd, DWORD pid) {
  const std::string name = "procs/" + std::to_string(pid) + ".lock";
  // Up to 100 tries about 5 ms apart, roughly half a second in all.
  for (int attempt = 0; attempt < 100; ++attempt) {
    // O_NOFOLLOW refuses a symbolic link placed at the lock's name.
    int fd = openat(dirFd, name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
      struct stat a{}, b{};
      // The lock counts only if the file locked is still the one at the name. If another process's
      // PurgeProcess unlinked it between open and flock, the inodes differ or fstatat fails, and
      // the next try creates a fresh file.
      if (fstat(fd, &a) == 0 && fstatat(dirFd, name.c_str(), &b, AT_SYMLINK_NOFOLLOW) == 0 && a.st_ino == b.st_ino)
        return fd;
    }
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return -1;
}

int Listen(Joined& s) {
  const std::string name = "procs/" + std::to_string(s.pid) + ".sock";
  // Removes a socket file left by an earlier process with this pid; otherwise bind fails because
  // the path exists.
  unlinkat(s.dirFd, name.c_str(), 0);
  // Non-blocking, so the accept loop on the I/O thread stops at EAGAIN instead of waiting.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return -1;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // May return a /proc/self/fd path when the direct path is too long for sun_path.
  std::string path = SocketPath(s, name);
  if (path.size() >= sizeof addr.sun_path) {
    close(fd);
    return -1;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  // The socket file is created while umask is 077, so only the owner can connect to it.
  mode_t old = umask(077);
  int rc = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  umask(old);
  if (rc != 0 || listen(fd, 64) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

bool AliveIn(const Joined& s, DWORD pid) {
  // Pid 0 is never a live member.
  if (!pid) return false;
  // The own pid is answered without touching its lock file.
  if (pid == s.pid) return true;
  const std::string name = "procs/" + std::to_string(pid) + ".lock";
  int fd = openat(s.dirFd, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  // The shared lock is refused with EWOULDBLOCK only while some process holds the exclusive lock
  // taken in LockSelf. If the shared lock is granted, no one holds it; closing the descriptor
  // drops it again. A missing file means dead.
  bool alive = flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  close(fd);
  return alive;
}

namespace {

Joined* Join() {
  // A folder set through UseFolder wins over the environment.
  std::string folder = J().folderChosen ? J().chosenFolder : DefaultFolder();
  if (folder.empty()) return nullptr;
  std::string why;
  if (!MakePrivateFolder(folder, &why)) {
    Note(why);
    return nullptr;
  }
  auto s = std::make_unique<Joined>();
  s->folder = folder;
  s->pid = static_cast<DWORD>(getpid());
  s->dirFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW);
  if (s->dirFd < 0) {
    Note("cannot open " + folder);
    return nullptr;
  }
  // Failures are ignored here; the usual one is EEXIST on a later join. Any other problem surfaces
  // when the lock file is created.
  mkdirat(s->dirFd, "procs", 0700);
  mkdirat(s->dirFd, "mutex", 0700);
  // The order is lock file, then database, then socket. Each later step runs only when the earlier
  // one succeeded, and the cleanup below closes exactly what was opened.
  s->lockFd = LockSelf(s->dirFd, s->pid);
  s->db = s->lockFd >= 0 ? OpenDb(folder + "/session.db") : nullptr;
  s->listenFd = s->db ? Listen(*s) : -1;
  if (s->listenFd < 0) {
    Note("cannot join the session in " + folder);
    if (s->db) sqlite3_close(s->db);
    if (s->lockFd >= 0) close(s->lockFd);
    close(s->dirFd);
    return nullptr;
  }
  // Released only after every step succeeded. On the early returns above, the unique_ptr frees the
  // half-built session.
  Joined* joined = s.release();  // lives as long as the process
  // What crashed processes left behind (and what a previous process with our pid left).
  PurgeProcess(*joined, joined->pid);
  for (DWORD pid : ListedProcesses(*joined))
    if (pid != joined->pid && !AliveIn(*joined, pid)) PurgeProcess(*joined, pid);
  // Started last, when the listening socket and database are ready for the I/O thread.
  StartIo(*joined);
  return joined;
}

}  // namespace

Joined* Session() {
  JoinState& j = J();
  std::lock_guard<std::mutex> lock(j.lock);
  if (!j.tried) {
    j.tried = true;
    // Called whether or not the join then succeeds.
    InstallMutexProvider();
    j.session = Join();
  }
  return j.session;
}

std::string SocketPath(const Joined& s, const std::string& name) {
  std::string direct = s.folder + "/" + name;
  // 100 stays below the 108-byte sun_path limit. Longer paths go through the already open folder
  // descriptor instead, so their length no longer depends on the folder's path.
  if (direct.size() < 100) return direct;
  return "/proc/self/fd/" + std::to_string(s.dirFd) + "/" + name;
}

std::vector<DWORD> ListedProcesses(const Joined& s) {
  std::vector<DWORD> out;
  int fd = openat(s.dirFd, "procs", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return out;
  // On success the DIR takes over fd, and closedir closes it.
  DIR* d = fdopendir(fd);
  if (!d) {
    close(fd);
    return out;
  }
  while (dirent* e = readdir(d)) {
    unsigned long pid = 0;
    char tail[16] = {};
    // "1234.lock" gives pid 1234 with tail ".lock" and is listed. "1234.sock" fails the tail test,
    // and "." or ".." fail the number, so both are skipped. A pid of 0 is dropped.
    if (std::sscanf(e->d_name, "%lu%15s", &pid, tail) == 2 && std::strcmp(tail, ".lock") == 0 && pid)
      out.push_back(static_cast<DWORD>(pid));
  }
  closedir(d);
  return out;
}

void PurgeProcess(Joined& s, DWORD pid) {
  {
    std::lock_guard<std::mutex> lock(s.dbLock);
    // Only windows, tray icons and boxes are removed. Handle blocks and registered names of the
    // dead process stay in their tables. Each DELETE runs as its own statement, outside any
    // explicit transaction.
    for (const char* sql : {"DELETE FROM windows WHERE pid=?", "DELETE FROM tray WHERE pid=?", "DELETE FROM boxes WHERE pid=?"}) {
      sqlite3_stmt* st = nullptr;
      if (sqlite3_prepare_v2(s.db, sql, -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, pid);
        sqlite3_step(st);
      }
      sqlite3_finalize(st);
    }
  }
  // For the own pid only the rows are purged. The files are the live lock and socket of this
  // process.
  if (pid == s.pid) return;
  // The files go only while we hold the dead process's lock, so a new process that reuses
  // the pid is never robbed of its own files.
  const std::string lockName = "procs/" + std::to_string(pid) + ".lock";
  int fd = openat(s.dirFd, lockName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  // The non-blocking exclusive lock succeeds only when no live process holds it. The socket goes
  // before the lock file, so a lock file still present always means its socket may still be there.
  if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
    unlinkat(s.dirFd, ("procs/" + std::to_string(pid) + ".sock").c_str(), 0);
    unlinkat(s.dirFd, lockName.c_str(), 0);
  }
  close(fd);
}

// A small statement helper: prepare, bind, step, finalize, with the db lock held by the caller.
class Stmt {
 public:
  // When preparing fails, st_ stays null. Every later Bind does nothing, and Step and Run return
  // false.
  Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &st_, nullptr); }
  ~Stmt() { sqlite3_finalize(st_); }
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;
  Stmt& Bind(int i, std::int64_t v) {
    if (st_) sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Stmt& Bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the string may be destroyed before stepping.
    if (st_) sqlite3_bind_text(st_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True only while a result row is available. Use Run for statements that return no rows.
  bool Step() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
  bool Run() {
    if (!st_) return false;
    int rc = sqlite3_step(st_);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
  }
  std::int64_t Int(int c) { return sqlite3_column_int64(st_, c); }
  std::string Text(int c) {
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, c));
    // The byte count keeps embedded NUL bytes. A NULL column becomes an empty string.
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, c))) : std::string();
  }

 private:
  sqlite3_stmt* st_ = nullptr;
};

// Runs `body` inside one write transaction.
template <class F>
auto Write(Joined& s, F body) {
  // dbLock is held from BEGIN to COMMIT, so no other thread of this process uses the connection in
  // between.
  std::lock_guard<std::mutex> lock(s.dbLock);
  // IMMEDIATE takes the database write lock at the start. A body that reads and then writes, like
  // the update-then-select pairs below, cannot interleave with writers in other processes.
  Exec(s.db, "BEGIN IMMEDIATE");
  auto r = body(s.db);
  Exec(s.db, "COMMIT");
  return r;
}

}  // namespace detail

using detail::Joined;
using detail::Session;
using detail::Stmt;

bool Connected() { return Session() != nullptr; }

std::string Folder() {
  Joined* s = Session();
  return s ? s->folder : std::string();
}

void UseFolder(const std::string& path) {
  detail::JoinState& j = detail::J();
  std::lock_guard<std::mutex> lock(j.lock);
  j.folderChosen = true;
  j.chosenFolder = path;
}

bool ProcessAlive(DWORD pid) {
  Joined* s = Session();
  return s && detail::AliveIn(*s, pid);
}

std::uint64_t AllocateBlock() {
  Joined* s = Session();
  if (!s) return 0;
  // The block number is the rowid from AUTOINCREMENT. It starts at 1 and is never reused, so 0
  // always means failure.
  return detail::Write(*s, [&](sqlite3* db) -> std::uint64_t {
    Stmt st(db, "INSERT INTO blocks(pid) VALUES(?)");
    if (!st.Bind(1, s->pid).Run()) return 0;
    return static_cast<std::uint64_t>(sqlite3_last_insert_rowid(db));
  });
}

DWORD BlockOwner(std::uint64_t block) {
  Joined* s = Session();
  if (!s) return 0;
  std::lock_guard<std::mutex> lock(s->dbLock);
  Stmt st(s->db, "SELECT pid FROM blocks WHERE block=?");
  // An unknown block yields 0, the same as not connected.
  return st.Bind(1, static_cast<std::int64_t>(block)).Step() ? static_cast<DWORD>(st.Int(0)) : 0;
}

UINT RegisterName(const std::string& name) {
  Joined* s = Session();
  if (!s || name.empty()) return 0;
  // Insert and lookup share one transaction, so two processes registering the same new name both
  // read the one id that was stored.
  std::int64_t id = detail::Write(*s, [&](sqlite3* db) -> std::int64_t {
    Stmt ins(db, "INSERT OR IGNORE INTO names(name) VALUES(?)");
    ins.Bind(1, name).Run();
    Stmt sel(db, "SELECT id FROM names WHERE name=?");
    return sel.Bind(1, name).Step() ? sel.Int(0) : 0;
  });
  // Registered ids are 0xC000..0xFFFF; the 16384 first names get one.
  if (id <= 0 || id > 0x4000) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  return static_cast<UINT>(0xC000 + id - 1);
}

std::int64_t NextZ() {
  Joined* s = Session();
  if (!s) return 0;
  // The increment and the read happen in one transaction, so each call in the session gets a
  // distinct value. From the seeded 0, the first call returns 1.
  return detail::Write(*s, [&](sqlite3* db) -> std::int64_t {
    Stmt up(db, "UPDATE meta SET value=value+1 WHERE key='z'");
    up.Run();
    Stmt sel(db, "SELECT value FROM meta WHERE key='z'");
    return sel.Step() ? sel.Int(0) : 0;
  });
}

void Publish(const WindowRecord& r) {
  Joined* s = Session();
  if (!s) return;
  // The counter is bumped on every publish. A new row takes the new value as its z. An existing
  // hwnd keeps its old z, since z is not in the update list.
  detail::Write(*s, [&](sqlite3* db) {
    Stmt up(db, "UPDATE meta SET value=value+1 WHERE key='z'");
    up.Run();
    Stmt st(db,
            "INSERT INTO windows(hwnd,pid,tid,class,title,style,exstyle,msgonly,l,t,r,b,id,z) "
            "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,(SELECT value FROM meta WHERE key='z')) "
            "ON CONFLICT(hwnd) DO UPDATE SET pid=excluded.pid, tid=excluded.tid, class=excluded.class, "
            "title=excluded.title, style=excluded.style, exstyle=excluded.exstyle, msgonly=excluded.msgonly, "
            "l=excluded.l, t=excluded.t, r=excluded.r, b=excluded.b, id=excluded.id");
    st.Bind(1, static_cast<std::int64_t>(r.hwnd)).Bind(2, r.pid).Bind(3, r.tid).Bind(4, r.className).Bind(5, r.title);
    st.Bind(6, r.style).Bind(7, r.exStyle).Bind(8, r.messageOnly ? 1 : 0);
    st.Bind(9, r.rect.left).Bind(10, r.rect.top).Bind(11, r.rect.right).Bind(12, r.rect.bottom).Bind(13, r.id);
    return st.Run();
  });
}

void Retract(std::uint64_t hwnd) {
  Joined* s = Session();
  if (!s) return;
  detail::Write(*s, [&](sqlite3* db) {
    Stmt st(db, "DELETE FROM windows WHERE hwnd=?");
    st.Bind(1, static_cast<std::int64_t>(hwnd)).Run();
    // The foreground is cleared only when it still names this window, in the same transaction as
    // the delete.
    Stmt fg(db, "UPDATE meta SET value=0 WHERE key='foreground' AND value=?");
    return fg.Bind(1, static_cast<std::int64_t>(hwnd)).Run();
  });
}

namespace {
// Drops records of dead processes from a listing (and from the tables).
template <class T>
std::vector<T> KeepLive(Joined& s, std::vector<T> items) {
  // Each distinct pid is checked once. For items with pids 10, 10 and 20, only two liveness checks
  // are made. Items keep their order.
  std::set<DWORD> alive, dead;
  std::vector<T> out;
  for (auto& item : items) {
    DWORD pid = item.pid;
    if (!alive.count(pid) && !dead.count(pid)) (ProcessAlive(pid) ? alive : dead).insert(pid);
    if (alive.count(pid)) out.push_back(std::move(item));
  }
  // Purging happens after the scan and only for pids found dead. Their rows vanish for later
  // listings too.
  for (DWORD pid : dead) detail::PurgeProcess(s, pid);
  return out;
}
}  // namespace

std::vector<WindowRecord> Windows() {
  Joined* s = Session();
  if (!s) return {};
  std::vector<WindowRecord> out;
  {
    // The lock is released before KeepLive, which may call PurgeProcess. That takes dbLock again,
    // and std::mutex is not recursive.
    std::lock_guard<std::mutex> lock(s->dbLock);
    Stmt st(s->db,
            "SELECT hwnd,pid,tid,class,title,style,exstyle,msgonly,l,t,r,b,id,z FROM windows "
            "ORDER BY (exstyle & 8) DESC, z DESC");
    while (st.Step()) {
      WindowRecord r;
      r.hwnd = static_cast<std::uint64_t>(st.Int(0));
      r.pid = static_cast<DWORD>(st.Int(1));
      r.tid = static_cast<DWORD>(st.Int(2));
      r.className = st.Text(3);
      r.title = st.Text(4);
      r.style = static_cast<DWORD>(st.Int(5));
      r.exStyle = static_cast<DWORD>(st.Int(6));
      r.messageOnly = st.Int(7) != 0;
      r.rect = RECT{static_cast<LONG>(st.Int(8)), static_cast<LONG>(st.Int(9)), static_cast<LONG>(st.Int(10)),
                    static_cast<LONG>(st.Int(11))};
      r.id = static_cast<LONG_PTR>(st.Int(12));
      r.z = st.Int(13);
      out.push_back(std::move(r));
    }
  }
  return KeepLive(*s, std::move(out));
}

void Raise(std::uint64_t hwnd) {
  Joined* s = Session();
  if (!s) return;
  detail::Write(*s, [&](sqlite3* db) {
    // If the counter was 41, the window gets z 42 and sorts ahead of every other window in its
    // group. An unknown hwnd still bumps the counter but changes no row.
    Stmt up(db, "UPDATE meta SET value=value+1 WHERE key='z'");
    up.Run();
    Stmt st(db, "UPDATE windows SET z=(SELECT value FROM meta WHERE key='z') WHERE hwnd=?");
    return st.Bind(1, static_cast<std::int64_t>(hwnd)).Run();
  });
}

void SetForeground(std::uint64_t hwnd) {
  Joined* s = Session();
  if (!s) return;
  // A zero hwnd clears the foreground without raising anything. The raise and the foreground write
  // are two separate transactions.
  if (hwnd) Raise(hwnd);
  detail::Write(*s, [&](sqlite3* db) {
    Stmt st(db, "UPDATE meta SET value=? WHERE key='foreground'");
    return st.Bind(1, static_cast<std::int64_t>(hwnd)).Run();
  });
}

std::uint64_t Foreground() {
  Joined* s = Session();
  if (!s) return 0;
  std::lock_guard<std::mutex> lock(s->dbLock);
  Stmt st(s->db, "SELECT value FROM meta WHERE key='foreground'");
  return st.Step() ? static_cast<std::uint64_t>(st.Int(0)) : 0;
}

// ---- the notification area ------------------------------------------------------------------------

bool AddTrayIcon(const TrayIcon& icon) {
  Joined* s = Session();
  if (!s) return false;
  return detail::Write(*s, [&](sqlite3* db) {
    // The primary key (hwnd, uid) makes a duplicate insert a no-op. sqlite3_changes is then 0 and
    // the call returns false. A pid of 0 is recorded as this process.
    Stmt st(db, "INSERT OR IGNORE INTO tray(hwnd,uid,pid,msg,icon,tip) VALUES(?,?,?,?,?,?)");
    st.Bind(1, static_cast<std::int64_t>(icon.hwnd)).Bind(2, icon.id).Bind(3, icon.pid ? icon.pid : s->pid);
    st.Bind(4, icon.callbackMessage).Bind(5, static_cast<std::int64_t>(icon.icon)).Bind(6, icon.tip);
    return st.Run() && sqlite3_changes(db) == 1;
  });
}

bool ModifyTrayIcon(const TrayIcon& icon, bool setMessage, bool setIcon, bool setTip) {
  Joined* s = Session();
  if (!s) return false;
  return detail::Write(*s, [&](sqlite3* db) {
    Stmt st(db,
            "UPDATE tray SET msg=CASE WHEN ? THEN ? ELSE msg END, icon=CASE WHEN ? THEN ? ELSE icon END, "
            "tip=CASE WHEN ? THEN ? ELSE tip END WHERE hwnd=? AND uid=?");
    st.Bind(1, setMessage).Bind(2, icon.callbackMessage).Bind(3, setIcon).Bind(4, static_cast<std::int64_t>(icon.icon));
    st.Bind(5, setTip).Bind(6, icon.tip).Bind(7, static_cast<std::int64_t>(icon.hwnd)).Bind(8, icon.id);
    return st.Run() && sqlite3_changes(db) == 1;
  });
}

bool RemoveTrayIcon(std::uint64_t hwnd, UINT id) {
  Joined* s = Session();
  if (!s) return false;
  return detail::Write(*s, [&](sqlite3* db) {
    Stmt st(db, "DELETE FROM tray WHERE hwnd=? AND uid=?");
    return st.Bind(1, static_cast<std::int64_t>(hwnd)).Bind(2, id).Run() && sqlite3_changes(db) == 1;
  });
}

std::vector<TrayIcon> TrayIcons() {
  Joined* s = Session();
  if (!s) return {};
  std::vector<TrayIcon> out;
  {
    std::lock_guard<std::mutex> lock(s->dbLock);
    Stmt st(s->db, "SELECT hwnd,uid,pid,msg,icon,tip FROM tray ORDER BY rowid");
    while (st.Step())
      out.push_back(TrayIcon{static_cast<std::uint64_t>(st.Int(0)), static_cast<UINT>(st.Int(1)),
                             static_cast<DWORD>(st.Int(2)), static_cast<UINT>(st.Int(3)),
                             static_cast<std::uint64_t>(st.Int(4)), st.Text(5)});
  }
  return KeepLive(*s, std::move(out));
}

// ---- open message boxes ------------------------------------------------------------------------

std::uint64_t PublishBox(const MessageBoxRecord& box) {
  Joined* s = Session();
  if (!s) return 0;
  return detail::Write(*s, [&](sqlite3* db) -> std::uint64_t {
    Stmt st(db, "INSERT INTO boxes(pid,tid,owner,text,caption,flags) VALUES(?,?,?,?,?,?)");
    // The pid is always this process's. Unlike AddTrayIcon, any pid in the record is not used.
    st.Bind(1, s->pid).Bind(2, box.tid).Bind(3, static_cast<std::int64_t>(box.owner)).Bind(4, box.text);
    st.Bind(5, box.caption).Bind(6, box.flags);
    return st.Run() ? static_cast<std::uint64_t>(sqlite3_last_insert_rowid(db)) : 0;
  });
}

void RetractBox(std::uint64_t id) {
  Joined* s = Session();
  if (!s) return;
  detail::Write(*s, [&](sqlite3* db) {
    Stmt st(db, "DELETE FROM boxes WHERE id=?");
    return st.Bind(1, static_cast<std::int64_t>(id)).Run();
  });
}

std::vector<MessageBoxRecord> Boxes() {
  Joined* s = Session();
  if (!s) return {};
  std::vector<MessageBoxRecord> out;
  {
    std::lock_guard<std::mutex> lock(s->dbLock);
    // Ascending AUTOINCREMENT id lists boxes oldest first.
    Stmt st(s->db, "SELECT id,pid,tid,owner,text,caption,flags FROM boxes ORDER BY id");
    while (st.Step())
      out.push_back(MessageBoxRecord{static_cast<std::uint64_t>(st.Int(0)), static_cast<DWORD>(st.Int(1)),
                                     static_cast<DWORD>(st.Int(2)), static_cast<std::uint64_t>(st.Int(3)),
                                     st.Text(4), st.Text(5), static_cast<UINT>(st.Int(6))});
  }
  return KeepLive(*s, std::move(out));
}

// ---- records in frames ---------------------------------------------------------------------------

namespace {
// The eight bytes are written in host byte order.
void PutU64(std::string& out, std::uint64_t v) { out.append(reinterpret_cast<const char*>(&v), 8); }
void PutStr(std::string& out, const std::string& s) {
  PutU64(out, s.size());
  out += s;
}
struct Reader {
  const std::string& in;
  std::size_t pos = 0;
  bool ok = true;
  // On a short buffer it sets ok and returns 0. Reads after a failure keep failing, so callers
  // check ok once at the end.
  std::uint64_t U64() {
    std::uint64_t v = 0;
    if (pos + 8 > in.size()) {
      ok = false;
      return 0;
    }
    std::memcpy(&v, in.data() + pos, 8);
    pos += 8;
    return v;
  }
  std::string Str() {
    std::uint64_t n = U64();
    // Comparing n with the remaining byte count avoids overflow in pos + n; pos never exceeds
    // in.size().
    if (!ok || n > in.size() - pos) {
      ok = false;
      return {};
    }
    std::string s = in.substr(pos, n);
    pos += n;
    return s;
  }
};
}  // namespace

// Thirteen fixed 8-byte fields (104 bytes), then className and title, each with an 8-byte length.
// Class "Btn" with an empty title encodes to 104 + 8 + 3 + 8 = 123 bytes.
std::string EncodeRecord(const WindowRecord& r) {
  std::string out;
  for (std::uint64_t v : {r.hwnd, std::uint64_t{r.pid}, std::uint64_t{r.tid}, std::uint64_t{r.style},
                          std::uint64_t{r.exStyle}, std::uint64_t{r.messageOnly}, r.parent,
                          static_cast<std::uint64_t>(r.id), static_cast<std::uint64_t>(static_cast<std::int64_t>(r.rect.left)),
                          static_cast<std::uint64_t>(static_cast<std::int64_t>(r.rect.top)),
                          static_cast<std::uint64_t>(static_cast<std::int64_t>(r.rect.right)),
                          static_cast<std::uint64_t>(static_cast<std::int64_t>(r.rect.bottom)),
                          static_cast<std::uint64_t>(r.z)})
    PutU64(out, v);
  PutStr(out, r.className);
  PutStr(out, r.title);
  return out;
}

bool DecodeRecord(const std::string& data, WindowRecord* r) {
  // Fields are assigned in encoding order even once a read fails, so on false the record holds
  // partial data. Bytes after the title are not checked.
  Reader rd{data};
  r->hwnd = rd.U64();
  r->pid = static_cast<DWORD>(rd.U64());
  r->tid = static_cast<DWORD>(rd.U64());
  r->style = static_cast<DWORD>(rd.U64());
  r->exStyle = static_cast<DWORD>(rd.U64());
  r->messageOnly = rd.U64() != 0;
  r->parent = rd.U64();
  r->id = static_cast<LONG_PTR>(rd.U64());
  r->rect.left = static_cast<LONG>(static_cast<std::int64_t>(rd.U64()));
  r->rect.top = static_cast<LONG>(static_cast<std::int64_t>(rd.U64()));
  r->rect.right = static_cast<LONG>(static_cast<std::int64_t>(rd.U64()));
  r->rect.bottom = static_cast<LONG>(static_cast<std::int64_t>(rd.U64()));
  r->z = static_cast<std::int64_t>(rd.U64());
  r->className = rd.Str();
  r->title = rd.Str();
  return rd.ok;
}

}  // namespace rv::session
