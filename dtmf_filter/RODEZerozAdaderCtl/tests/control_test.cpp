// The Tonesift control as a host meets it: registered with regsvr32 into a temporary prefix,
// created by CLSID through the registry, called by DISPID, its events sunk through the
// connection point while audio flows through the step device.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "dtmf_filter/tests/tone_gen.h"
#include "platform/audio/devices.h"
#include "platform/com/com.h"
#include "platform/com/tests/hive_dump.h"
#include "platform/core/core.h"
#include "platform/process/paths.h"
#include "platform/registry/registry.h"
#include "platform/process/module.h"
#include "platform/window/dialog.h"
#include "platform/window/gdi.h"
#include "platform/window/msgbox.h"
#include "platform/window/surface.h"
#include "platform/window/resources.h"
#include "platform/window/version.h"

using rv::com::ComPtr;
using namespace tonesift;

namespace {

// Temporary directory for the whole suite, made in SetUpTestSuite and removed in
// TearDownTestSuite.
std::string g_prefix;

// Runs regsvr32 from RV_BIN_DIR, or from the current directory when that is unset, with all output
// discarded.
int RunRegsvr32(const std::string& args) {
  const char* bin = std::getenv("RV_BIN_DIR");
  std::string command = std::string(bin != nullptr ? bin : ".") + "/regsvr32 " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  // Returns the exit code, or -1 when the process did not exit normally.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Reads a value under HKEY_CLASSES_ROOT; a null name reads the key's default value.
std::string Value(const std::string& key, const char* name = nullptr) {
  HKEY h = nullptr;
  // The two sentinels tell a missing key apart from a key that exists without the value, which
  // lets the table below check keys whose presence alone matters.
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "<no key>";
  char data[1024];
  DWORD size = sizeof data;
  DWORD type = 0;
  LONG e = RegQueryValueEx(h, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(h);
  if (e != ERROR_SUCCESS) return "<no value>";
  // Drops the terminating NUL counted in size: "1.0" is stored in 4 bytes and comes back as 3
  // characters; a value over 1024 bytes fails the query and reads as "<no value>".
  return std::string(data, size > 0 ? size - 1 : 0);
}

// Writes or removes the stored Threshold that Start loads, so each test controls the value Start
// finds.
void StoreThreshold(std::optional<DWORD> value) {
  HKEY h = nullptr;
  // On failure the ASSERT returns from this helper only; the caller goes on.
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Corvane\\Tonesift", 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &h, nullptr),
            ERROR_SUCCESS);
  if (value) {
    RegSetValueEx(h, "Threshold", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&*value), sizeof *value);
  } else {
    RegDeleteValue(h, "Threshold");
  }
  RegCloseKey(h);
}

// The host's event sink: records the events of _DRODEZerozAdaderEvents by name.
class EventSink final : public rv::com::Object<IDispatch> {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Formats each event as its name plus its argument, such as "Detected 1"; wrong call flags or
  // arguments are marked in the text so the order check reports them.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Index 0 is a placeholder so a DISPID indexes its name directly: 2 gives "CallCommand".
    static const char* const kNames[] = {"?", "Detected", "CallCommand", "EndCallCommand", "AcceptCall",
                                         "RejectCall", "Offhook", "Switch", "PowerOn", "PowerOff"};
    std::string entry = id >= 1 && id <= 9 ? kNames[id] : "?";
    if (flags != DISPATCH_METHOD) entry += " (not a method call)";
    if (p->cArgs == 1 && p->rgvarg[0].vt == (VT_BSTR | VT_BYREF)) {
      entry += " " + rv::com::FromBstr(*p->rgvarg[0].pbstrVal);
    } else if (p->cArgs != 0) {
      entry += " (unexpected arguments)";
    }
    // Records the calling thread too, so the test can tell which thread raised the events.
    std::lock_guard<std::mutex> lock(mutex_);
    threads_.insert(GetCurrentThreadId());
    events_.push_back(entry);
    // Notified under the lock so a waiting WaitFor sees the new count.
    changed_.notify_all();
    return S_OK;
  }
  // count is the running total since the sink was made, not new events; returns false after 10
  // seconds.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::set<DWORD> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::set<DWORD> threads_;
};

class ControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/rv-tonesift-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_prefix); }

  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // A fresh step device per test becomes the input device before the control is created, so
    // Start captures from it and the test feeds audio by hand.
    device_ = std::make_shared<rv::audio::StepDevice>();
    rv::audio::UseInputDevice(device_);
    rv::msgbox::ClearRecords();
    // Registration lives in the suite-wide prefix, so a stored threshold would otherwise carry
    // over.
    StoreThreshold(std::nullopt);  // what one test stores must not tune the next
  }
  void TearDown() override {
    // The control is released before CoFreeUnusedLibraries so the module can report it may be
    // unloaded.
    control_.Reset();
    CoFreeUnusedLibraries();
    rv::audio::UseInputDevice(nullptr);
    CoUninitialize();
  }

  void Create() {
    ASSERT_EQ(CoCreateInstance(CLSID_RODEZerozAdader, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               control_.PutVoid()),
              S_OK);
  }
  LONG Threshold() {
    rv::com::CallResult r = rv::com::GetProperty(control_.Get(), dispidVolumeThreshold);
    EXPECT_EQ(r.hr, S_OK);
    // Any non-VT_I4 result reads as -999 so a type mismatch fails the comparison.
    return r.value.vt == VT_I4 ? r.value.lVal : -999;
  }
  bool Start() {
    rv::com::CallResult r = rv::com::CallMember(control_.Get(), dispidStart);
    // Only S_OK with VARIANT_TRUE counts as started.
    return r.hr == S_OK && r.value.vt == VT_BOOL && r.value.boolVal == VARIANT_TRUE;
  }
  // One key: two blocks of tone, two of quiet, each given time to be analysed (the recorder
  // has seven buffers queued, and a card drops what finds none); then waits until the sink
  // has `expect` events.
  void Press(char key, EventSink& sink, std::size_t expect) {
    // The two tone blocks are given offsets of 0 and kBlock so the second continues the first
    // instead of starting again.
    for (int i = 0; i < 4; ++i) {
      device_->Push(i < 2 ? tonegen::Key(key, tonegen::kBlock, 20.0, i * tonegen::kBlock)
                          : tonegen::Constant(128, tonegen::kBlock));
      // 20 ms per block gives the capture thread time to take each block before the next is
      // pushed.
      Sleep(20);
    }
    // The running total of events, not the events for this key, is what is awaited.
    ASSERT_TRUE(sink.WaitFor(expect)) << "after key " << key;
  }

  std::shared_ptr<rv::audio::StepDevice> device_;
  ComPtr<IDispatch> control_;
};

}  // namespace

