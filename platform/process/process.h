// Processes with Windows semantics: CreateProcess and its command line, process handles that
// can be waited for, exit codes, OpenProcess, TerminateProcess, WinExec, ShellExecute, the
// command line and start-up information of the running program, and GetVersionEx.
//
// Paths follow platform/process/paths.h (drive Z: is the Linux root; "X.exe" runs X when
// there is no X.exe). Modules (GetModuleFileName, LoadLibrary ...) are in module.h.
//
// CreateProcess, as this runtime does it:
// - The program is the first token of the command line when no application name is given: a
//   quoted token may hold blanks; an unquoted line with blanks is tried left to right
//   ("Z:\a b\c d" tries "Z:\a", then "Z:\a b\c"); ".exe" is added to a name without extension
//   (a name ending in "." gets none, and loses the dot). A name without a folder is looked for
//   in the calling program's folder, then the current folder, then each folder of PATH. An
//   application name is used as given: no search, no ".exe" added.
// - The child gets its arguments as argv cut by the C runtime rules (cmdline.h) from the
//   whole command line; argv[0] is the program's Linux path. The whole line reaches the child
//   unchanged: GetCommandLine() there returns it.
// - Failures set the last error: ERROR_FILE_NOT_FOUND (2) for a missing program,
//   ERROR_PATH_NOT_FOUND (3) for a missing folder in its path, another drive, or a missing
//   working folder, ERROR_ACCESS_DENIED (5) for a file that may not be run,
//   ERROR_BAD_EXE_FORMAT (193) for a file that is not a program, and ERROR_INVALID_PARAMETER
//   (87) for an empty command line or one with unbalanced double quotes (a line that ends
//   inside quotes cannot name its program or arguments reliably).
// - Working folder: a Windows or Linux path; NULL or "" keeps the caller's.
// - Environment: NULL gives the caller's; otherwise an ANSI block "A=1\0B=2\0\0".
// - Creation flags and STARTUPINFO are recorded (rv::process::LastLaunch) and the show state
//   (STARTF_USESHOWWINDOW) reaches the child's GetStartupInfo. Priority classes, console flags
//   and CREATE_SUSPENDED are recorded only: the child always starts running at once.
//   Standard handles and inheritance: the child gets the caller's standard input, output and
//   error and nothing else.
// - PROCESS_INFORMATION: hThread is a second handle to the process object (it signals when
//   the process ends); dwThreadId equals dwProcessId, as the main thread's id on Linux.
//
// Process handles signal when the process has ended and been reaped (no zombies are left:
// one reaper thread watches every started or opened process). Exit codes keep all 32 bits
// when the child runs on this runtime (ExitProcess(-2) is 0xFFFFFFFE to the parent); for
// other programs the code is Linux's 8-bit exit status, and 128 + the signal number for a
// program killed by a signal. TerminateProcess(h, code) makes `code` the exit code.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/core.h"

// ---- creation flags -------------------------------------------------------------------------
constexpr DWORD DEBUG_PROCESS = 0x00000001;
constexpr DWORD DEBUG_ONLY_THIS_PROCESS = 0x00000002;
// CREATE_SUSPENDED (0x4) comes from core.h.
constexpr DWORD DETACHED_PROCESS = 0x00000008;
constexpr DWORD CREATE_NEW_CONSOLE = 0x00000010;
constexpr DWORD CREATE_NEW_PROCESS_GROUP = 0x00000200;
constexpr DWORD CREATE_UNICODE_ENVIRONMENT = 0x00000400;
constexpr DWORD CREATE_SEPARATE_WOW_VDM = 0x00000800;
constexpr DWORD CREATE_SHARED_WOW_VDM = 0x00001000;
constexpr DWORD CREATE_BREAKAWAY_FROM_JOB = 0x01000000;
constexpr DWORD CREATE_DEFAULT_ERROR_MODE = 0x04000000;
constexpr DWORD CREATE_NO_WINDOW = 0x08000000;

