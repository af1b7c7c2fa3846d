// CreateProcess, process handles, exit codes, OpenProcess and TerminateProcess, with a real
// helper program (tests/child_main.cpp).
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/paths.h"
#include "platform/process/process.h"
#include "platform/process/tests/test_support.h"

extern char** environ;

namespace {

using rv::test::ChildPath;
using rv::test::ChildWindowsPath;
using rv::test::ReadDump;
using rv::test::Start;
using rv::test::TempDir;
using rv::test::WaitExitCode;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Win(const std::string& linuxPath) { return rv::paths::ToWindows(linuxPath); }

bool ProcessGone(DWORD pid) {
  // A zombie still has its /proc entry; a reaped process has none.
  for (int i = 0; i < 500; ++i) {
    if (!std::filesystem::exists("/proc/" + std::to_string(pid))) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(CreateProcess, ExitCodesKeepAll32Bits) {
  struct Case {
    const char* args;
    DWORD code;
  } cases[] = {
      {"exit 0", 0},
      {"exit 7", 7},
      {"exit -2", 0xFFFFFFFEu},  // returned from main
      {"exitprocess 300", 300},
      {"exitprocess 0x80000001", 0x80000001u},
      {"signal 15", 128 + SIGTERM},  // killed by a signal: 128 + its number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    HANDLE h = Start(Quoted(ChildWindowsPath()) + " " + c.args);
    ASSERT_NE(h, nullptr) << GetLastError();
    EXPECT_EQ(WaitExitCode(h), c.code);
    CloseHandle(h);
  }
}

TEST(CreateProcess, HandlesWaitAndTerminate) {
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  std::string line = Quoted(ChildWindowsPath()) + " sleep 20000";
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_NE(pi.hProcess, pi.hThread);
  EXPECT_EQ(pi.dwThreadId, pi.dwProcessId);
  EXPECT_EQ(GetProcessId(pi.hProcess), pi.dwProcessId);

  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 30), WAIT_TIMEOUT);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, STILL_ACTIVE);

  ASSERT_TRUE(TerminateProcess(pi.hProcess, 77));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(pi.hThread, 0), WAIT_OBJECT_0);  // the thread handle ends with it
  ASSERT_TRUE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(code, 77u);
  // Ended processes cannot be terminated again, and their exit code stays.
  EXPECT_FALSE(TerminateProcess(pi.hProcess, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(GetExitCodeProcess(pi.hThread, &code));
  EXPECT_EQ(code, 77u);

  EXPECT_TRUE(ProcessGone(pi.dwProcessId));
  EXPECT_TRUE(CloseHandle(pi.hThread));
  EXPECT_TRUE(CloseHandle(pi.hProcess));
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_FALSE(GetExitCodeProcess(pi.hProcess, &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(CreateProcess, NoZombieWhenNobodyWaits) {
  HANDLE h = Start(Quoted(ChildWindowsPath()) + " exit 0");
  ASSERT_NE(h, nullptr);
  const DWORD pid = GetProcessId(h);
  CloseHandle(h);
  EXPECT_TRUE(ProcessGone(pid));
}

TEST(CreateProcess, ManyChildrenAtOnce) {
  std::vector<HANDLE> handles;
  for (int i = 0; i < 8; ++i) handles.push_back(Start(Quoted(ChildWindowsPath()) + " exit " + std::to_string(10 + i)));
  for (HANDLE h : handles) ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), TRUE, 10000), WAIT_OBJECT_0);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(handles[i], &code));
    EXPECT_EQ(code, 10 + i);
    CloseHandle(handles[i]);
  }
}