TEST_F(ControlTest, RegistersTheWindowsLayoutAndUnregistersWithoutTrace) {
  // The whole SOFTWARE tree is dumped before registration so unregistration can be checked against
  // it.
  const std::string before = rv::comtest::DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE");
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  // These strings must match the GUIDs in the identity header.
  const std::string clsid = "CLSID\\{C8492253-8996-4C23-BB14-011EE268A0C0}";
  const std::string libid = "{D1831D94-571F-491A-8D4C-C9E5D83AEDDF}";
  const std::string module = rv::paths::ToWindows(RV_TONESIFT);
  struct Expect {
    std::string key;
    const char* name;
    std::string value;
  } expected[] = {
      {clsid, nullptr, "RODEZerozAdader Control"},
      {clsid + "\\InprocServer32", nullptr, module},
      {clsid + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {clsid + "\\ProgID", nullptr, "RODEZEROZADADER.RODEZerozAdaderCtrl.1"},
      {clsid + "\\MiscStatus", nullptr, "0"},
      {clsid + "\\MiscStatus\\1", nullptr, "132497"},
      {clsid + "\\ToolboxBitmap32", nullptr, module + ",1"},
      {clsid + "\\TypeLib", nullptr, libid},
      {clsid + "\\Version", nullptr, "1.0"},
      {clsid + "\\Control", nullptr, "<no value>"},
      {clsid + "\\Insertable", nullptr, "<no value>"},
      {"RODEZEROZADADER.RODEZerozAdaderCtrl.1\\CLSID", nullptr, "{C8492253-8996-4C23-BB14-011EE268A0C0}"},
      {"CLSID\\{A3BF1B15-584F-472C-A1A1-CE8B7B64AF5B}", nullptr, "RODEZerozAdader Property Page"},
      {"RODEZEROZADADER.RODEZerozAdaderPropPage.1\\CLSID", nullptr, "{A3BF1B15-584F-472C-A1A1-CE8B7B64AF5B}"},
      {"TypeLib\\" + libid + "\\1.0", nullptr, " RODEZerozAdader ActiveX Control module"},
      {"TypeLib\\" + libid + "\\1.0\\409\\win32", nullptr, module},
      {"TypeLib\\" + libid + "\\1.0\\FLAGS", nullptr, "2"},
      {"Interface\\{F5745493-0D19-4C05-8EF4-700AD23665FC}", nullptr, "_DRODEZerozAdader"},
      {"Interface\\{D60FD088-A3CF-4467-8A4B-EE9A8B4A3891}", nullptr, "_DRODEZerozAdaderEvents"},
      {"Interface\\{D60FD088-A3CF-4467-8A4B-EE9A8B4A3891}\\TypeLib", nullptr, libid},
  };
  // EXPECT rather than ASSERT, so every wrong entry is reported in one run.
  for (const Expect& e : expected) {
    EXPECT_EQ(Value(e.key, e.name), e.value) << e.key << " " << (e.name != nullptr ? e.name : "(default)");
  }
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
  // Equal dumps show unregistration removed everything registration added under SOFTWARE.
  EXPECT_EQ(rv::comtest::DumpTree(HKEY_LOCAL_MACHINE, "SOFTWARE"), before);
}

TEST_F(ControlTest, PropertiesAsTheHostSeesThem) {
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  StoreThreshold(std::nullopt);
  Create();
  // A new control reads 14 before Start has run.
  EXPECT_EQ(Threshold(), 14) << "before any Start";
  // Both 0 and 1 read back as 1, so values under 1 are raised to 1.
  for (LONG low : {0, 1}) {
    EXPECT_EQ(rv::com::PutProperty(control_.Get(), dispidVolumeThreshold, low).hr, S_OK);
    EXPECT_EQ(Threshold(), 1) << "after setting " << low;
  }
  EXPECT_EQ(rv::com::PutProperty(control_.Get(), dispidVolumeThreshold, 23).hr, S_OK);
  EXPECT_EQ(Threshold(), 23);
  ASSERT_TRUE(Start());
  // Start replaces the 23 set above with 10 when no Threshold is stored.
  EXPECT_EQ(Threshold(), 10) << "Start with nothing stored";
  rv::com::CallMember(control_.Get(), dispidStop);
  StoreThreshold(17);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Threshold(), 17) << "Start reads the stored value";
  rv::com::CallMember(control_.Get(), dispidStop);

  // CollectedString cannot be set; the standard error of a control, nothing changed.
  rv::com::CallResult put = rv::com::PutProperty(control_.Get(), dispidCollectedString, "999");
  // A property that cannot be set fails through the exception path with CTL_E_SETNOTSUPPORTED as
  // the scode, and the value stays empty.
  EXPECT_EQ(put.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(put.excep.scode, CTL_E_SETNOTSUPPORTED);
  EXPECT_EQ(rv::com::FromBstr(rv::com::GetProperty(control_.Get(), dispidCollectedString).value.bstrVal), "");

  // By name, as a script would; WasNoise is a boolean property.
  ComPtr<IDispatch> late;
  // Created through the ProgID, which checks the ProgID to CLSID mapping written at registration.
  ASSERT_EQ(rv::com::CreateObject("RODEZEROZADADER.RODEZerozAdaderCtrl.1", &late), S_OK);
  // The lowercase name still resolves, so name lookup ignores case.
  EXPECT_EQ(rv::com::GetDispID(late.Get(), "volumethreshold"), dispidVolumeThreshold);
  EXPECT_EQ(rv::com::GetDispID(late.Get(), "Clear"), dispidClear);
  rv::com::CallResult noise = rv::com::GetProperty(late.Get(), rv::com::GetDispID(late.Get(), "WasNoise"));
  EXPECT_EQ(noise.value.vt, VT_BOOL);
  EXPECT_EQ(noise.value.boolVal, VARIANT_FALSE);
  // The streamed text is built only when the check fails, which is when front() exists.
  EXPECT_TRUE(rv::msgbox::Records().empty()) << rv::msgbox::Records().front().text;
  late.Reset();
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
}

TEST_F(ControlTest, EventsReachTheSinkOnceEachInOrder) {
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  Create();
  ComPtr<EventSink> sink = rv::com::MakeObject<EventSink>();
  ComPtr<IConnectionPointContainer> container;
  // Events are reached through the connection point container, as a host would find them.
  ASSERT_EQ(rv::com::ComPtr<IDispatch>(control_).As(IID_IConnectionPointContainer, &container), S_OK);
  ComPtr<IConnectionPoint> point;
  ASSERT_EQ(container->FindConnectionPoint(DIID__DRODEZerozAdaderEvents, point.Put()), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(sink->Identity(), &cookie), S_OK);
  ASSERT_TRUE(Start());

  std::size_t n = 0;
  // n is the running total: each digit adds one Detected, while '#' adds Detected plus CallCommand
  // with the collected digits, so n goes 1, 2, 3, 5.
  for (char k : std::string("123#")) Press(k, *sink, n += (k == '#' ? 2 : 1));
  // Each two-key command gives Detected for '*', then Detected and the command's event for the
  // second key: n goes 6, 8, then 9, 11, then 12, 14, the fourteen entries listed below.
  for (const char* command : {"*#", "*1", "*2"}) {
    Press(command[0], *sink, ++n);
    Press(command[1], *sink, n += 2);
  }
  rv::com::CallMember(control_.Get(), dispidStop);
  EXPECT_EQ(sink->Events(), (std::vector<std::string>{
                                "Detected 1", "Detected 2", "Detected 3", "Detected #", "CallCommand 123",
                                "Detected *", "Detected #", "EndCallCommand",
                                "Detected *", "Detected 1", "AcceptCall",
                                "Detected *", "Detected 2", "RejectCall"}));
  // All of them on the capture thread, none on the host's.
  EXPECT_EQ(sink->Threads().size(), 1u);
  EXPECT_EQ(sink->Threads().count(GetCurrentThreadId()), 0u);
  // The sink is disconnected before the module is unregistered.
  EXPECT_EQ(point->Unadvise(cookie), S_OK);
  point.Reset();
  container.Reset();
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
}

TEST_F(ControlTest, WasNoiseLatchesAndReArms) {
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  Create();
  ASSERT_TRUE(Start());
  auto wasNoise = [&] {
    rv::com::CallResult r = rv::com::GetProperty(control_.Get(), dispidWasNoise);
    return r.value.vt == VT_BOOL && r.value.boolVal == VARIANT_TRUE;
  };
  // True only from the third noisy block in a row; setting it false re-arms the check.
  for (int round = 0; round < 2; ++round) {
    for (unsigned block = 1; block <= 2; ++block) {
      device_->Push(tonegen::Noise(tonegen::kBlock, 10 * round + block));
      // Each of the first two noisy blocks gets 100 ms to be analysed before the flag is checked.
      Sleep(100);
      EXPECT_FALSE(wasNoise()) << "round " << round << ", block " << block;
    }
    device_->Push(tonegen::Noise(tonegen::kBlock, 10 * round + 3));
    bool latched = false;
    // Polls up to 200 times, 10 ms apart, about 2 seconds in all.
    for (int i = 0; i < 200 && !latched; ++i, Sleep(10)) latched = wasNoise();
    EXPECT_TRUE(latched) << "round " << round;
    // Quiet: the latch holds until the host re-arms it.
    device_->Push(tonegen::Constant(128, tonegen::kBlock));
    Sleep(50);
    EXPECT_TRUE(wasNoise());
    // Writing false clears the latch, so the next round needs three more noisy blocks.
    EXPECT_EQ(rv::com::PutProperty(control_.Get(), dispidWasNoise, false).hr, S_OK);
    EXPECT_FALSE(wasNoise());
  }
  rv::com::CallMember(control_.Get(), dispidStop);
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
}

TEST_F(ControlTest, ModuleResources) {
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  Create();  // loads the module
  // Found by its file name because Create loaded the module.
  HMODULE module = GetModuleHandle("Tonesift.ocx");
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(rv::res::LoadStringText(module, 1), "RODEZerozAdader Control");
  EXPECT_EQ(rv::res::LoadStringText(module, 2), "RODEZerozAdader Property Page");
  EXPECT_EQ(rv::res::LoadStringText(module, 200), "General");
  // The toolbox bitmap 1 at 26 pixels and the face 204 at 40, the two sizes the keypad is drawn
  // at.
  for (auto [id, size] : {std::pair<WORD, int>{1, 26}, {204, 40}}) {
    HRSRC found = FindResource(module, MAKEINTRESOURCE(id), RT_BITMAP);
    ASSERT_NE(found, nullptr) << id;
    std::optional<rv::res::BitmapInfo> info = rv::res::DecodeBitmapInfo(
        static_cast<const BYTE*>(LockResource(LoadResource(module, found))), SizeofResource(module, found));
    ASSERT_TRUE(info) << id;
    EXPECT_EQ(info->width, size);
    EXPECT_EQ(info->height, size);
    EXPECT_EQ(info->bitCount, 8) << "256 colours";
  }
  std::optional<rv::res::DialogTemplate> about = rv::res::LoadDialogTemplate(module, MAKEINTRESOURCE(205));
  ASSERT_TRUE(about);
  EXPECT_EQ(about->caption, "Audio Filter");
  EXPECT_EQ(about->cx, 177);
  EXPECT_EQ(about->cy, 90);
  EXPECT_EQ(about->font.faceName, "MS Sans Serif");
  ASSERT_EQ(about->items.size(), 3u);
  EXPECT_EQ(about->items[0].id, 1);
  EXPECT_EQ(about->items[0].x, 62);
  EXPECT_EQ(about->items[0].y, 62);
  std::optional<rv::res::DialogTemplate> page = rv::res::LoadDialogTemplate(module, MAKEINTRESOURCE(200));
  ASSERT_TRUE(page);
  EXPECT_EQ(page->cx, 250);
  EXPECT_EQ(page->cy, 62);
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].text.Name(), "No available properties ");

  // The version block, read from the file as Windows does.
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(RV_TONESIFT, &handle);
  ASSERT_GT(size, 0u);
  std::vector<BYTE> block(size);
  ASSERT_TRUE(GetFileVersionInfo(RV_TONESIFT, 0, size, block.data()));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &len));
  // 0x00020000 is major version 2 in the high word and minor 0 in the low word.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020000u);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020000u);
  char* text = nullptr;
  // 040904b0 is US English with code page 1200, the key of the single string table.
  ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\FileDescription",
                            reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_STREQ(text, "DTMF Audio Filter ActiveX Control Module");
  ASSERT_TRUE(VerQueryValue(block.data(), "\\StringFileInfo\\040904b0\\OriginalFilename",
                            reinterpret_cast<LPVOID*>(&text), &len));
  EXPECT_STREQ(text, "Tonesift.OCX");
  control_.Reset();
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
}

