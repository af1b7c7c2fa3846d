// What the parts of the session share. Internal to the runtime.
#pragma once

#include <sqlite3.h>

#include <memory>
#include <mutex>
#include <vector>
#include <string>

#include "platform/session/session.h"

namespace rv::session::detail {

// The joined session of this process. Everything but `db` is fixed once joined.
struct Joined {
  std::string folder;
  int dirFd = -1;
  int lockFd = -1;    // procs/<pid>.lock, held for the life of the process
  int listenFd = -1;  // procs/<pid>.sock
  DWORD pid = 0;
  std::mutex dbLock;  // one SQLite connection, used by one thread at a time
  sqlite3* db = nullptr;
};

// The joined session, or null when this process runs without one. Joins on first call.
Joined* Session();

// A path inside the session folder usable with connect()/bind(), whose paths are limited to
// 108 bytes: the folder reached through /proc/self/fd when its own path is too long.
std::string SocketPath(const Joined& s, const std::string& name);

// Starts the I/O thread on the listening socket (once).
void StartIo(Joined& s);

// Removes what a dead process left in the shared tables.
void PurgeProcess(Joined& s, DWORD pid);

// Installs the named-mutex provider of the session (once).
void InstallMutexProvider();

// Whether process `pid` of the session is alive (its lock is held).
bool AliveIn(const Joined& s, DWORD pid);

// Lists the pids of processes with a lock file in the session folder.
std::vector<DWORD> ListedProcesses(const Joined& s);

}  // namespace rv::session::detail
