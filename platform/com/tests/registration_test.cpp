// Self-registration keys, their removal, and the class look-up of the COM library, on an
// in-memory hive.
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/com/reg_util.h"
#include "platform/com/tests/accumulator.h"
#include "platform/com/tests/hive_dump.h"
#include "platform/process/module.h"

using namespace rv::comtest;
using rv::com::GuidToString;

namespace {

// Windows-style path recorded as the InprocServer32 value, as the ToolboxBitmap32 prefix and as
// the type library's win32 entry.
constexpr const char* kPath = "Z:\\opt\\ringvale\\comtestsrv.dll";

// Each field here becomes a key or value checked in WritesTheWindowsLayout. For example,
// miscStatus 132497 becomes MiscStatus\1 and toolboxBitmap 1 becomes the ",1" after kPath.
// Unregistering takes the same data, so it knows which ProgID keys to remove.
rv::com::ClassRegistration Registration() {
  rv::com::ClassRegistration r;
  r.name = "Accumulator Control";
  r.progId = kProgId;
  r.versionIndependentProgId = kVersionIndependentProgId;
  r.control = true;
  r.insertable = true;
  r.miscStatus = 132497;
  r.toolboxBitmap = 1;
  r.typeLib = kLibId;
  r.version = "1.0";
  return r;
}

// Reads a string under HKEY_CLASSES_ROOT, taking the default value when name is null. An absent
// value becomes the text <missing>, so a failed expectation still prints something readable.
std::string Value(const std::string& key, const char* name = nullptr) {
  return rv::com::reg::GetString(HKEY_CLASSES_ROOT, key, name).value_or("<missing>");
}

// The type library goes first, and a failure there returns before any class key is written.
HRESULT RegisterAll() {
  HRESULT hr = RegisterTypeLib(AccumulatorLibrary(), kPath, "Z:\\opt\\ringvale");
  if (FAILED(hr)) return hr;
  return rv::com::RegisterServerClass(kClsidAccumulator, Registration(), kPath);
}

// Removes in the reverse order of RegisterAll: first library version 1.0 for locale 0 on win32,
// then the class keys.
HRESULT UnregisterAll() {
  HRESULT hr = UnRegisterTypeLib(kLibId, 1, 0, 0, SYS_WIN32);
  if (FAILED(hr)) return hr;
  return rv::com::UnregisterServerClass(kClsidAccumulator, Registration());
}

// Each test starts and ends on a fresh in-memory hive, so keys written by one test are never seen
// by the next.
class RegistrationTest : public ::testing::Test {
 protected:
  RegistrationTest() { rv::registry::UseMemoryHive(); }
  ~RegistrationTest() override { rv::registry::UseMemoryHive(); }
};

}  // namespace

TEST_F(RegistrationTest, WritesTheWindowsLayout) {
  ASSERT_EQ(RegisterAll(), S_OK);
  const std::string clsid = "CLSID\\" + GuidToString(kClsidAccumulator);
  const std::string libid = GuidToString(kLibId);
  const std::string iid = "Interface\\" + GuidToString(kIidAccumulator);
  // The value expected as ProxyStubClsid32 of the dispatch interface.
  const std::string psDispatch = "{00020420-0000-0000-C000-000000000046}";
  struct Expect {
    std::string key;
    const char* name;
    std::string value;
  } expected[] = {
      {clsid, nullptr, "Accumulator Control"},
      {clsid + "\\InprocServer32", nullptr, kPath},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", nullptr, kProgId},
      {clsid + "\\VersionIndependentProgID", nullptr, kVersionIndependentProgId},
      {clsid + "\\MiscStatus", nullptr, "0"},
      {clsid + "\\MiscStatus\\1", nullptr, "132497"},
      {clsid + "\\ToolboxBitmap32", nullptr, std::string(kPath) + ",1"},
      {clsid + "\\TypeLib", nullptr, libid},
      {clsid + "\\Version", nullptr, "1.0"},
      {kProgId, nullptr, "Accumulator Control"},
      {std::string(kProgId) + "\\CLSID", nullptr, GuidToString(kClsidAccumulator)},
      {std::string(kVersionIndependentProgId) + "\\CLSID", nullptr, GuidToString(kClsidAccumulator)},
      {std::string(kVersionIndependentProgId) + "\\CurVer", nullptr, kProgId},
      {"TypeLib\\" + libid + "\\1.0", nullptr, "Ringvale COM test library"},
      {"TypeLib\\" + libid + "\\1.0\\0\\win32", nullptr, kPath},
      {"TypeLib\\" + libid + "\\1.0\\FLAGS", nullptr, "2"},
      {"TypeLib\\" + libid + "\\1.0\\HELPDIR", nullptr, "Z:\\opt\\ringvale"},
      {iid, nullptr, "_DAccumulator"},
      {iid + "\\ProxyStubClsid32", nullptr, psDispatch},
      {iid + "\\TypeLib", nullptr, libid},
      {iid + "\\TypeLib", "Version", "1.0"},
      {"Interface\\" + GuidToString(kIidAccumulatorEvents), nullptr, "_DAccumulatorEvents"},
  };
  // Each failure names its key and value, and EXPECT keeps going, so one run reports every wrong
  // entry.
  for (const Expect& e : expected) {
    EXPECT_EQ(Value(e.key, e.name), e.value) << e.key << " " << (e.name ? e.name : "(default)");
  }
  // Empty marker keys.
  EXPECT_TRUE(rv::com::reg::KeyExists(HKEY_CLASSES_ROOT, clsid + "\\Control"));
  EXPECT_TRUE(rv::com::reg::KeyExists(HKEY_CLASSES_ROOT, clsid + "\\Insertable"));
}

