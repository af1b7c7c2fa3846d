// A real server module in a temporary prefix: registered with the built regsvr32, created by
// CLSID and by ProgID, called through its dispatch interface, its events sunk, unloaded, and
// unregistered, leaving the hive as it was. Also the failures a person can run into.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "platform/com/com.h"
#include "platform/com/reg_util.h"
#include "platform/com/tests/accumulator.h"
#include "platform/com/tests/hive_dump.h"
#include "platform/com/tests/test_util.h"
#include "platform/process/paths.h"

using rv::com::ComPtr;
using namespace rv::comtest;

namespace {

// Temporary directory created once for the suite, exported as RINGVALE_PREFIX and removed in
// TearDownTestSuite. The tests put their junk files in it.
std::string g_prefix;

struct RunResult {
  // Stays -1 when the pipe cannot be opened or the program does not exit normally.
  int exitCode = -1;
  std::string output;  // stdout and stderr
};

// Runs regsvr32 from RV_BIN_DIR, or from the current directory when that is unset. It goes through
// the shell with stderr merged into stdout, and all output is collected. pclose waits for the
// program and returns the wait status decoded here.
RunResult RunRegsvr32(const std::string& args) {
  const char* bin = std::getenv("RV_BIN_DIR");
  std::string command = std::string(bin != nullptr ? bin : ".") + "/regsvr32 " + args + " 2>&1";
  RunResult r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return r;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe) != nullptr) r.output += buf;
  int status = ::pclose(pipe);
  r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// Single-quotes an argument for the shell, so the backslashes of Windows paths reach regsvr32
// unchanged.
std::string Quote(const std::string& s) { return "'" + s + "'"; }

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/rv-com-XXXXXX";
    // mkdtemp replaces the XXXXXX in dir in place, so dir holds the created path afterwards.
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
    // Something of another application is already installed.
    rv::com::reg::SetKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Corvane\\Tonesift", std::nullopt, "Threshold",
                         std::string("12"));
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_prefix); }

  // Every test runs on an initialized thread, balanced by CoUninitialize in TearDown.
  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  void TearDown() override { CoUninitialize(); }
};

}  // namespace

TEST_F(ServerTest, RegisterCreateUseAndUnregister) {
  // Taken before regsvr32 runs, so the final comparison covers both what the child process wrote
  // and what unregistering removed.
  const std::string before = DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE");

  // Registered by its Windows path, as a person would type it.
  const std::string windowsPath = rv::paths::ToWindows(RV_TEST_SERVER);
  // With /s the output must be empty. The paths written must equal the Windows form that was
  // given.
  RunResult reg = RunRegsvr32("/s " + Quote(windowsPath));
  ASSERT_EQ(reg.exitCode, 0) << reg.output;
  EXPECT_EQ(reg.output, "") << "silent";
  const std::string clsidKey = "CLSID\\" + rv::com::GuidToString(kClsidAccumulator);
  EXPECT_EQ(rv::com::reg::GetString(HKEY_CLASSES_ROOT, clsidKey + "\\InprocServer32"), windowsPath);
  EXPECT_EQ(rv::com::reg::GetString(HKEY_CLASSES_ROOT, clsidKey + "\\MiscStatus\\1"), "132497");
  EXPECT_EQ(rv::com::reg::GetString(HKEY_CLASSES_ROOT,
                                    "TypeLib\\" + rv::com::GuidToString(kLibId) + "\\1.0\\0\\win32"),
            windowsPath);

  {
    // By CLSID: the module is loaded once for any number of objects.
    ComPtr<IDispatch> first, second;
    ASSERT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, first.PutVoid()),
              S_OK);
    ASSERT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, CLSCTX_ALL, IID_IDispatch, second.PutVoid()), S_OK);
    // Both creations, with different context flags, share one loaded module.
    EXPECT_EQ(rv::com::LoadedServerCount(), 1u);
    EXPECT_EQ(Show(rv::com::CallMember(first.Get(), kAdd, {40}).value), "I4:40");
    // The second result is 2 rather than 42, which shows the two objects keep separate totals.
    EXPECT_EQ(Show(rv::com::CallMember(second.Get(), kAdd, {2}).value), "I4:2");

    // Late bound, by ProgID and member names, as a script does.
    for (const char* progId : {kProgId, kVersionIndependentProgId}) {
      ComPtr<IDispatch> object;
      ASSERT_EQ(rv::com::CreateObject(progId, &object), S_OK) << progId;
      // Names resolve through GetDispID: "TOTAL" still finds the property, and the string argument
      // "5" ends up as the integer total 5.
      DISPID add = rv::com::GetDispID(object.Get(), "Add");
      ASSERT_EQ(add, kAdd);
      rv::com::CallMember(object.Get(), add, {"5"});
      EXPECT_EQ(Show(rv::com::GetProperty(object.Get(), rv::com::GetDispID(object.Get(), "TOTAL")).value), "I4:5");
      // A failing member surfaces as DISP_E_EXCEPTION, with the server's code in the EXCEPINFO
      // scode.
      rv::com::CallResult failed = rv::com::CallMember(object.Get(), rv::com::GetDispID(object.Get(), "Fail"), {"no"});
      EXPECT_EQ(failed.hr, DISP_E_EXCEPTION);
      EXPECT_EQ(failed.excep.scode, kFailCode);
    }

    // Events from the module reach a sink of the host.
    std::vector<std::string> log;
    ComPtr<RecordingSink> sink = rv::com::MakeObject<RecordingSink>("host", &log);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(first.As(IID_IConnectionPointContainer, &container), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(kIidAccumulatorEvents, point.Put()), S_OK);
    DWORD cookie = 0;
    // Ping then raises two events, dispatch ids 1 and 2. RecordingSink logs each as its name, the
    // id and the arguments.
    ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
    rv::com::CallMember(first.Get(), kPing, {"ring"});
    EXPECT_EQ(log, (std::vector<std::string>{"host 1 ring", "host 2 I4:1"}));
    EXPECT_EQ(point->Unadvise(cookie), S_OK);

    // In use: the module stays.
    CoFreeUnusedLibraries();
    EXPECT_EQ(rv::com::LoadedServerCount(), 1u);
  }
  // Nothing of it is left in use: it goes.
  CoFreeUnusedLibraries();
  EXPECT_EQ(rv::com::LoadedServerCount(), 0u);

  // This time it is unregistered by the native path. The hive must be exactly as before, and
  // creation then finds no class.
  RunResult unreg = RunRegsvr32("/u /s " + Quote(RV_TEST_SERVER));
  ASSERT_EQ(unreg.exitCode, 0) << unreg.output;
  EXPECT_EQ(DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before);
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, CLSCTX_ALL, IID_IDispatch, &p), REGDB_E_CLASSNOTREG);
}