// The container's side: the Properties verb and drawing in design mode.
TEST_F(ControlTest, PropertiesVerbShowsTheAboutBoxModallyOverItsParent) {
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  Create();
  ComPtr<IOleObject> ole;
  ASSERT_EQ(control_.As(IID_IOleObject, &ole), S_OK);

  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "RvTonesiftContainer";
  // The result is ignored; the window is created from the class either way.
  RegisterClass(&wc);
  HWND parent = CreateWindowEx(0, "RvTonesiftContainer", "container", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr,
                               nullptr, nullptr, nullptr);
  ASSERT_NE(parent, nullptr);

  // A person looks at the box and presses OK.
  std::atomic<HWND> seen{nullptr};
  std::atomic<bool> parentDisabled{false};
  std::atomic<HWND> owner{nullptr};
  std::string okText, picture;
  // DoVerb blocks this thread until the box closes, so a second thread plays the user, polling up
  // to 10000 times a millisecond apart for the visible box.
  std::thread person([&] {
    HWND box = nullptr;
    for (int i = 0; i < 10000 && (box == nullptr || !IsWindowVisible(box)); ++i) {
      box = FindWindow(nullptr, "Audio Filter");
      if (box == nullptr || !IsWindowVisible(box)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (box == nullptr) {
      // Whatever came up instead must not keep the verb waiting: cancel every window of the
      // parent's (IDCANCEL also stands for the close box).
      auto cancel = [](HWND w, LPARAM target) -> BOOL {
        if (GetWindow(w, GW_OWNER) == reinterpret_cast<HWND>(target) || GetParent(w) == reinterpret_cast<HWND>(target))
          PostMessage(w, WM_COMMAND, IDCANCEL, 0);
        return TRUE;
      };
      EnumWindows(cancel, reinterpret_cast<LPARAM>(parent));
      EnumChildWindows(parent, cancel, reinterpret_cast<LPARAM>(parent));
      return;
    }
    seen = box;
    // Owner and the parent's disabled state are read while the box is up, as the evidence that it
    // is modal over the parent.
    owner = GetWindow(box, GW_OWNER);
    parentDisabled = !IsWindowEnabled(parent);
    char text[64] = {};
    GetWindowText(GetDlgItem(box, IDOK), text, sizeof text);
    okText = text;
    // Posting IDOK closes the box and lets DoVerb return.
    PostMessage(box, WM_COMMAND, IDOK, 0);
  });
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, parent, nullptr), S_OK);
  person.join();
  ASSERT_NE(seen.load(), nullptr) << "no About box appeared";
  EXPECT_EQ(owner.load(), parent);
  EXPECT_TRUE(parentDisabled) << "the box must be modal";
  EXPECT_EQ(okText, "OK");
  // After OK the box is destroyed and the parent enabled again.
  EXPECT_FALSE(IsWindow(seen.load()));
  EXPECT_TRUE(IsWindowEnabled(parent));

  // The control has no other verbs; the property page is not shown through one.
  for (LONG verb : {OLEIVERB_PRIMARY, OLEIVERB_SHOW, OLEIVERB_OPEN, OLEIVERB_UIACTIVATE}) {
    // Each verb other than Properties is refused with E_NOTIMPL and opens nothing.
    EXPECT_EQ(ole->DoVerb(verb, nullptr, nullptr, 0, parent, nullptr), E_NOTIMPL) << verb;
  }
  EXPECT_EQ(FindWindow(nullptr, "Audio Filter"), nullptr);
  DestroyWindow(parent);
  // A box that cannot be shown is no success.
  EXPECT_EQ(ole->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, parent, nullptr), E_FAIL);
  ole.Reset();
  control_.Reset();
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
}

