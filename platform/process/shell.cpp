// WinExec and ShellExecute: programs are started directly; URLs and documents go to the opener.
#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <mutex>
#include <optional>

#include "platform/process/cmdline.h"
#include "platform/process/internal.h"
#include "platform/process/paths.h"

// RunOpener walks this process environment to build the opener's environment, leaving out the
// entries this runtime uses for itself.
extern char** environ;

namespace rv::process {
namespace {

// How long ShellExecute gives the opener to report a failure before it counts as started.
constexpr DWORD kOpenerGraceMs = 3000;

// State shared by ShellRecorder and ShellExecute under one mutex. While active is set,
// ShellExecute appends each call to calls and returns answer without starting anything.
struct Recording {
  std::mutex mutex;
  bool active = false;
  INT_PTR answer = 42;
  std::vector<ShellCall> calls;
};

// A function-local static, so it is built on first use by either a recorder or ShellExecute.
Recording& TheRecording() {
  static Recording recording;
  return recording;
}

HINSTANCE AsResult(INT_PTR value) { return reinterpret_cast<HINSTANCE>(value); }

// Unequal lengths fail at once. Each byte is cast to unsigned char before tolower, because a
// negative char would be outside tolower's range.
bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

// "http://...", "mailto:..." and the like: a scheme of two or more characters, so that a drive
// letter ("Z:\...") is not taken for one.
bool IsUrl(std::string_view s) {
  // A colon at index 0 or 1 is rejected, so "Z:\a" (colon at 1) is a path while "ms:x" (colon at
  // 2) goes on to the character checks.
  const std::size_t colon = s.find(':');
  if (colon == std::string_view::npos || colon < 2) return false;
  if (!std::isalpha(static_cast<unsigned char>(s[0]))) return false;
  for (std::size_t i = 1; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Needs a regular file that access() reports as executable; a directory with execute permission
// does not count.
bool IsRunnable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Turns a Win32 error from program lookup or CreateProcess into a ShellExecute result. Both
// bad-format errors give ERROR_BAD_FORMAT itself, and any unlisted error becomes SE_ERR_NOASSOC.
INT_PTR ShellResultFromError(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND: return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND: return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED: return SE_ERR_ACCESSDENIED;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT: return ERROR_BAD_FORMAT;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY: return SE_ERR_OOM;
    default: return SE_ERR_NOASSOC;
  }
}

// Runs the opener on `target` (a URL or a Linux path).
INT_PTR RunOpener(const std::string& target, const std::optional<std::string>& directory) {
  // RINGVALE_OPENER is split like a command line, so "\"my opener\" --new" gives {"my opener",
  // "--new"} with the target appended later. Unbalanced quotes fail; an unset or empty value falls
  // back to xdg-open.
  const char* configured = std::getenv("RINGVALE_OPENER");
  std::vector<std::string> argv;
  if (configured && *configured) {
    SplitResult split = SplitCommandLine(configured);
    if (split.unbalanced) return SE_ERR_NOASSOC;
    argv = std::move(split.args);
  }
  if (argv.empty()) argv.emplace_back("xdg-open");
  std::string program;
  // The opener is a Linux command: found as named, or on PATH.
  if (argv[0].find('/') != std::string::npos) {
    program = rv::paths::FindProgramFile(argv[0]);
  } else if (const char* path = std::getenv("PATH")) {
    // Each PATH entry is tried in order, and an empty entry means the current folder. For example,
    // "/usr/bin::/bin" tries /usr/bin/x, ./x, then /bin/x. With PATH unset, program stays empty
    // and the call fails.
    std::string_view list(path);
    for (;;) {
      const std::size_t colon = list.find(':');
      std::string folder(list.substr(0, colon));
      const std::string candidate = (folder.empty() ? std::string(".") : folder) + "/" + argv[0];
      if (IsRunnable(candidate)) {
        program = candidate;
        break;
      }
      if (colon == std::string_view::npos) break;
      list.remove_prefix(colon + 1);
    }
  }
  if (program.empty()) return SE_ERR_NOASSOC;
  argv.push_back(target);

  // Any entry starting with one of these names is dropped, so the opener does not pick up the
  // caller's command line, startup data or report channels.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    std::string_view entry(*e);
    if (entry.starts_with(detail::kCommandLineVar) || entry.starts_with(detail::kStartupVar) ||
        entry.starts_with(detail::kExitChannelVar) || entry.starts_with(detail::kIdleChannelVar))
      continue;
    env.emplace_back(entry);
  }
  std::shared_ptr<detail::ProcessState> state;
  if (detail::Spawn(program, argv, std::move(env), directory, &state) != 0) return SE_ERR_NOASSOC;
  HANDLE h = detail::NewProcessHandle(state, PROCESS_ALL_ACCESS);
  // Polls every 10 ms for up to kOpenerGraceMs. An opener that exits nonzero within that time
  // means failure. One that exits with 0, or is still running, counts as started and is left
  // running when its handle is closed.
  INT_PTR result = 42;
  // Real time: an opener is a real program whatever clock the caller's tests run on.
  for (DWORD waited = 0; waited < kOpenerGraceMs; waited += 10) {
    DWORD code = STILL_ACTIVE;
    GetExitCodeProcess(h, &code);
    if (code != STILL_ACTIVE) {
      if (code != 0) result = SE_ERR_NOASSOC;
      break;
    }
    struct timespec ts{0, 10 * 1000 * 1000};
    ::nanosleep(&ts, nullptr);
  }
  CloseHandle(h);
  return result;
}

}  // namespace

// Starts recording with an empty call list. The state is process-wide, so every ShellExecute call
// from any thread is recorded until a recorder is destroyed.
ShellRecorder::ShellRecorder(INT_PTR answer) {
  Recording& r = TheRecording();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.active = true;
  r.answer = answer;
  r.calls.clear();
}

ShellRecorder::~ShellRecorder() {
  Recording& r = TheRecording();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.active = false;
  r.calls.clear();
}

void ShellRecorder::SetAnswer(INT_PTR answer) {
  Recording& r = TheRecording();
  std::lock_guard<std::mutex> lock(r.mutex);
  r.answer = answer;
}

// Returns a copy taken under the lock, so the caller can read it while other threads keep
// recording.
std::vector<ShellCall> ShellRecorder::Calls() const {
  Recording& r = TheRecording();
  std::lock_guard<std::mutex> lock(r.mutex);
  return r.calls;
}

}  // namespace rv::process

