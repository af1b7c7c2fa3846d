// WinExec and ShellExecute: result conventions, programs started directly, the opener for URLs
// and documents, and the recorder tests use.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/paths.h"
#include "platform/process/process.h"
#include "platform/process/tests/test_support.h"

namespace {

using rv::test::ChildPath;
using rv::test::ChildWindowsPath;
using rv::test::ReadDump;
using rv::test::TempDir;

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }
std::string Win(const std::string& p) { return rv::paths::ToWindows(p); }
// ShellExecute hands its result back as an HINSTANCE whose integer value is the code: above 32
// means success, and smaller values are SE_ERR codes.
INT_PTR Result(HINSTANCE h) { return reinterpret_cast<INT_PTR>(h); }

// A started program has no handle here: wait for the file it writes.
std::map<std::string, std::string> WaitForDump(const std::string& path) {
  // Polls up to 500 times at 10 ms, about 5 s, because WinExec and ShellExecute give no process
  // handle to wait on.
  for (int i = 0; i < 500; ++i) {
    auto d = ReadDump(path);
    if (d.count("var")) return d;  // the last line written
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // On timeout an empty map makes the caller's field checks fail instead of hanging the test.
  return {};
}

// WinExec returns more than 31 when the program starts. When it fails, it returns the mapped error
// code, or 0 for an unbalanced quote.
TEST(WinExec, StartsCommandLinesAndMapsFailures) {
  TempDir dir;
  const std::string dump = dir / "dump.txt";
  EXPECT_GT(WinExec((Quoted(ChildWindowsPath()) + " dump " + Quoted(Win(dump))).c_str(), SW_SHOWNORMAL), 31u);
  auto d = WaitForDump(dump);
  EXPECT_EQ(d["arg1"], "dump");
  // The startup entry is "flags,show state". WinExec sets STARTF_USESHOWWINDOW and passes its show
  // command, so SW_SHOWNORMAL gives "1,1".
  EXPECT_EQ(d["startup"], "1,1");

  rv::test::WriteFile(dir / "text.exe", "not a program\n", 0755);
  struct Case {
    std::string line;
    UINT result;
  } cases[] = {
      {"no_such_program_here", ERROR_FILE_NOT_FOUND},
      {Win(dir / "nodir") + R"(\x.exe)", ERROR_PATH_NOT_FOUND},
      {Quoted(Win(dir / "text.exe")), ERROR_BAD_FORMAT},
      {"\"unbalanced", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(WinExec(c.line.c_str(), SW_SHOWNORMAL), c.result);
  }
}

// While a ShellRecorder exists, each ShellExecute call is recorded and gets the recorder's answer,
// which is 42 until SetAnswer changes it. Nothing is started, and a null verb is stored as "".
TEST(ShellExecute, RecorderKeepsEveryCallAndStartsNothing) {
  HWND owner = reinterpret_cast<HWND>(0x1234);
  {
    rv::process::ShellRecorder recorder;
    EXPECT_EQ(Result(ShellExecute(owner, "open", "http://example.com/a", nullptr, nullptr, SW_SHOWNORMAL)), 42);
    recorder.SetAnswer(SE_ERR_NOASSOC);
    EXPECT_EQ(Result(ShellExecute(nullptr, nullptr, "mailto:x@example.com", "p", "Z:\\", SW_SHOW)), SE_ERR_NOASSOC);
    const auto calls = recorder.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].hwnd, owner);
    EXPECT_EQ(calls[0].verb, "open");
    EXPECT_EQ(calls[0].file, "http://example.com/a");
    EXPECT_EQ(calls[0].showCommand, SW_SHOWNORMAL);
    EXPECT_EQ(calls[1].verb, "");
    EXPECT_EQ(calls[1].parameters, "p");
    EXPECT_EQ(calls[1].directory, "Z:\\");
  }
  // Without a recorder a URL goes to the opener, which fails here.
  rv::test::ScopedEnv opener("RINGVALE_OPENER", "/nonexistent/opener");
  // The recorder is gone by now, so the URL goes to the opener named by RINGVALE_OPENER, and an
  // opener that cannot start yields SE_ERR_NOASSOC.
  EXPECT_EQ(Result(ShellExecute(nullptr, "open", "http://example.com/a", nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_NOASSOC);
}

// The opener variable holds a whole command line. Here it runs the helper in dump mode, so arg3 is
// the target the opener received, after arg0, "dump" and the dump path.
TEST(ShellExecute, UrlsAndDocumentsGoToTheOpener) {
  TempDir dir;
  const std::string dump = dir / "dump.txt";
  rv::test::ScopedEnv opener("RINGVALE_OPENER", Quoted(ChildPath()) + " dump " + Quoted(dump));

  const char* url = "https://example.com/a b?x=1&y=\"2\"";
  EXPECT_GT(Result(ShellExecute(nullptr, "open", url, nullptr, nullptr, SW_SHOWNORMAL)), 32);
  // No polling is needed because the call waits for the opener to exit, as the failing-opener
  // check at the end relies on. The URL arrives as one argument with its blank, ampersand and
  // quotes intact.
  EXPECT_EQ(ReadDump(dump)["arg3"], url);

  rv::test::WriteFile(dir / "notes.txt", "hello");
  std::filesystem::remove(dump);
  // The verb matches in any case, and the Windows document path reaches the opener in Linux form.
  EXPECT_GT(Result(ShellExecute(nullptr, "OPEN", Win(dir / "notes.txt").c_str(), nullptr, nullptr, SW_SHOW)), 32);
  EXPECT_EQ(ReadDump(dump)["arg3"], dir / "notes.txt");
  // Relative to the given folder.
  std::filesystem::remove(dump);
  EXPECT_GT(Result(ShellExecute(nullptr, "open", "notes.txt", nullptr, Win(dir.path()).c_str(), SW_SHOW)), 32);
  EXPECT_EQ(ReadDump(dump)["arg3"], dir / "notes.txt");

  // A missing file gives SE_ERR_FNF, a missing folder or another drive gives SE_ERR_PNF, an empty
  // name gives SE_ERR_FNF, and a verb other than open gives SE_ERR_NOASSOC.
  struct Case {
    std::string file;
    const char* verb;
    INT_PTR result;
  } cases[] = {
      {Win(dir / "missing.txt"), "open", SE_ERR_FNF},
      {Win(dir / "nodir/missing.txt"), "open", SE_ERR_PNF},
      {R"(C:\boot.ini)", "open", SE_ERR_PNF},
      {"", "open", SE_ERR_FNF},
      {Win(dir / "notes.txt"), "print", SE_ERR_NOASSOC},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    EXPECT_EQ(Result(ShellExecute(nullptr, c.verb, c.file.c_str(), nullptr, nullptr, SW_SHOW)), c.result);
  }

  // An opener that reports failure makes the call fail.
  rv::test::ScopedEnv failing("RINGVALE_OPENER", Quoted(ChildPath()) + " exit 4");
  EXPECT_EQ(Result(ShellExecute(nullptr, "open", "http://example.com", nullptr, nullptr, SW_SHOW)), SE_ERR_NOASSOC);
}

// A program file is started itself. Its command line is the quoted Windows program path, a blank
// and the parameters, and it runs in the given folder. SW_SHOWMAXIMIZED arrives as "1,3".
TEST(ShellExecute, ProgramsStartDirectly) {
  TempDir dir;
  // Programs never reach the opener, even a broken one.
  rv::test::ScopedEnv opener("RINGVALE_OPENER", "/nonexistent/opener");
  const std::string params = "dump dump.txt \"two words\"";
  EXPECT_GT(Result(ShellExecute(nullptr, "open", ChildWindowsPath().c_str(), params.c_str(), Win(dir.path()).c_str(),
                                SW_SHOWMAXIMIZED)),
            32);
  auto d = WaitForDump(dir / "dump.txt");
  EXPECT_EQ(d["arg0"], ChildPath());
  EXPECT_EQ(d["arg3"], "two words");
  EXPECT_EQ(d["cwd"], Win(dir.path()));
  EXPECT_EQ(d["startup"], "1,3");
  EXPECT_EQ(d["cmdline"], Quoted(ChildWindowsPath()) + " " + params);

  // A missing program maps to SE_ERR_FNF and a missing working folder to SE_ERR_PNF.
  EXPECT_EQ(Result(ShellExecute(nullptr, "open", Win(dir / "missing.exe").c_str(), nullptr, nullptr, SW_SHOW)),
            SE_ERR_FNF);
  EXPECT_EQ(Result(ShellExecute(nullptr, "open", ChildWindowsPath().c_str(), nullptr, R"(Z:\no\such\dir)", SW_SHOW)),
            SE_ERR_PNF);
}

}  // namespace