// ---- start-up information -------------------------------------------------------------------
constexpr DWORD STARTF_USESHOWWINDOW = 0x00000001;
constexpr DWORD STARTF_USESIZE = 0x00000002;
constexpr DWORD STARTF_USEPOSITION = 0x00000004;
constexpr DWORD STARTF_USECOUNTCHARS = 0x00000008;
constexpr DWORD STARTF_USEFILLATTRIBUTE = 0x00000010;
constexpr DWORD STARTF_RUNFULLSCREEN = 0x00000020;
constexpr DWORD STARTF_FORCEONFEEDBACK = 0x00000040;
constexpr DWORD STARTF_FORCEOFFFEEDBACK = 0x00000080;
constexpr DWORD STARTF_USESTDHANDLES = 0x00000100;
constexpr DWORD STARTF_USEHOTKEY = 0x00000200;

struct STARTUPINFOA {
  DWORD cb;
  LPSTR lpReserved;
  LPSTR lpDesktop;
  LPSTR lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  LPBYTE lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
};
using STARTUPINFO = STARTUPINFOA;
using LPSTARTUPINFOA = STARTUPINFOA*;
using LPSTARTUPINFO = STARTUPINFOA*;

struct PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
};
using LPPROCESS_INFORMATION = PROCESS_INFORMATION*;

// ---- access rights --------------------------------------------------------------------------
constexpr DWORD PROCESS_TERMINATE = 0x0001;
constexpr DWORD PROCESS_CREATE_THREAD = 0x0002;
constexpr DWORD PROCESS_VM_OPERATION = 0x0008;
constexpr DWORD PROCESS_VM_READ = 0x0010;
constexpr DWORD PROCESS_VM_WRITE = 0x0020;
constexpr DWORD PROCESS_DUP_HANDLE = 0x0040;
constexpr DWORD PROCESS_CREATE_PROCESS = 0x0080;
constexpr DWORD PROCESS_SET_QUOTA = 0x0100;
constexpr DWORD PROCESS_SET_INFORMATION = 0x0200;
constexpr DWORD PROCESS_QUERY_INFORMATION = 0x0400;
constexpr DWORD PROCESS_SUSPEND_RESUME = 0x0800;
constexpr DWORD PROCESS_QUERY_LIMITED_INFORMATION = 0x1000;
constexpr DWORD PROCESS_ALL_ACCESS = 0x001F0FFF;  // the value of the XP-era headers
constexpr DWORD DELETE = 0x00010000;
constexpr DWORD READ_CONTROL = 0x00020000;
constexpr DWORD WRITE_DAC = 0x00040000;
constexpr DWORD WRITE_OWNER = 0x00080000;
constexpr DWORD STANDARD_RIGHTS_ALL = 0x001F0000;

// ---- processes ------------------------------------------------------------------------------
// lpCommandLine is not modified (the ANSI version never writes to it).
BOOL CreateProcess(LPCSTR applicationName, LPSTR commandLine, LPSECURITY_ATTRIBUTES processAttributes,
                   LPSECURITY_ATTRIBUTES threadAttributes, BOOL inheritHandles, DWORD creationFlags,
                   LPVOID environment, LPCSTR currentDirectory, LPSTARTUPINFOA startupInfo,
                   LPPROCESS_INFORMATION processInformation);
inline BOOL CreateProcessA(LPCSTR a, LPSTR c, LPSECURITY_ATTRIBUTES pa, LPSECURITY_ATTRIBUTES ta, BOOL i,
                           DWORD f, LPVOID e, LPCSTR d, LPSTARTUPINFOA s, LPPROCESS_INFORMATION p) {
  return CreateProcess(a, c, pa, ta, i, f, e, d, s, p);
}

// STILL_ACTIVE (259) while the process runs. Needs PROCESS_QUERY_INFORMATION (or the limited
// right) on an opened handle.
BOOL GetExitCodeProcess(HANDLE process, LPDWORD exitCode);
// A handle to the process with this id: one this program started (its exit code is known), or
// any other process of the machine (its exit code reads 0 when it ends, unless this program
// ended it with TerminateProcess). Unknown id or id 0: NULL, ERROR_INVALID_PARAMETER (87).
// The access rights are kept with the handle: TerminateProcess needs PROCESS_TERMINATE.
HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// Ends the process at once with `exitCode`; returns before it is gone (wait on the handle).
// A process that has already ended: FALSE, ERROR_ACCESS_DENIED. The current process
// (GetCurrentProcess()) ends here without running any clean-up.
BOOL TerminateProcess(HANDLE process, UINT exitCode);
DWORD GetProcessId(HANDLE process);
DWORD GetCurrentProcessId();
// Flushes the C streams and ends the process with `exitCode` (all 32 bits reach a parent that
// runs on this runtime). Static destructors do not run: other threads may still be using
// what they would destroy.
[[noreturn]] void ExitProcess(UINT exitCode);

