// Modules: HMODULE is the load base; file names in Windows form with the XP buffer rule;
// LoadLibrary's name rules; GetProcAddress sees only the module's own exports.
#include <climits>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/process/module.h"
#include "platform/process/paths.h"
#include "platform/process/tests/test_support.h"

namespace {

// Falls back to the given path when realpath fails. A loaded module's file name is expected in its
// resolved form.
std::string RealPath(const std::string& p) {
  char buf[PATH_MAX];
  return ::realpath(p.c_str(), buf) ? buf : p;
}

// Its address lies inside the main program, which is what ties address lookups to that program's
// handle.
int LocalFunction() { return 1; }

TEST(Modules, MainProgramHandleAndName) {
  HMODULE self = GetModuleHandle(nullptr);
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(rv::module::ModuleFromAddress(reinterpret_cast<const void*>(&LocalFunction)), self);
  HMODULE fromAddress = nullptr;
  ASSERT_TRUE(GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                                reinterpret_cast<LPCSTR>(&LocalFunction), &fromAddress));
  EXPECT_EQ(fromAddress, self);

  const std::string expected = rv::paths::ProgramToWindows(rv::paths::ExecutablePath());
  // 17 is the length of "process_tests.exe", so this checks the tail of the path.
  ASSERT_EQ(expected.substr(expected.size() - 17), "process_tests.exe");
  EXPECT_EQ(expected.substr(0, 3), "Z:\\");
  char buf[4096];
  // The result is the length without the NUL, and the buffer is large enough for all of it.
  EXPECT_EQ(GetModuleFileName(nullptr, buf, sizeof buf), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  EXPECT_EQ(GetModuleFileName(self, buf, sizeof buf), expected.size());
  // Found by its Windows name too.
  EXPECT_EQ(GetModuleHandle("process_tests.exe"), self);
}

TEST(Modules, FileNameBufferRulesOfWindowsXp) {
  const std::string path = rv::paths::ProgramToWindows(rv::paths::ExecutablePath());
  const DWORD len = static_cast<DWORD>(path.size());
  struct Case {
    DWORD size;
    DWORD result;
    DWORD copied;      // characters that must match the path
    bool terminated;   // a NUL follows them
    // The test sets this value before each call, so matching it means the call did not set an
    // error.
    DWORD lastError;   // 0xFFFF: left as it was
  } cases[] = {
      {len + 10, len, len, true, 0xFFFF},
      {len + 1, len, len, true, 0xFFFF},
      {len, len, len, false, ERROR_SUCCESS},  // no room for the NUL: truncated, no error
      {5, 5, 5, false, ERROR_SUCCESS},
      {1, 1, 1, false, ERROR_SUCCESS},
      {0, 0, 0, false, ERROR_INSUFFICIENT_BUFFER},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // The buffer is prefilled with '#' so that any byte written past nSize would show at
    // buf[copied].
    std::vector<char> buf(len + 20, '#');
    SetLastError(0xFFFF);
    // With nSize equal to the length, the whole path is copied but no NUL follows, and success is
    // reported. With nSize 0, nothing is copied and ERROR_INSUFFICIENT_BUFFER is set.
    EXPECT_EQ(GetModuleFileName(nullptr, buf.data(), c.size), c.result);
    EXPECT_EQ(std::string(buf.data(), c.copied), path.substr(0, c.copied));
    EXPECT_EQ(buf[c.copied], c.terminated ? '\0' : '#');  // nothing written past nSize
    EXPECT_EQ(GetLastError(), c.lastError);
  }
}

TEST(Modules, LoadLibraryNamesHandlesAndExports) {
  const std::string file = RV_TEST_MODULE;  // .../librvtestmod.so, beside this program
  HMODULE byDllName = LoadLibrary("rvtestmod.dll");
  ASSERT_NE(byDllName, nullptr) << GetLastError();
  HMODULE byLinuxPath = LoadLibrary(file.c_str());
  HMODULE byWindowsPath = LoadLibraryA(rv::paths::ToWindows(file).c_str());
  // All three name forms must give the one handle. Each LoadLibrary still adds a reference, which
  // is why three frees follow.
  EXPECT_EQ(byLinuxPath, byDllName);
  EXPECT_EQ(byWindowsPath, byDllName);
  // DLL names match without regard to case, and the library's own Linux file name finds it too.
  EXPECT_EQ(GetModuleHandle("RVTESTMOD.DLL"), byDllName);
  EXPECT_EQ(GetModuleHandle("librvtestmod.so"), byDllName);

  char buf[4096];
  const std::string windowsName = rv::paths::ToWindows(RealPath(file));
  EXPECT_EQ(GetModuleFileName(byDllName, buf, sizeof buf), windowsName.size());
  EXPECT_EQ(std::string(buf), windowsName);

  FARPROC answer = GetProcAddress(byDllName, "rv_test_module_answer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(reinterpret_cast<int (*)()>(reinterpret_cast<void*>(answer))(), 42);
  EXPECT_EQ(rv::module::ModuleFromAddress(reinterpret_cast<const void*>(answer)), byDllName);
  struct Missing {
    const char* name;
  } missing[] = {{"atoi"}, {"no_such_export"}, {"rv_test_module_Answer"}};
  for (const auto& m : missing) {
    SCOPED_TRACE(m.name);
    SetLastError(0);
    // The names include a lower-case mismatch, which must fail, so name matching is
    // case-sensitive.
    EXPECT_EQ(GetProcAddress(byDllName, m.name), nullptr);  // the C library's exports are not its own
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  }
  // An ordinal (MAKEINTRESOURCE(1)) is not resolved either.
  EXPECT_EQ(GetProcAddress(byDllName, MAKEINTRESOURCE(1)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // Three loads, three frees; then it is gone.
  EXPECT_TRUE(FreeLibrary(byDllName));
  EXPECT_TRUE(FreeLibrary(byDllName));
  // After two of three frees the module is still loaded. The third removes it, and lookup then
  // fails with ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleHandle("rvtestmod.dll"), byDllName);
  EXPECT_TRUE(FreeLibrary(byDllName));
  SetLastError(0);
  EXPECT_EQ(GetModuleHandle("rvtestmod.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

INT_PTR RegisteredFunction() { return 7; }

TEST(Modules, SystemLibrariesAreTheRuntime) {
  HMODULE self = GetModuleHandle(nullptr);
  for (const char* name : {"user32", "USER32.DLL", "kernel32.dll", "Shell32"}) {
    SCOPED_TRACE(name);
    // Each system DLL name resolves to the main program's handle. Every LoadLibrary is paired with
    // a FreeLibrary that succeeds.
    EXPECT_EQ(GetModuleHandle(name), self);
    EXPECT_EQ(LoadLibrary(name), self);
    EXPECT_TRUE(FreeLibrary(self));
  }
  // Only functions some area has registered are found.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(GetModuleHandle("user32"), "RvNeverRegistered"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // Once registered, the function is found through any system name, here user32.
  rv::module::RegisterSystemFunction("RvProbeFunction", &RegisteredFunction);
  FARPROC f = GetProcAddress(GetModuleHandle("user32"), "RvProbeFunction");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f(), 7);
  // A system name with a folder is an ordinary file name.
  EXPECT_EQ(LoadLibrary(R"(Z:\nowhere\user32.dll)"), nullptr);
}

TEST(Modules, Failures) {
  rv::test::TempDir dir;
  rv::test::WriteFile(dir / "fake.dll", "not a library");
  struct Case {
    std::string name;
    DWORD error;
  } cases[] = {
      {"no_such_library.dll", ERROR_MOD_NOT_FOUND},
      {dir / "missing.ocx", ERROR_MOD_NOT_FOUND},
      {R"(C:\Windows\system32\ole32.dll)", ERROR_MOD_NOT_FOUND},
      {rv::paths::ToWindows(dir / "fake.dll"), ERROR_BAD_EXE_FORMAT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(0);
    // A bare unknown name, a missing file, a system library given with a full folder and a file
    // that is not a library all fail; only the last gives ERROR_BAD_EXE_FORMAT.
    EXPECT_EQ(LoadLibrary(c.name.c_str()), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }

  // 0x1000 is not the base of any loaded module, so every call on it must fail.
  HMODULE bogus = reinterpret_cast<HMODULE>(static_cast<ULONG_PTR>(0x1000));
  char buf[64];
  EXPECT_EQ(GetModuleFileName(bogus, buf, sizeof buf), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(bogus, "x"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(FreeLibrary(bogus));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // An address inside a module is not its handle.
  HMODULE inside = reinterpret_cast<HMODULE>(reinterpret_cast<ULONG_PTR>(GetModuleHandle(nullptr)) + 16);
  // The base plus 16 is rejected, since a handle must equal a module's exact load base.
  EXPECT_EQ(GetModuleFileName(inside, buf, sizeof buf), 0u);
  EXPECT_EQ(GetModuleHandle("no_such_module.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  // The main program and modules loaded without LoadLibrary: freeing does nothing.
  EXPECT_TRUE(FreeLibrary(GetModuleHandle(nullptr)));
}

}  // namespace
