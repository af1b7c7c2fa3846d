// Windows paths outside, Linux paths inside.
#include <gtest/gtest.h>

#include "platform/process/paths.h"
#include "platform/process/tests/test_support.h"

namespace rv::paths {
namespace {

// ToLinux treats drive Z, in either case, as the Linux root and turns backslashes into slashes.
// "Z:" and "Z:\" both give "/", and a drive-relative "Z:rel" just loses its prefix. Paths already
// in Linux form pass through unchanged, while any other drive or a UNC path gives no value.
TEST(Paths, WindowsToLinux) {
  struct Case {
    const char* windows;
    const char* expected;  // nullptr: not reachable
  } cases[] = {
      {R"(Z:\opt\x\MainApp.exe)", "/opt/x/MainApp.exe"},
      {R"(z:\opt\x)", "/opt/x"},
      {"Z:", "/"},
      {R"(Z:\)", "/"},
      {"Z:/opt/x", "/opt/x"},
      {R"(Z:rel\x)", "rel/x"},
      {R"(\opt\x)", "/opt/x"},
      {R"(.\Helper.exe)", "./Helper.exe"},
      {R"(..\up\x)", "../up/x"},
      {"/already/linux", "/already/linux"},
      {"plain", "plain"},
      {R"(C:\Windows)", nullptr},
      {"c:", nullptr},
      {R"(\\server\share\x)", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.windows);
    const auto got = ToLinux(c.windows);
    // ASSERT_TRUE guards the dereference below; if it fails it leaves the whole test, so the
    // remaining cases are not run.
    if (c.expected) {
      ASSERT_TRUE(got.has_value());
      EXPECT_EQ(*got, c.expected);
    } else {
      EXPECT_FALSE(got.has_value());
    }
  }
}

// ToWindows puts "Z:" in front of absolute paths and flips every slash, while relative paths only
// get their slashes flipped. ProgramToWindows also appends ".exe" but keeps an existing ".EXE"
// whatever its case.
TEST(Paths, LinuxToWindowsAndProgramNames) {
  EXPECT_EQ(ToWindows("/opt/x/MainApp"), R"(Z:\opt\x\MainApp)");
  EXPECT_EQ(ToWindows("/"), R"(Z:\)");
  EXPECT_EQ(ToWindows("rel/x"), R"(rel\x)");
  EXPECT_EQ(ProgramToWindows("/opt/x/MainApp"), R"(Z:\opt\x\MainApp.exe)");
  EXPECT_EQ(ProgramToWindows("/opt/x/Tool.EXE"), R"(Z:\opt\x\Tool.EXE)");
  // A round trip gives the Linux path back.
  EXPECT_EQ(*ToLinux(ToWindows("/opt/x/a b/c")), "/opt/x/a b/c");
}

// FindProgramFile returns a real X.exe when one exists and otherwise drops ".exe" to find the bare
// Linux binary. A missing file or a directory gives "".
TEST(Paths, ExeNamesFindBareBinaries) {
  rv::test::TempDir dir;
  rv::test::WriteFile(dir / "Bare", "", 0755);
  rv::test::WriteFile(dir / "Both", "", 0755);
  rv::test::WriteFile(dir / "Both.exe", "", 0755);
  EXPECT_EQ(FindProgramFile(dir / "Bare.exe"), dir / "Bare");
  EXPECT_EQ(FindProgramFile(dir / "Bare"), dir / "Bare");
  EXPECT_EQ(FindProgramFile(dir / "Both.exe"), dir / "Both.exe");  // a real X.exe comes first
  EXPECT_EQ(FindProgramFile(dir / "Missing.exe"), "");
  EXPECT_EQ(FindProgramFile(dir.path()), "");  // a folder is no program
}

// GetCurrentDirectory uses the Windows return rule. On success it returns the length without the
// NUL, for example 3 for "Z:\". If the buffer is too small it returns the size needed, counting
// the NUL.
TEST(Paths, CurrentDirectoryInWindowsForm) {
  rv::test::TempDir dir;
  rv::test::ChangeDir here(dir.path());
  const std::string expected = ToWindows(dir.path());
  char buf[4096];
  EXPECT_EQ(GetCurrentDirectory(sizeof buf, buf), expected.size());
  EXPECT_EQ(std::string(buf), expected);
  // Too small: the size needed, NUL included.
  EXPECT_EQ(GetCurrentDirectory(3, buf), expected.size() + 1);

  ASSERT_TRUE(SetCurrentDirectory(R"(Z:\)"));
  EXPECT_EQ(GetCurrentDirectory(sizeof buf, buf), 3u);
  EXPECT_STREQ(buf, R"(Z:\)");
  // A drive other than Z cannot be reached, so the call fails with ERROR_PATH_NOT_FOUND.
  EXPECT_FALSE(SetCurrentDirectory(R"(C:\Windows)"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
}

}  // namespace
}  // namespace rv::paths