TEST(CreateProcess, ChildGetsArgumentsLineFolderStartupAndEnvironment) {
  TempDir dir;
  const std::string dump = dir / "dump.txt";
  // A typical launcher: whole command line, a working folder, the default show state.
  std::string line = Quoted(ChildWindowsPath()) + " dump " + Quoted(Win(dump)) + R"( "a b" c\"d "" x\\)";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESHOWWINDOW;
  si.wShowWindow = SW_SHOWDEFAULT;
  PROCESS_INFORMATION pi{};
  const std::string folder = Win(dir.path());
  char block[] = "RV_TEST_VAR=from block\0OTHER=1\0";
  ASSERT_TRUE(CreateProcess(nullptr, line.data(), nullptr, nullptr, FALSE,
                            CREATE_DEFAULT_ERROR_MODE | NORMAL_PRIORITY_CLASS, block, folder.c_str(), &si, &pi));
  EXPECT_EQ(WaitExitCode(pi.hProcess), 0u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);

  auto d = ReadDump(dump);
  EXPECT_EQ(d["argc"], "7");
  EXPECT_EQ(d["arg0"], ChildPath());
  EXPECT_EQ(d["arg1"], "dump");
  EXPECT_EQ(d["arg3"], "a b");
  EXPECT_EQ(d["arg4"], "c\"d");
  EXPECT_EQ(d["arg5"], "");
  EXPECT_EQ(d["arg6"], R"(x\\)");
  EXPECT_EQ(d["cmdline"], line);
  EXPECT_EQ(d["cwd"], folder);
  EXPECT_EQ(d["startup"], "1,10");
  EXPECT_EQ(d["var"], "from block");
  // Standard handles and the exit and idle channels (moved up out of the way), nothing else of
  // the parent's.
  EXPECT_EQ(d["fds"], "10,11,");

  const rv::process::LaunchRecord r = rv::process::LastLaunch();
  EXPECT_EQ(r.commandLine, line);
  EXPECT_EQ(r.creationFlags, 0x4000020u);
  EXPECT_EQ(r.currentDirectory, folder);
  EXPECT_EQ(r.startupFlags, STARTF_USESHOWWINDOW);
  EXPECT_EQ(r.showWindow, SW_SHOWDEFAULT);
  EXPECT_TRUE(r.environmentGiven);
  EXPECT_FALSE(r.hasApplicationName);
  EXPECT_EQ(r.program, ChildPath());
  EXPECT_EQ(r.error, 0u);

  // Without a block the caller's environment goes; without a folder the caller's folder.
  rv::test::ScopedEnv var("RV_TEST_VAR", "inherited");
  rv::test::ChangeDir here(dir.path());
  HANDLE h = Start(Quoted(ChildWindowsPath()) + " dump dump2.txt");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitExitCode(h), 0u);
  CloseHandle(h);
  d = ReadDump(dir / "dump2.txt");
  EXPECT_EQ(d["var"], "inherited");
  EXPECT_EQ(d["cwd"], folder);
  EXPECT_EQ(d["startup"], "0,0");
}

// The program file a command line starts, or "error N".
std::string WhichRan(const std::string& commandLine) {
  HANDLE h = Start(commandLine + " exit 0");
  if (h == nullptr) return "error " + std::to_string(GetLastError());
  WaitExitCode(h);
  CloseHandle(h);
  return rv::process::LastLaunch().program;
}