UINT WinExec(LPCSTR commandLine, UINT showCommand) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = static_cast<WORD>(showCommand);
  PROCESS_INFORMATION pi{};
  // Only the three listed errors come back as themselves; every other failure returns 0.
  if (!CreateProcess(nullptr, const_cast<LPSTR>(commandLine), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
    switch (GetLastError()) {
      case ERROR_FILE_NOT_FOUND: return ERROR_FILE_NOT_FOUND;
      case ERROR_PATH_NOT_FOUND: return ERROR_PATH_NOT_FOUND;
      case ERROR_BAD_EXE_FORMAT: return ERROR_BAD_FORMAT;
      default: return 0;
    }
  }
  // Like the system's own: back once the program waits for its first message (its windows
  // exist by then), or after a while for a program that never does.
  WaitForInputIdle(pi.hProcess, kWinExecIdleWaitMs);
  // Both handles are closed only after the wait; the started program keeps running.
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return 33;
}

HINSTANCE ShellExecute(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory, INT showCommand) {
  using namespace rv::process;
  {
    // Recording is checked before any argument checks, so null strings are stored as empty ones
    // and even invalid calls are captured.
    Recording& r = TheRecording();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (r.active) {
      r.calls.push_back(ShellCall{hwnd, verb ? verb : "", file ? file : "", parameters ? parameters : "",
                                  directory ? directory : "", showCommand});
      return AsResult(r.answer);
    }
  }
  // A null or empty verb means open; any other verb fails without touching the file.
  if (verb && *verb && !EqualsNoCase(verb, "open")) return AsResult(SE_ERR_NOASSOC);
  if (file == nullptr || *file == '\0') return AsResult(SE_ERR_FNF);

  std::optional<std::string> folder;
  if (directory && *directory) {
    // The folder must map to a Linux path and be an existing directory, else SE_ERR_PNF before the
    // file is looked at.
    folder = rv::paths::ToLinux(directory);
    if (!folder || !IsDirectory(*folder)) return AsResult(SE_ERR_PNF);
  }
  const std::string target(file);
  // URLs skip path mapping and go to the opener unchanged.
  if (IsUrl(target)) return AsResult(RunOpener(target, folder));

  const auto mapped = rv::paths::ToLinux(target);
  if (!mapped || mapped->empty()) return AsResult(SE_ERR_PNF);
  // A relative name is looked for in the given folder first.
  const bool relative = (*mapped)[0] != '/';
  // Example: folder "/home/u/docs" and mapped "a.txt" give "/home/u/docs/a.txt". An absolute
  // mapped path ignores the folder.
  const std::string path = (folder && relative) ? *folder + "/" + *mapped : *mapped;

  // A program: a name ending in ".exe", or one without extension that finds a runnable file.
  const bool isExe = rv::paths::HasExtension(target, ".exe");
  // The extension is looked for only after the last '\\', '/' or ':'. So "C:\\tools.d\\run" has no
  // extension, while "run.bat" has one and is handled as a document.
  const std::size_t lastSep = target.find_last_of("\\/:");
  const bool noExtension = target.find('.', lastSep == std::string::npos ? 0 : lastSep + 1) == std::string::npos;
  if (isExe || noExtension) {
    std::string program;
    DWORD found = ERROR_FILE_NOT_FOUND;
    // The given folder is searched first and only for relative names. A lookup by the original
    // name runs only if that fails.
    if (folder && relative) found = rv::process::detail::FindProgram(path, false, true, &program);
    if (found != 0) found = rv::process::detail::FindProgram(target, true, true, &program);
    // An extensionless name is started only if the file found is runnable; otherwise it falls
    // through to document handling.
    if (found == 0 && (isExe || IsRunnable(program))) {
      // Always quoted: the program name groups by quotes and never escapes.
      std::string commandLine = "\"" + rv::paths::ProgramToWindows(program) + "\"";
      if (parameters && *parameters) commandLine += std::string(" ") + parameters;
      STARTUPINFOA si{};
      si.cb = sizeof si;
      si.dwFlags = STARTF_USESHOWWINDOW;
      si.wShowWindow = static_cast<WORD>(showCommand);
      PROCESS_INFORMATION pi{};
      // The caller's Windows form of the directory is passed on, not the mapped one.
      if (!CreateProcess(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, directory, &si, &pi))
        return AsResult(ShellResultFromError(GetLastError()));
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
      return AsResult(42);
    }
    // Only a name ending in ".exe" ends here with the lookup error; an extensionless name goes on
    // as a document.
    if (isExe) return AsResult(ShellResultFromError(found));
  }

  // A document or folder.
  if (!Exists(path)) {
    const std::size_t slash = path.rfind('/');
    // "notes.txt" gives parent ".", and "/x" gives "/". An existing parent means the file is
    // missing (SE_ERR_FNF); otherwise the folder is missing (SE_ERR_PNF).
    const std::string parent = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return AsResult(IsDirectory(parent) ? SE_ERR_FNF : SE_ERR_PNF);
  }
  std::string absolute = path;
  if (absolute[0] != '/') {
    char cwd[4096];
    // The opener gets an absolute path. If getcwd fails, the relative path is passed as it is.
    if (::getcwd(cwd, sizeof cwd)) absolute = std::string(cwd) + "/" + path;
  }
  return AsResult(RunOpener(absolute, folder));
}