// ---- the running program --------------------------------------------------------------------
// The whole command line the program was started with. When it was not started by this
// runtime, a line rebuilt from its arguments, the program's own Windows path first.
LPSTR GetCommandLine();
inline LPSTR GetCommandLineA() { return GetCommandLine(); }
// What the launcher asked for: dwFlags and wShowWindow (STARTF_USESHOWWINDOW and the show
// state); zeros when it asked for nothing or the program was not started by this runtime.
void GetStartupInfo(LPSTARTUPINFOA startupInfo);
inline void GetStartupInfoA(LPSTARTUPINFOA s) { GetStartupInfo(s); }

// ---- WinExec and ShellExecute ---------------------------------------------------------------
// Starts the command line as CreateProcess with no application name would, with the given show
// state. Greater than 31 on success; 0 (resources or a bad command line), ERROR_FILE_NOT_FOUND
// 2, ERROR_PATH_NOT_FOUND 3 or ERROR_BAD_FORMAT 11 on failure. It returns once the program
// first looks for window messages, once it has ended, or after kWinExecIdleWaitMs.
UINT WinExec(LPCSTR commandLine, UINT showCommand);
constexpr DWORD kWinExecIdleWaitMs = 5000;

// Waits until a process this one started first looks for window messages (GetMessage or
// PeekMessage), or has ended: 0; WAIT_TIMEOUT when `milliseconds` pass first; WAIT_FAILED for
// a handle that is not a process. A process we did not start counts as ready at once.
DWORD WaitForInputIdle(HANDLE process, DWORD milliseconds);

namespace rv::process {
// Tells the parent, once, that this program now takes window messages (the window layer calls
// it from GetMessage and PeekMessage).
void NoteInputIdle();
}  // namespace rv::process

constexpr INT_PTR SE_ERR_FNF = 2;
constexpr INT_PTR SE_ERR_PNF = 3;
constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
constexpr INT_PTR SE_ERR_OOM = 8;
constexpr INT_PTR SE_ERR_SHARE = 26;
constexpr INT_PTR SE_ERR_ASSOCINCOMPLETE = 27;
constexpr INT_PTR SE_ERR_DDETIMEOUT = 28;
constexpr INT_PTR SE_ERR_DDEFAIL = 29;
constexpr INT_PTR SE_ERR_DDEBUSY = 30;
constexpr INT_PTR SE_ERR_NOASSOC = 31;
constexpr INT_PTR SE_ERR_DLLNOTFOUND = 32;

// The verb "open" (or NULL / "") on:
// - a program (a name ending in ".exe", or without extension that finds a program by the
//   CreateProcess rules): started directly, `parameters` after its quoted name, `directory`
//   as its working folder;
// - a URL (a scheme of two or more characters before ':', e.g. "http:", "mailto:") or an
//   existing document or folder: handed to the opener, whose result decides (below).
// Result as an integer in the HINSTANCE: greater than 32 on success, otherwise SE_ERR_FNF (2)
// for a missing file, SE_ERR_PNF (3) for a missing folder, ERROR_BAD_FORMAT (11) for a
// program that is not one, SE_ERR_ACCESSDENIED (5), SE_ERR_NOASSOC (31) for another verb or
// when the opener cannot be started or reports failure.
//
// The opener is the command in the environment variable RINGVALE_OPENER (cut by the command
// line rules, so it may carry its own arguments) or "xdg-open"; it gets the URL or the
// document's Linux path as its last argument. ShellExecute waits up to 3 seconds for it: an
// opener that fails within that time (nonzero exit) gives SE_ERR_NOASSOC; one that succeeds
// or is still running counts as success.
HINSTANCE ShellExecute(HWND hwnd, LPCSTR verb, LPCSTR file, LPCSTR parameters, LPCSTR directory,
                       INT showCommand);