TEST(CreateProcess, FindsProgramsByTheWindowsRules) {
  TempDir dir;
  const std::string cwd = dir / "cwd";
  const std::string onPath = dir / "onpath";
  const std::string spaced = dir / "a b";
  for (const auto& d : {cwd, onPath, spaced}) std::filesystem::create_directory(d);
  rv::test::SymlinkTo(ChildPath(), cwd + "/here");
  rv::test::SymlinkTo(ChildPath(), cwd + "/rvchild");  // loses to the program's own folder
  rv::test::SymlinkTo(ChildPath(), cwd + "/tool.bin");
  rv::test::SymlinkTo(ChildPath(), onPath + "/far");
  rv::test::SymlinkTo(ChildPath(), onPath + "/here");  // loses to the current folder
  rv::test::SymlinkTo(ChildPath(), spaced + "/tool");
  rv::test::ChangeDir here(cwd);
  rv::test::ScopedEnv path("PATH", onPath + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

  struct Case {
    std::string line;
    std::string ran;
  } cases[] = {
      {"rvchild", ChildPath()},                       // the calling program's folder first
      {"here", cwd + "/here"},                        // then the current folder
      {"far", onPath + "/far"},                       // then PATH
      {"HERE.EXE", "error 2"},                        // names keep their case on Linux
      {"here.exe", cwd + "/here"},                    // X.exe runs X
      {"here.", cwd + "/here"},                       // a final dot: exactly that name
      {"tool.bin", cwd + "/tool.bin"},                // an extension: nothing added
      {R"(.\here)", cwd + "/./here"},                 // relative paths, either slash
      {"./here.exe", cwd + "/./here"},
      {Quoted(Win(spaced) + R"(\tool.exe)"), spaced + "/tool"},
      {Win(spaced) + R"(\tool.exe)", spaced + "/tool"},  // unquoted with a blank: tried left to right
      {Quoted(spaced + "/tool"), spaced + "/tool"},      // a Linux path works too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(WhichRan(c.line), c.ran);
  }
}

TEST(CreateProcess, ApplicationNameIsUsedExactly) {
  TempDir dir;
  const std::string dump = dir / "dump.txt";
  std::string line = "anything dump " + Quoted(Win(dump)) + " x";
  STARTUPINFOA si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi{};
  const std::string app = ChildWindowsPath();
  ASSERT_TRUE(CreateProcess(app.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(WaitExitCode(pi.hProcess), 0u);
  CloseHandle(pi.hProcess);
  CloseHandle(pi.hThread);
  auto d = ReadDump(dump);
  EXPECT_EQ(d["arg0"], ChildPath());
  EXPECT_EQ(d["arg3"], "x");
  EXPECT_EQ(d["cmdline"], line);

  // No ".exe" added and no search for an application name.
  rv::test::ChangeDir here(dir.path());
  rv::test::SymlinkTo(ChildPath(), dir / "plain.exe");
  EXPECT_FALSE(CreateProcess("plain", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(CreateProcess("rvchild", line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(CreateProcess, FailuresSetWindowsErrors) {
  TempDir dir;
  rv::test::WriteFile(dir / "readonly.exe", "data", 0644);
  rv::test::WriteFile(dir / "notaprogram.exe", "just text, no interpreter line\n", 0755);
  const std::string child = Quoted(ChildWindowsPath());
  struct Case {
    std::string line;
    const char* directory;
    DWORD error;
  } cases[] = {
      {"no_such_program_here", nullptr, ERROR_FILE_NOT_FOUND},
      {Win(dir / "missing.exe"), nullptr, ERROR_FILE_NOT_FOUND},
      {Win(dir / "nodir") + R"(\x.exe)", nullptr, ERROR_PATH_NOT_FOUND},
      // Unquoted with a blank: the first try ("...\no.exe") gives the error.
      {Win(dir / "no dir") + R"(\x.exe)", nullptr, ERROR_FILE_NOT_FOUND},
      {Quoted(Win(dir / "nodir/x.exe")), nullptr, ERROR_PATH_NOT_FOUND},
      {R"(C:\Windows\notepad.exe)", nullptr, ERROR_PATH_NOT_FOUND},
      {child + " exit 0", R"(Z:\no\such\folder)", ERROR_PATH_NOT_FOUND},
      {child + " exit 0", R"(C:\)", ERROR_PATH_NOT_FOUND},
      {Quoted(Win(dir / "readonly.exe")), nullptr, ERROR_ACCESS_DENIED},
      {Quoted(Win(dir / "notaprogram.exe")), nullptr, ERROR_BAD_EXE_FORMAT},
      {"\"" + Win(dir / "x.exe"), nullptr, ERROR_INVALID_PARAMETER},  // unbalanced quotes
      {child + " dump \"open", nullptr, ERROR_INVALID_PARAMETER},
      {"", nullptr, ERROR_INVALID_PARAMETER},
      {"   ", nullptr, ERROR_INVALID_PARAMETER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    SetLastError(0);
    EXPECT_EQ(Start(c.line, c.directory), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
    EXPECT_EQ(rv::process::LastLaunch().error, c.error);
  }
}

TEST(OpenProcess, SharesTheObjectOfOurOwnChild) {
  HANDLE started = Start(Quoted(ChildWindowsPath()) + " sleep 300");
  ASSERT_NE(started, nullptr);
  const DWORD pid = GetProcessId(started);
  CloseHandle(started);  // the child runs on without a handle, as after WinExec

  // Rights for waiting only (STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE).
  HANDLE h = OpenProcess(STANDARD_RIGHTS_REQUIRED | SYNCHRONIZE, FALSE, pid);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeProcess(h, &code));  // no query right on this handle
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(TerminateProcess(h, 1));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // While a handle holds the ended process, it can be opened again and tells its exit code.
  HANDLE again = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, pid);
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(GetExitCodeProcess(again, &code));
  EXPECT_EQ(code, 0u);
  CloseHandle(again);
  CloseHandle(h);
}

TEST(OpenProcess, ProcessesStartedElsewhere) {
  // A process this runtime did not start.
  pid_t pid = 0;
  char arg0[] = "sleep", arg1[] = "30";
  char* argv[] = {arg0, arg1, nullptr};
  ASSERT_EQ(posix_spawnp(&pid, "sleep", nullptr, nullptr, argv, environ), 0);

  HANDLE h = OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid));
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  ASSERT_TRUE(TerminateProcess(h, 9));
  EXPECT_EQ(WaitForSingleObject(h, 10000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, 9u);
  CloseHandle(h);
  ::waitpid(pid, nullptr, 0);  // ours by Linux's count, so ours to collect

  SetLastError(0);
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(OpenProcess(PROCESS_ALL_ACCESS, FALSE, static_cast<DWORD>(pid)), nullptr);  // gone now
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(OpenProcess, TheCurrentProcess) {
  EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, GetCurrentProcessId());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
  DWORD code = 0;
  EXPECT_TRUE(GetExitCodeProcess(h, &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_TRUE(GetExitCodeProcess(GetCurrentProcess(), &code));
  EXPECT_EQ(code, STILL_ACTIVE);
  CloseHandle(h);
}

TEST(CommandLine, RebuiltWhenNotStartedByTheRuntime) {
  // ctest (or a shell) started this test program, so the line is rebuilt from its arguments.
  const std::string line = GetCommandLine();
  const std::string self = rv::paths::ProgramToWindows(rv::paths::ExecutablePath());
  EXPECT_EQ(line.substr(0, self.size()), self);
  STARTUPINFOA si;
  GetStartupInfo(&si);
  EXPECT_EQ(si.dwFlags, 0u);
  EXPECT_EQ(si.cb, sizeof si);
}

}  // namespace
