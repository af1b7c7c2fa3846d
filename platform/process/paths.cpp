/*
 * Translates between the Windows-form paths programs see and Linux paths: drive Z is the root,
 * backslashes and slashes swap, and program names gain or lose ".exe". ToLinux and ToWindows only
 * rewrite strings; FindProgramFile and ExecutablePath look at the file system; the current-folder
 * calls wrap getcwd and chdir with these conversions and report failures through SetLastError.
 */
#include "platform/process/paths.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "platform/core/core.h"

namespace rv::paths {
namespace {

bool IsDriveLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::optional<std::string> ToLinux(std::string_view path) {
  std::string rest;
  // The drive letter is matched in either case: "z:\a\b" keeps "\a\b" and becomes "/a/b", while
  // "C:\x" gives nothing.
  if (path.size() >= 2 && path[1] == ':' && IsDriveLetter(path[0])) {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'Z') return std::nullopt;
    rest = path.substr(2);
    // "Z:" alone and "Z:\..." are the root; "Z:name" is relative to the current folder, which
    // is always on Z:.
    if (rest.empty()) return std::string("/");
  } else {
    // Only a leading double backslash is refused; a rooted "\dir" or a relative path goes on and
    // just has its separators turned.
    if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') return std::nullopt;
    rest = path;
  }
  for (char& c : rest)
    if (c == '\\') c = '/';
  return rest;
}

std::string ToWindows(std::string_view linuxPath) {
  std::string out;
  // Only an absolute path gains "Z:"; "a/b" stays relative as "a\b".
  if (!linuxPath.empty() && linuxPath[0] == '/') out = "Z:";
  out.append(linuxPath);
  for (char& c : out)
    if (c == '/') c = '\\';
  return out;
}

bool HasExtension(std::string_view path, std::string_view ext) {
  if (path.size() < ext.size()) return false;
  std::string_view tail = path.substr(path.size() - ext.size());
  for (std::size_t i = 0; i < ext.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(tail[i])) != std::tolower(static_cast<unsigned char>(ext[i])))
      return false;
  return true;
}

std::string ProgramToWindows(std::string_view linuxPath) {
  std::string out = ToWindows(linuxPath);
  if (!HasExtension(out, ".exe")) out += ".exe";
  return out;
}

std::string FindProgramFile(std::string_view linuxPath) {
  std::string path(linuxPath);
  if (IsRegularFile(path)) return path;
  // "/opt/x/MainApp.exe" with no such file tries "/opt/x/MainApp"; the size test keeps the
  // substring in range.
  if (HasExtension(path, ".exe") && path.size() > 4) {
    std::string bare = path.substr(0, path.size() - 4);
    const std::size_t slash = bare.rfind('/');
    // ".exe" alone is not a program called "".
    if (slash != bare.size() - 1 && IsRegularFile(bare)) return bare;
  }
  return {};
}

std::string ExecutablePath() {
  std::vector<char> buf(PATH_MAX);
  for (;;) {
    // readlink adds no NUL and silently truncates, so a result that fills the whole buffer may be
    // cut short and is retried with twice the room.
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

}  // namespace rv::paths

DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer) {
  std::vector<char> cwd(PATH_MAX);
  // getcwd reports a buffer that is too small as ERANGE; any other error ends the call.
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return 0;
    }
    cwd.resize(cwd.size() * 2);
  }
  const std::string path = rv::paths::ToWindows(cwd.data());
  // "Z:\home" has length 7, so bufferLength 7 returns 8 and copies nothing, while 8 copies it with
  // its NUL and returns 7.
  if (buffer == nullptr || bufferLength <= path.size()) return static_cast<DWORD>(path.size() + 1);
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<DWORD>(path.size());
}

BOOL SetCurrentDirectory(LPCSTR path) {
  if (path == nullptr || *path == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const auto target = rv::paths::ToLinux(path);
  if (!target) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (::chdir(target->c_str()) != 0) {
    SetLastError(errno == ENOENT ? ERROR_FILE_NOT_FOUND : errno == EACCES ? ERROR_ACCESS_DENIED : ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  return TRUE;
}
