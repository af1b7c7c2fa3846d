/*
 * Resolves the prefix folder from RINGVALE_PREFIX, then XDG_DATA_HOME, then HOME or /tmp, and
 * creates it.
 */
#include "platform/core/prefix.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace rv {

std::string PrefixDir() {
  std::string dir;
  // An empty variable counts as unset; trailing slashes are trimmed afterwards, so "/srv/rv//"
  // gives "/srv/rv".
  if (const char* p = std::getenv("RINGVALE_PREFIX"); p && *p) {
    dir = p;
  } else if (const char* x = std::getenv("XDG_DATA_HOME"); x && *x) {
    dir = std::string(x) + "/ringvale";
  } else {
    const char* home = std::getenv("HOME");
    dir = std::string(home && *home ? home : "/tmp") + "/.local/share/ringvale";
  }
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);  // reported by whoever opens a file there
  return dir;
}

}  // namespace rv