TEST_F(ControlTest, DrawRestoresTheExtentAndCopiesTheFaceToTheTopLeft) {
  ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_TONESIFT), 0);
  Create();
  ComPtr<IOleObject> ole;
  ComPtr<IViewObject> view;
  ASSERT_EQ(control_.As(IID_IOleObject, &ole), S_OK);
  ASSERT_EQ(control_.As(IID_IViewObject, &view), S_OK);

  // 40 pixels at 96 dpi are 1058 HIMETRIC; a container may size the control otherwise.
  SIZEL size{};
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  // 40 pixels at 96 dpi: 40 / 96 inch times 2540 is 1058.3, truncated to 1058.
  EXPECT_EQ(size.cx, 1058);
  EXPECT_EQ(size.cy, 1058);
  SIZEL other{2540, 1270};
  // 2540 by 1270 HIMETRIC is one inch by half an inch.
  ASSERT_EQ(ole->SetExtent(DVASPECT_CONTENT, &other), S_OK);
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 2540);
  EXPECT_EQ(size.cy, 1270);
  SIZEL negative{-5, 10};
  // A negative width is rejected and only the content aspect has an extent.
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &negative), E_INVALIDARG);
  EXPECT_EQ(ole->GetExtent(DVASPECT_ICON, &size), DV_E_DVASPECT);
  DWORD misc = 0;
  ASSERT_EQ(ole->GetMiscStatus(DVASPECT_CONTENT, &misc), S_OK);
  EXPECT_EQ(misc, OLEMISC_SETCLIENTSITEFIRST | OLEMISC_INVISIBLEATRUNTIME | OLEMISC_ACTIVATEWHENVISIBLE |
                      OLEMISC_INSIDEOUT | OLEMISC_CANTLINKINSIDE | OLEMISC_RECOMPOSEONRESIZE);

  HDC surface = CreateSurface(64, 64);
  ASSERT_NE(surface, nullptr);
  // The bounds are 100 by 50 at 10,10, yet the face is copied unscaled at 0,0.
  RECTL bounds{10, 10, 110, 60};  // the control's face goes to the top left all the same
  EXPECT_EQ(view->Draw(DVASPECT_ICON, -1, nullptr, nullptr, nullptr, surface, &bounds, nullptr, nullptr, 0),
            DV_E_DVASPECT);
  // A null device context is rejected before anything is drawn.
  EXPECT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, nullptr, &bounds, nullptr, nullptr, 0),
            E_INVALIDARG);
  ASSERT_EQ(view->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, surface, &bounds, nullptr, nullptr, 0),
            S_OK);
  // Drawing has set the extent back to 1058 by 1058, undoing the SetExtent above.
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 1058);
  EXPECT_EQ(size.cy, 1058);

  // Pixel for pixel the module's bitmap 204, and nothing beyond its 40 x 40.
  HBITMAP face = LoadBitmap(GetModuleHandle("Tonesift.ocx"), MAKEINTRESOURCE(IDB_FACE));
  ASSERT_NE(face, nullptr);
  std::optional<rv::res::Image> image = rv::gdi::ImageOf(face);
  DeleteObject(face);
  ASSERT_TRUE(image);
  ASSERT_EQ(image->width, 40);
  ASSERT_EQ(image->height, 40);
  std::set<COLORREF> colours;
  int wrong = 0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) {
      // Outside the 40 by 40 face the surface must stay white.
      COLORREF expected = RGB(255, 255, 255);
      if (x < 40 && y < 40) {
        std::uint32_t p = image->pixels[static_cast<std::size_t>(y * 40 + x)];
        // The face pixel is ARGB, so bits 16 to 23 give red, 8 to 15 green and 0 to 7 blue.
        expected = RGB(static_cast<BYTE>(p >> 16), static_cast<BYTE>(p >> 8), static_cast<BYTE>(p));
        colours.insert(expected);
      }
      // Only the first five wrong pixels are reported; the total is checked below.
      if (GetPixel(surface, x, y) != expected && ++wrong <= 5) ADD_FAILURE() << "pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(wrong, 0);
  // A face of a single colour would match even if it were copied to the wrong place.
  EXPECT_GT(colours.size(), 1u) << "a plain face would not show a misplaced copy";
  EXPECT_TRUE(DeleteSurface(surface));
  view.Reset();
  ole.Reset();
  control_.Reset();
  ASSERT_EQ(RunRegsvr32(std::string("/u /s ") + RV_TONESIFT), 0);
}