TEST_F(ServerTest, Regsvr32ReportsAndExits) {
  const std::string module = RV_TEST_SERVER;
  // The cases run in order and depend on it: the first registers and -U unregisters, so the later
  // /u finds no type library and fails with exit code 5. Exit code 3 means the module did not
  // load, 4 means the entry point is missing, and 1 means a usage error.
  struct Case {
    std::string args;
    int exitCode;
    std::string says;
  } cases[] = {
      {Quote(module), 0, "DllRegisterServer in " + module + " succeeded."},
      {"-U " + Quote(module), 0, "DllUnregisterServer in " + module + " succeeded."},
      // Unregistering what is not registered: the type library is not there.
      {"/u " + Quote(module), 5, "DllUnregisterServer in " + module + " failed. Return code was: 0x80040200"},
      {Quote(g_prefix + "/missing.dll"), 3,
       "LoadLibrary(\"" + g_prefix + "/missing.dll\") failed - The specified module could not be found."},
      {Quote(RV_NOENTRY_MODULE), 4,
       std::string(RV_NOENTRY_MODULE) + " was loaded, but the DllRegisterServer entry point was not found."},
      {"", 1, "Usage: regsvr32"},
      {"/x " + Quote(module), 1, "Usage: regsvr32"},
  };
  for (const Case& c : cases) {
    RunResult r = RunRegsvr32(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << c.args << "\n" << r.output;
    // Every message, usage included, carries the RegSvr32 caption.
    EXPECT_NE(r.output.find("RegSvr32"), std::string::npos) << "the caption";
  }
  // A file that is no module at all.
  const std::string junk = g_prefix + "/junk.dll";
  // A text file is refused at load time with the same exit code as a missing file.
  std::ofstream(junk) << "not a module";
  EXPECT_EQ(RunRegsvr32("/s " + Quote(junk)).exitCode, 3);
}

TEST_F(ServerTest, BrokenRegistrationsFailCleanly) {
  const std::string junk = g_prefix + "/garbage.dll";
  std::ofstream(junk) << "not a module";
  // Each case writes a different InprocServer32 path under one test CLSID and names the error
  // creation must return.
  struct Case {
    const char* what;
    std::string path;
    HRESULT hr;
  } cases[] = {
      {"missing file", rv::paths::ToWindows(g_prefix + "/gone.dll"), HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"not a module", rv::paths::ToWindows(junk), HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)},
      {"no entry points", RV_NOENTRY_MODULE, CO_E_ERRORINDLL},
      // Registered under a class the module does not serve.
      {"class not served", RV_TEST_SERVER, CLASS_E_CLASSNOTAVAILABLE},
  };
  const CLSID clsid = rv::com::MakeGuid("{0D6B8E77-9A0C-4C3F-8E2A-5B4F1C7D9E01}");
  const std::string key = "CLSID\\" + rv::com::GuidToString(clsid);
  for (const Case& c : cases) {
    // SetKey replaces the previous case's path, so each creation sees only its own.
    rv::com::reg::SetKey(HKEY_CLASSES_ROOT, key + "\\InprocServer32", c.path);
    void* p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &p), c.hr) << c.what;
    EXPECT_EQ(p, nullptr);
  }
  // After the key is removed, any module loaded by the failed creations must unload, leaving none.
  rv::com::reg::DeleteTree(HKEY_CLASSES_ROOT, key);
  CoFreeUnusedLibraries();
  EXPECT_EQ(rv::com::LoadedServerCount(), 0u);
}