TEST_F(RegistrationTest, UnregisteringRestoresTheHiveExactly) {
  // Once on an empty hive, once beside other registrations that must survive.
  for (bool crowded : {false, true}) {
    // Resets the hive, so the crowded pass does not start with anything the empty pass left.
    rv::registry::UseMemoryHive();
    if (crowded) {
      const std::string other = "{11111111-2222-3333-4444-555555555555}";
      rv::com::reg::SetKey(HKEY_CLASSES_ROOT, "CLSID\\" + other + "\\InprocServer32", std::string("Z:\\other.dll"));
      rv::com::reg::SetKey(HKEY_CLASSES_ROOT, "Interface\\" + other + "\\TypeLib", other, "Version", std::string("1.0"));
      rv::com::reg::SetKey(HKEY_CLASSES_ROOT, "Other.Thing\\CLSID", other);
      // Another version of the same library stays registered.
      rv::com::reg::SetKey(HKEY_CLASSES_ROOT, "TypeLib\\" + GuidToString(kLibId) + "\\2.0\\0\\win32",
                           std::string("Z:\\v2.dll"));
    }
    // The ASSERT_NE below shows that the classes written under HKEY_CLASSES_ROOT appear in this
    // dump. Equality afterwards therefore means unregistering removed exactly what registering
    // added. In the crowded pass, it also means the foreign entries and version 2.0 of the same
    // library were kept.
    const std::string before = DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE");
    ASSERT_EQ(RegisterAll(), S_OK);
    ASSERT_NE(DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before);
    ASSERT_EQ(UnregisterAll(), S_OK);
    EXPECT_EQ(DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before) << (crowded ? "crowded" : "empty");
  }
  // Twice: the library is no longer there.
  EXPECT_EQ(UnRegisterTypeLib(kLibId, 1, 0, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
}

// The version-independent ProgID is pointed at another CLSID. Unregistering still removes the
// versioned ProgID, but leaves the one it no longer owns, with that CLSID intact.
TEST_F(RegistrationTest, AProgIdTakenOverByAnotherClassStays) {
  ASSERT_EQ(RegisterAll(), S_OK);
  const std::string other = "{11111111-2222-3333-4444-555555555555}";
  rv::com::reg::SetKey(HKEY_CLASSES_ROOT, std::string(kVersionIndependentProgId) + "\\CLSID", other);
  ASSERT_EQ(UnregisterAll(), S_OK);
  EXPECT_FALSE(rv::com::reg::KeyExists(HKEY_CLASSES_ROOT, kProgId));
  EXPECT_EQ(Value(std::string(kVersionIndependentProgId) + "\\CLSID"), other);
}

TEST_F(RegistrationTest, ProgIdLookUp) {
  ASSERT_EQ(RegisterAll(), S_OK);
  CLSID clsid{};
  for (const char* progId : {kProgId, kVersionIndependentProgId, "ringvaletest.accumulator"}) {
    ASSERT_EQ(rv::com::CLSIDFromProgID(progId, &clsid), S_OK) << progId;
    EXPECT_TRUE(IsEqualCLSID(clsid, kClsidAccumulator));
  }
  // An unknown ProgID and a ProgID whose CLSID value does not parse both give CO_E_CLASSSTRING.
  EXPECT_EQ(rv::com::CLSIDFromProgID("No.Such.Thing", &clsid), CO_E_CLASSSTRING);
  rv::com::reg::SetKey(HKEY_CLASSES_ROOT, "Broken.Thing\\CLSID", std::string("not a guid"));
  EXPECT_EQ(rv::com::CLSIDFromProgID("Broken.Thing", &clsid), CO_E_CLASSSTRING);

  // CLSIDFromString accepts both a braced GUID and a registered ProgID. A string that is neither
  // gives CO_E_CLASSSTRING.
  std::u16string braced = rv::com::Widen(GuidToString(kLibId));
  ASSERT_EQ(CLSIDFromString(braced.c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kLibId));
  std::u16string progId = rv::com::Widen(kProgId);
  ASSERT_EQ(CLSIDFromString(progId.c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualCLSID(clsid, kClsidAccumulator));
  std::u16string bad = u"{not-a-guid}";
  EXPECT_EQ(CLSIDFromString(bad.c_str(), &clsid), CO_E_CLASSSTRING);

  // ProgIDFromCLSID allocates the returned string, which the caller frees with CoTaskMemFree. The
  // versioned ProgID is the one returned.
  LPOLESTR text = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(kClsidAccumulator, &text), S_OK);
  EXPECT_EQ(rv::com::Narrow(text), kProgId);
  CoTaskMemFree(text);
}

TEST_F(RegistrationTest, CreationErrors) {
  // Before CoInitialize, creation fails with CO_E_NOTINITIALIZED. A second CoInitialize on the
  // thread returns S_FALSE, and asking for the multithreaded model afterwards gives
  // RPC_E_CHANGED_MODE.
  void* p = nullptr;
  EXPECT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, &p),
            CO_E_NOTINITIALIZED);
  ASSERT_EQ(CoInitialize(nullptr), S_OK);
  EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
  // Two initializations succeeded, so this call balances only one and the thread stays initialized
  // for the cases below. The CoUninitialize at the end balances the other.
  CoUninitialize();

  // Each case writes at most an InprocServer32 default value and names the error creation must
  // give. An empty path counts as unregistered, and asking only for a local server ignores the
  // in-process entry. A path to no file gives ERROR_MOD_NOT_FOUND on any drive.
  struct Case {
    const char* what;
    std::optional<std::string> inproc;  // nullopt: no CLSID key at all
    DWORD clsctx;
    HRESULT hr;
  } cases[] = {
      {"class not registered", std::nullopt, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"no InprocServer32 path", std::string(""), CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
      {"only a local server asked for", std::string(kPath), CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
      {"module file missing", std::string("Z:\\no\\such\\dir\\missing.dll"), CLSCTX_SERVER,
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
      {"another drive", std::string("C:\\Windows\\missing.dll"), CLSCTX_SERVER,
       HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)},
  };
  for (const Case& c : cases) {
    // A fresh hive per case, so a key set by one case cannot satisfy the next. With inproc absent,
    // no key is written at all.
    rv::registry::UseMemoryHive();
    const std::string key = "CLSID\\" + GuidToString(kClsidAccumulator);
    if (c.inproc) rv::com::reg::SetKey(HKEY_CLASSES_ROOT, key + "\\InprocServer32", *c.inproc);
    // The non-null start value shows that each failure writes null into p.
    p = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, c.clsctx, IID_IDispatch, &p), c.hr) << c.what;
    EXPECT_EQ(p, nullptr) << c.what;
  }
  // HRESULT_FROM_WIN32 wraps a Win32 code as a FACILITY_WIN32 failure. ERROR_MOD_NOT_FOUND, 126 or
  // 0x7E, becomes 0x8007007E.
  EXPECT_EQ(static_cast<ULONG>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)), 0x8007007Eu);
  CoUninitialize();
}

TEST_F(RegistrationTest, RegistrationFailuresAreReportedAndWriteNothing) {
  // No creation function is given, since only registration is exercised.
  const rv::com::ServerClass classes[] = {{kClsidAccumulator, nullptr, Registration()}};
  const std::string before = DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE");
  // This test program carries no type library.
  EXPECT_EQ(rv::com::RegisterServer(GetModuleHandle(nullptr), 1, classes), SELFREG_E_TYPELIB);
  // The unchanged dump shows that the type library failure left no class keys behind either.
  EXPECT_EQ(DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before);
  // A user who may not write the machine's classes.
  rv::registry::SetMachineReadOnly(true);
  EXPECT_EQ(rv::com::RegisterServer(GetModuleHandle(nullptr), 0, classes), SELFREG_E_CLASS);
  EXPECT_EQ(RegisterTypeLib(AccumulatorLibrary(), kPath, nullptr), TYPE_E_REGISTRYACCESS);
  rv::registry::SetMachineReadOnly(false);
  // Writes are allowed again before comparing. The matching dump shows that neither refused write
  // left partial keys.
  EXPECT_EQ(DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before);
}
