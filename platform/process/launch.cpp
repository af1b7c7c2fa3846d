// CreateProcess: finding the program by the Windows rules, the child's arguments, working folder
// and environment.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/process/cmdline.h"
#include "platform/process/internal.h"
#include "platform/process/paths.h"

// The process's own environment, copied for the child when CreateProcess gets no environment
// block.
extern char** environ;

namespace rv::process {
namespace {

std::mutex g_recordMutex;
// The most recent CreateProcess call, failed or not. It is guarded by g_recordMutex, so LastLaunch
// returns a whole copy and never a half-written one.
LaunchRecord g_lastLaunch;

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string CurrentFolder() {
  char buf[4096];
  // If getcwd fails, for example on a folder longer than the buffer, "." is returned instead.
  return ::getcwd(buf, sizeof buf) ? std::string(buf) : std::string(".");
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  // Examples: "a/b" gives "a", "/x" gives "/", "x" gives ".".
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool HasFolder(std::string_view name) {
  // A slash of either kind, or a drive letter as in "C:x", counts as a folder part.
  return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

// The variables a parent on this runtime sets for its child are never passed further down.
bool IsRuntimeVariable(std::string_view entry) {
  for (const char* var : {detail::kCommandLineVar, detail::kStartupVar, detail::kExitChannelVar, detail::kIdleChannelVar}) {
    const std::size_t len = std::strlen(var);
    // Only the exact name followed by '=' matches, so an entry such as RINGVALE_CMDLINE2=x is
    // still passed on.
    if (entry.size() > len && entry.compare(0, len, var) == 0 && entry[len] == '=') return true;
  }
  return false;
}

std::vector<std::string> ChildEnvironment(const char* block) {
  std::vector<std::string> env;
  if (block) {
    // The block is a run of NUL-terminated entries that ends at an empty entry.
    for (const char* p = block; *p; p += std::strlen(p) + 1) {
      // Entries such as "=Z:=Z:\dir" hold per-drive folders; they mean nothing here.
      if (*p != '=' && !IsRuntimeVariable(p)) env.emplace_back(p);
    }
  } else {
    for (char** e = environ; e && *e; ++e)
      if (!IsRuntimeVariable(*e)) env.emplace_back(*e);
  }
  return env;
}

void Record(const LaunchRecord& record) {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  g_lastLaunch = record;
}

// Failures are recorded too, so LastLaunch reports the error of the last call; the error also
// becomes the last error and FALSE is returned.
BOOL Fail(LaunchRecord& record, DWORD error) {
  record.error = error;
  Record(record);
  SetLastError(error);
  return FALSE;
}

}  // namespace

LaunchRecord LastLaunch() {
  std::lock_guard<std::mutex> lock(g_recordMutex);
  return g_lastLaunch;
}

namespace detail {

DWORD FindProgram(std::string_view name, bool search, bool appendExe, std::string* linuxPath) {
  std::string windowsName(name);
  if (windowsName.empty()) return ERROR_FILE_NOT_FOUND;
  if (appendExe) {
    const std::size_t cut = windowsName.find_last_of("\\/:");
    const std::size_t start = cut == std::string::npos ? 0 : cut + 1;
    // Examples: "a\b" becomes "a\b.exe", and "x.com" stays as it is. The dot is looked for only
    // after the last separator, so a dot in a folder name does not stop ".exe" being added.
    if (windowsName.back() == '.') {
      windowsName.pop_back();  // "name." means exactly "name", no extension
    } else if (windowsName.find('.', start) == std::string::npos) {
      windowsName += ".exe";
    }
  }
  const auto mapped = rv::paths::ToLinux(windowsName);
  // A name that ToLinux cannot map, or maps to nothing, is reported as a missing path.
  if (!mapped || mapped->empty()) return ERROR_PATH_NOT_FOUND;

  if (HasFolder(windowsName)) {
    std::string found = rv::paths::FindProgramFile(*mapped);
    // If nothing is found and the folder exists, the file is what is missing; otherwise the folder
    // is.
    if (found.empty()) return IsDirectory(FolderOf(*mapped)) ? ERROR_FILE_NOT_FOUND : ERROR_PATH_NOT_FOUND;
    // Keep the child's argv[0] and the record absolute, as the program will see it.
    *linuxPath = found[0] == '/' ? found : Join(CurrentFolder(), found);
    return 0;
  }

  std::vector<std::string> folders;
  // Search order: the program's own folder, then the current folder, then each PATH entry in turn;
  // the first hit wins.
  if (search) folders.push_back(FolderOf(rv::paths::ExecutablePath()));
  folders.push_back(CurrentFolder());
  if (search) {
    if (const char* path = std::getenv("PATH")) {
      std::string_view list(path);
      while (true) {
        const std::size_t colon = list.find(':');
        std::string folder(list.substr(0, colon));
        // An empty PATH entry, as in "a::b" or one after a trailing colon, stands for the current
        // folder.
        folders.push_back(folder.empty() ? CurrentFolder() : folder);
        if (colon == std::string_view::npos) break;
        list.remove_prefix(colon + 1);
      }
    }
  }
  for (const auto& folder : folders) {
    std::string found = rv::paths::FindProgramFile(Join(folder, *mapped));
    if (!found.empty()) {
      *linuxPath = found;
      return 0;
    }
  }
  return ERROR_FILE_NOT_FOUND;
}

DWORD ResolveCommandLine(std::string_view commandLine, std::string* linuxPath, std::vector<std::string>* argv) {
  SplitResult split = SplitCommandLine(commandLine);
  // A line that ends inside quotes, or whose program name is empty, as in "" x, is rejected before
  // any search.
  if (split.unbalanced || split.args.empty() || split.args[0].empty()) return ERROR_INVALID_PARAMETER;

  DWORD error = FindProgram(split.args[0], true, true, linuxPath);
  // args[0] is non-empty here, so the line holds a non-blank character; the substr is in range and
  // line[0] is that character.
  std::string_view line = commandLine.substr(commandLine.find_first_not_of(" \t"));
  if (error != 0 && line[0] != '"') {
    // An unquoted name with blanks: "Z:\Program Files\x.exe" is tried as "Z:\Program", then
    // "Z:\Program Files\x.exe" and so on. The first failure is the one reported.
    std::vector<std::size_t> wordEnds;
    for (std::size_t pos = 0; pos != std::string_view::npos;) {
      // wordEnds holds the end of each blank-separated word. The loop below starts at k = 1
      // because the first word alone was already tried.
      const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
      wordEnds.push_back(end);
      pos = line.find_first_not_of(" \t", end);
    }
    for (std::size_t k = 1; k < wordEnds.size(); ++k) {
      const std::string_view candidate = line.substr(0, wordEnds[k]);
      // A quote inside the growing name ends the search, and the first error stands.
      if (candidate.find('"') != std::string_view::npos) break;
      if (FindProgram(candidate, true, true, linuxPath) == 0) {
        error = 0;
        break;
      }
    }
  }
  if (error != 0) return error;
  argv->clear();
  argv->push_back(*linuxPath);
  // argv[0] is the Linux path that was found, not the name as written; the rest are the split
  // arguments.
  argv->insert(argv->end(), split.args.begin() + 1, split.args.end());
  return 0;
}

}  // namespace detail
}  // namespace rv::process

BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES, LPSECURITY_ATTRIBUTES,
                   BOOL inheritHandles, DWORD creationFlags, LPVOID environment, LPCSTR currentDirectory,
                   LPSTARTUPINFOA startupInfo, LPPROCESS_INFORMATION processInformation) {
  using namespace rv::process;
  LaunchRecord record;
  record.hasApplicationName = applicationName != nullptr;
  if (applicationName) record.applicationName = applicationName;
  // Without a command line the application name is the whole line.
  const char* line = commandLine ? commandLine : applicationName;
  if (line) record.commandLine = line;
  record.hasCurrentDirectory = currentDirectory != nullptr;
  if (currentDirectory) record.currentDirectory = currentDirectory;
  record.inheritHandles = inheritHandles;
  record.creationFlags = creationFlags;
  record.hasStartupInfo = startupInfo != nullptr;
  if (startupInfo) {
    record.startupFlags = startupInfo->dwFlags;
    record.showWindow = startupInfo->wShowWindow;
  }
  record.environmentGiven = environment != nullptr;

  // These checks run after the record is filled, so a rejected call still shows in LastLaunch. The
  // line must be under 32767 characters, and a Unicode environment block is refused.
  if (line == nullptr || processInformation == nullptr || startupInfo == nullptr ||
      std::strlen(line) >= 32767 || (environment && (creationFlags & CREATE_UNICODE_ENVIRONMENT)))
    return Fail(record, ERROR_INVALID_PARAMETER);

  std::string program;
  std::vector<std::string> argv;
  DWORD error;
  if (applicationName) {
    // The module is named exactly: no search and no ".exe" added; the arguments still come
    // from the command line.
    error = detail::FindProgram(applicationName, false, false, &program);
    if (error == 0) {
      SplitResult split = SplitCommandLine(line);
      if (split.unbalanced) {
        error = ERROR_INVALID_PARAMETER;
      } else {
        argv.push_back(program);
        // argv[0] comes from the application name, so the command line's own first token is
        // dropped.
        if (!split.args.empty()) argv.insert(argv.end(), split.args.begin() + 1, split.args.end());
      }
    }
  } else {
    error = detail::ResolveCommandLine(line, &program, &argv);
  }
  if (error != 0) return Fail(record, error);
  record.program = program;
  record.argv = argv;

  std::optional<std::string> directory;
  // An empty directory string is treated like none given.
  if (currentDirectory && *currentDirectory) {
    directory = rv::paths::ToLinux(currentDirectory);
    if (!directory || !IsDirectory(*directory)) return Fail(record, ERROR_PATH_NOT_FOUND);
  }

  std::vector<std::string> env = ChildEnvironment(static_cast<const char*>(environment));
  // Added after ChildEnvironment dropped any inherited runtime variables, so the child sees only
  // the values this parent sets.
  env.push_back(std::string(detail::kCommandLineVar) + "=" + line);
  // Only STARTF_USESHOWWINDOW is passed on, and without it the show value is sent as 0. Example:
  // flags 0x81 with wShowWindow 3 give "1,3".
  const DWORD shownFlags = startupInfo->dwFlags & STARTF_USESHOWWINDOW;
  env.push_back(std::string(detail::kStartupVar) + "=" + std::to_string(shownFlags) + "," +
                std::to_string(shownFlags ? startupInfo->wShowWindow : 0));

  std::shared_ptr<detail::ProcessState> state;
  error = detail::Spawn(program, argv, std::move(env), directory, &state);
  if (error != 0) return Fail(record, error);
  // The record is written once per call: here on success, or by Fail.
  Record(record);

  processInformation->hProcess = detail::NewProcessHandle(state, PROCESS_ALL_ACCESS);
  // The thread handle shares the process state, so it is signaled when the process ends; the
  // thread id is the pid.
  processInformation->hThread = detail::NewProcessHandle(state, PROCESS_ALL_ACCESS);
  processInformation->dwProcessId = static_cast<DWORD>(state->pid);
  processInformation->dwThreadId = static_cast<DWORD>(state->pid);
  return TRUE;
}