inline HINSTANCE ShellExecuteA(HWND h, LPCSTR v, LPCSTR f, LPCSTR p, LPCSTR d, INT s) {
  return ShellExecute(h, v, f, p, d, s);
}

// ---- version --------------------------------------------------------------------------------
constexpr DWORD VER_PLATFORM_WIN32s = 0;
constexpr DWORD VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr DWORD VER_PLATFORM_WIN32_NT = 2;
constexpr BYTE VER_NT_WORKSTATION = 1;
constexpr WORD VER_SUITE_SINGLEUSERTS = 0x0100;

struct OSVERSIONINFOA {  // 148 bytes
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
};
struct OSVERSIONINFOEXA {  // 156 bytes
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
};
static_assert(sizeof(OSVERSIONINFOA) == 148 && sizeof(OSVERSIONINFOEXA) == 156);
using OSVERSIONINFO = OSVERSIONINFOA;
using LPOSVERSIONINFOA = OSVERSIONINFOA*;
using LPOSVERSIONINFO = OSVERSIONINFOA*;

// The Windows version this installation reports, read from the prefix's registry at every call:
// HKEY_LOCAL_MACHINE\Software\Ringvale\Runtime, values (each optional, default in brackets)
// "PlatformId" [2], "VersionMajor" [5], "VersionMinor" [1], "BuildNumber" [2600] as REG_DWORD,
// "CSDVersion" ["Service Pack 2"] as REG_SZ, "ServicePackMajor" [2], "ServicePackMinor" [0] as
// REG_DWORD (the last two for OSVERSIONINFOEX only). A value of the wrong type counts as
// missing. For platform 1 (Windows 9x) the build number's high word carries the version, as
// those systems report it. dwOSVersionInfoSize must be 148 or 156: otherwise FALSE and
// ERROR_INSUFFICIENT_BUFFER.
BOOL GetVersionEx(LPOSVERSIONINFOA info);
inline BOOL GetVersionExA(LPOSVERSIONINFOA info) { return GetVersionEx(info); }

namespace rv::process {

// Registry key (below HKEY_LOCAL_MACHINE) that holds the reported Windows version.
inline constexpr const char* kVersionKey = "Software\\Ringvale\\Runtime";

// What the most recent CreateProcess call of this process asked for (also WinExec and the
// programs ShellExecute starts), whether or not it succeeded. For tests.
struct LaunchRecord {
  bool hasApplicationName = false;
  std::string applicationName;
  std::string commandLine;
  bool hasCurrentDirectory = false;
  std::string currentDirectory;  // as given
  BOOL inheritHandles = FALSE;
  DWORD creationFlags = 0;
  bool hasStartupInfo = false;
  DWORD startupFlags = 0;   // STARTUPINFO dwFlags
  WORD showWindow = 0;      // STARTUPINFO wShowWindow
  bool environmentGiven = false;
  // How it was carried out: the Linux program file and arguments (empty when it failed before).
  std::string program;
  std::vector<std::string> argv;
  DWORD error = 0;  // the last error it set; 0 when the process started
};
LaunchRecord LastLaunch();

// ShellExecute calls kept by a recorder.
struct ShellCall {
  HWND hwnd = nullptr;
  std::string verb;        // as given; NULL reads as ""
  std::string file;
  std::string parameters;
  std::string directory;
  INT showCommand = 0;
};

// While a recorder exists, ShellExecute starts nothing: it keeps every call and returns the
// recorder's answer. For tests; one recorder at a time.
class ShellRecorder {
 public:
  explicit ShellRecorder(INT_PTR answer = 42);
  ~ShellRecorder();
  ShellRecorder(const ShellRecorder&) = delete;
  ShellRecorder& operator=(const ShellRecorder&) = delete;

  void SetAnswer(INT_PTR answer);
  std::vector<ShellCall> Calls() const;
};

}  // namespace rv::process
