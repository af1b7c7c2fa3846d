// The dialer's three controls as its main dialog hosts them: registered into a temporary
// prefix, created from a dialog template by class id, reached through GetDlgItem and called
// through the wrappers; the key filter's events through the dialer's sink.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "dialer/address_book.h"
#include "dialer/controls/control_wrappers.h"
#include "dialer/controls/dtmf_events.h"
#include "dtmf_filter/tests/tone_gen.h"
#include "platform/audio/devices.h"
#include "platform/com/com.h"
#include "platform/com/control_host.h"
#include "platform/core/core.h"
#include "platform/mixer/device.h"
#include "platform/mixer/simulated.h"
#include "platform/session/session.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

namespace {

// Temporary folder made once by SetUpTestSuite and removed by TearDownTestSuite; the address book
// test writes its file beneath it.
std::string g_prefix;

// The same item ids the dialer gives its three hosted controls; kLabelId is a plain static, used
// as a window that hosts no control.
constexpr int kDtmfId = 1014, kMicId = 1020, kAddrBookId = 1025, kLabelId = 1000;
// These must equal the class ids in the dialer's resources, since each control is created from the
// class id string placed in the template's window class.
const char* const kDtmfClsid = "{C8492253-8996-4C23-BB14-011EE268A0C0}";
const char* const kMicClsid = "{8C58A775-6AC9-4E5C-8CF6-8C07FAFF63D9}";
const char* const kAddrBookClsid = "{EC4EAA9F-515D-4C93-BA0A-31B6B1DFE922}";

// Runs regsvr32 from RV_BIN_DIR, or from the current folder when that is unset, with all output
// discarded. Answers its exit code, or -1 when the process did not exit normally.
int RunRegsvr32(const std::string& args) {
  const char* bin = std::getenv("RV_BIN_DIR");
  std::string command = std::string(bin != nullptr ? bin : ".") + "/regsvr32 " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

rv::res::DialogTemplate MainTemplate() {
  rv::res::DialogTemplate t;
  t.style = DS_SETFONT | WS_POPUP | WS_CAPTION;
  t.cx = 280;
  t.cy = 100;
  t.caption = "Controls";
  t.font.pointSize = 8;
  t.font.faceName = "MS Sans Serif";
  // Every item is a 20 x 20 box at y 60 and only x differs; the hosted ones get their class id
  // string as window class.
  auto item = [&](std::string cls, int id, SHORT x) {
    rv::res::DialogItem i;
    i.windowClass = std::move(cls);
    i.id = id;
    i.x = x, i.y = 60, i.cx = 20, i.cy = 20;
    i.style = WS_VISIBLE | WS_TABSTOP;
    t.items.push_back(i);
  };
  item("Static", kLabelId, 4);
  item(kDtmfClsid, kDtmfId, 30);
  item(kMicClsid, kMicId, 60);
  item(kAddrBookClsid, kAddrBookId, 90);
  return t;
}

// Answers FALSE for every message, leaving all handling to the dialog's defaults.
INT_PTR DlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// The dialer's side of the key filter's events, recorded with the thread they came on.
class Recorder final : public IDtmfEvents {
 public:
  void OnDetected(const std::string& number) override { Add("Detected " + number); }
  void OnCallCommand(const std::string& number) override { Add("CallCommand " + number); }
  void OnEndCallCommand() override { Add("EndCallCommand"); }
  void OnAcceptCall() override { Add("AcceptCall"); }
  void OnRejectCall() override { Add("RejectCall"); }

  // Blocks until at least count events are recorded, for at most 10 seconds; false on timeout, so
  // callers ASSERT on it instead of hanging.
  bool WaitFor(std::size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }
  std::set<std::thread::id> Threads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return threads_;
  }

 private:
  // Also records the calling thread, so the key filter test can check that no event came on its
  // own thread.
  void Add(std::string entry) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(entry));
    threads_.insert(std::this_thread::get_id());
    changed_.notify_all();
  }
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> events_;
  std::set<std::thread::id> threads_;
};

class ControlWrappersTest : public ::testing::Test {
 protected:
  // Runs once for the suite; RINGVALE_PREFIX is set before regsvr32 runs so that registration
  // lands in the temporary folder.
  static void SetUpTestSuite() {
    rv::session::UseFolder("");
    char dir[] = "/tmp/rv-dialer-controls-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
    // /s keeps regsvr32 silent; a nonzero exit fails the suite and names the module.
    for (const char* module : {RV_TONESIFT, RV_GAINLOCK, RV_ADDRESSBOOK})
      ASSERT_EQ(RunRegsvr32(std::string("/s ") + module), 0) << module;
    // Done once, before any dialog creates controls from their class ids.
    rv::com::EnableControlContainer();
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_prefix); }

  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    // Each test gets a fresh step device as audio input; Press feeds it block by block.
    device_ = std::make_shared<rv::audio::StepDevice>();
    rv::audio::UseInputDevice(device_);
    rv::msgbox::ClearRecords();
  }
  void TearDown() override {
    // The dialog and its controls are destroyed before CoFreeUnusedLibraries and CoUninitialize,
    // so no control outlives COM on this thread.
    if (dialog_ != nullptr && IsWindow(dialog_)) DestroyWindow(dialog_);
    CoFreeUnusedLibraries();
    rv::audio::UseInputDevice(nullptr);
    CoUninitialize();
  }

  HWND Dialog() {
    dialog_ = CreateDialogIndirectParam(nullptr, MainTemplate(), nullptr, &DlgProc, 0);
    return dialog_;
  }

  // One key on the line: two blocks of its tones, two of quiet, each given time to be taken.
  void Press(char key) {
    // Blocks 0 and 1 carry the key's tones, started at i * kBlock. Blocks 2 and 3 are constant.
    // The 20 ms sleeps give the control time to take each block.
    for (int i = 0; i < 4; ++i) {
      device_->Push(i < 2 ? tonegen::Key(key, tonegen::kBlock, 20.0, i * tonegen::kBlock)
                          : tonegen::Constant(128, tonegen::kBlock));
      Sleep(20);
    }
  }

  std::shared_ptr<rv::audio::StepDevice> device_;
  HWND dialog_ = nullptr;
};

}  // namespace

TEST_F(ControlWrappersTest, KeyFilterRunsAndReportsKeysThroughTheWrapperAndSink) {
  ASSERT_NE(Dialog(), nullptr);
  CRODEZerozAdader dtmf;
  // Attach succeeds only on a window that hosts a control.
  ASSERT_TRUE(dtmf.Attach(GetDlgItem(dialog_, kDtmfId)));
  EXPECT_EQ(dtmf.GetSafeHwnd(), GetDlgItem(dialog_, kDtmfId));
  EXPECT_FALSE(IsWindowVisible(dtmf.GetSafeHwnd())) << "invisible at run time";
  {
    // Told the size the template gave it: 20 x 20 dialog units of the 8-point font.
    rv::com::ComPtr<IOleObject> ole;
    // The control's extent is read through its IOleObject interface.
    ASSERT_EQ(dtmf.GetDispatch()->QueryInterface(IID_IOleObject, ole.PutVoid()), S_OK);
    SIZEL extent{};
    ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &extent), S_OK);
    // The same 20 dialog units give different pixel counts across and down, because a horizontal
    // unit is a quarter of the font's average character width and a vertical one is an eighth of
    // its height.
    EXPECT_EQ(HimetricToPixels(extent.cx), 30);
    EXPECT_EQ(HimetricToPixels(extent.cy), 33);
  }

  // Reads 14 before Start and 10 after it, so the 23 set here does not survive Start.
  EXPECT_EQ(dtmf.GetVolumeThreshold(), 14) << "before the first Start";
  dtmf.SetVolumeThreshold(23);
  EXPECT_EQ(dtmf.GetVolumeThreshold(), 23);
  dtmf.SetWasNoise(true);
  EXPECT_TRUE(dtmf.GetWasNoise());
  dtmf.SetWasNoise(false);
  EXPECT_FALSE(dtmf.GetWasNoise());

  Recorder events;
  CDtmfEventSink sink;
  // Connected before Start, so the first key's events already have a receiver.
  ASSERT_TRUE(sink.Connect(dtmf, &events));
  ASSERT_TRUE(dtmf.Start());
  EXPECT_EQ(dtmf.GetVolumeThreshold(), 10) << "Start applies the stored default";

  const struct {
    const char* keys;
    std::vector<std::string> expect;
  } steps[] = {
      {"7", {"Detected 7"}},
      {"12#", {"Detected 1", "Detected 2", "Detected #", "CallCommand 12"}},
      {"*#", {"Detected *", "Detected #", "EndCallCommand"}},
      {"*1", {"Detected *", "Detected 1", "AcceptCall"}},
      {"*2", {"Detected *", "Detected 2", "RejectCall"}},
  };
  std::vector<std::string> expected;
  // expected grows across steps because the recorder keeps every event; after "12#" the wait is
  // for 1 + 4 = 5 events.
  for (const auto& step : steps) {
    for (const char* k = step.keys; *k != '\0'; ++k) Press(*k);
    expected.insert(expected.end(), step.expect.begin(), step.expect.end());
    ASSERT_TRUE(events.WaitFor(expected.size())) << "after " << step.keys;
    EXPECT_EQ(events.Events(), expected) << "after " << step.keys;
    // True only after the first step, "7".
    if (expected.size() == 1) {
      // The first key is collected; Clear starts the next number afresh.
      EXPECT_EQ(dtmf.GetCollectedString(), "7");
      dtmf.Clear();
      EXPECT_EQ(dtmf.GetCollectedString(), "");
    }
  }
  EXPECT_EQ(events.Threads().count(std::this_thread::get_id()), 0u) << "raised on the capture thread";
  // Emptied so that the check after disconnecting sees only the 5 pressed next.
  dtmf.Clear();

  // Called twice to check that a second Disconnect is harmless.
  sink.Disconnect();
  sink.Disconnect();
  EXPECT_FALSE(sink.IsConnected());
  Press('5');
  EXPECT_EQ(dtmf.GetCollectedString(), "5") << "still listening";
  EXPECT_EQ(events.Events().size(), expected.size()) << "nothing reaches a disconnected handler";
  dtmf.Stop();
  EXPECT_TRUE(SUCCEEDED(dtmf.LastResult()));
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(ControlWrappersTest, MicrophoneLockThroughTheWrapperOnASimulatedCard) {
  using rv::mixer::SimulatedMixer;
  // Virtual clock and a simulated card as the only mixer device; both are put back at the end of
  // the test.
  rv::clock::UseVirtualClock(0);
  auto card = std::make_shared<SimulatedMixer>(SimulatedMixer::DefaultShape());
  rv::mixer::UseDevices({card});
  // The recording microphone's volume control of the simulated card.
  const rv::mixer::Control* micControl = nullptr;
  DWORD channels = 0;
  // Finds the recording microphone's volume control and its source's channel count; raw reads and
  // writes need both.
  for (const auto& d : card->Shape().destinations)
    for (const auto& s : d.sources)
      for (const auto& c : s.controls)
        if (c.id == SimulatedMixer::kDefaultRecordingMicVolume) micControl = &c, channels = s.channels;
  ASSERT_NE(micControl, nullptr);
  // First channel's raw value, or -1 when nothing is read.
  auto raw = [&] {
    std::vector<LONG> values;
    card->Read(*micControl, channels, values);
    return values.empty() ? -1 : values[0];
  };
  // Raw level before the control touches it, checked again once the control has let go.
  ASSERT_EQ(MMSYSERR_NOERROR, card->Write(*micControl, channels, {19660}));  // 30 percent

  ASSERT_NE(Dialog(), nullptr);
  C_Mic mic;
  ASSERT_TRUE(mic.Attach(GetDlgItem(dialog_, kMicId)));
  // Before Init the read succeeds and answers 0, not the -1 of a failed call, while Activate
  // fails.
  EXPECT_EQ(mic.GetVolume(), 0) << "before Init";
  EXPECT_FALSE(mic.Activate()) << "before Init";
  EXPECT_TRUE(mic.Init(""));
  EXPECT_TRUE(mic.Activate());
  // After Activate the card's 19660 raw reads as 30.
  EXPECT_EQ(mic.GetVolume(), 30);
  mic.SetVolume(50);
  EXPECT_EQ(mic.GetVolume(), 50);
  // 50 percent reaches the card as 32768.
  EXPECT_EQ(raw(), 32768);
  mic.SetVolume(101);  // refused by the control
  EXPECT_TRUE(FAILED(mic.LastResult()));
  // The refused 101 leaves 50 in place.
  EXPECT_EQ(mic.GetVolume(), 50);
  // Activate leaves the lock on.
  EXPECT_TRUE(mic.GetLocked());
  mic.SetLocked(false);
  EXPECT_FALSE(mic.GetLocked());
  mic.ShowMic();
  EXPECT_TRUE(mic.GetVisible());
  mic.HideMic();
  EXPECT_FALSE(mic.GetVisible());

  // The wrapper keeps the control while it is attached; once it lets go, the control goes with
  // the dialog and gives the microphone its level back.
  mic.Detach();
  EXPECT_EQ(mic.GetVolume(), -1) << "a detached wrapper answers the neutral value";
  // With no dispatch behind it, the call's result is E_POINTER.
  EXPECT_EQ(mic.LastResult(), E_POINTER);
  DestroyWindow(dialog_);
  // Destroying the dialog takes the control with it, and the card returns to its level from before
  // Activate.
  EXPECT_EQ(raw(), 19660);

  rv::mixer::UseConfiguredDevices();
  rv::clock::UseRealClock();
}

TEST_F(ControlWrappersTest, AddressBookThroughTheWrapperAndTheDialersGlue) {
  // SetAddressFile gets only the file name; the control finds it in the prefix's addressbook
  // folder.
  const std::string file = g_prefix + "/addressbook/Halvic@Ringvale.adr";
  std::filesystem::create_directories(g_prefix + "/addressbook");
  // Only entries 1 and 3 are written, yet the count reads 3 and entry 2 reads empty.
  std::ofstream(file, std::ios::binary) << "1=+15551234\n3=alice.smith\n";

  ASSERT_NE(Dialog(), nullptr);
  C_AddrBook book;
  ASSERT_TRUE(book.Attach(GetDlgItem(dialog_, kAddrBookId)));
  ASSERT_NE(book.GetAddrBookDispatch(), nullptr);
  ASSERT_TRUE(SUCCEEDED(book.SetAddressFile("Halvic@Ringvale.adr")));
  EXPECT_EQ(book.GetEntryCount(), 3);
  EXPECT_EQ(book.Entry(1), "+15551234");
  EXPECT_EQ(book.Entry(2), "");
  EXPECT_EQ(book.Entry(3), "alice.smith");
  EXPECT_EQ(book.Entry(4), "") << "out of range: the control's error gives the neutral value";
  EXPECT_TRUE(FAILED(book.LastResult()));
  EXPECT_FALSE(book.GetNeedsClose());

  // The dialer's address book keeps a copy of the wrapper and reads through it.
  CAddressBook glue{book};
  // Fills AddressBookEntries from entries 1 to the count, through the copied wrapper.
  glue.LoadAddressBook();
  EXPECT_EQ(glue.AddressBookEntries, (std::vector<std::string>{"+15551234", "", "alice.smith"}));
  // Expected true here, although the wrapper's GetNeedsClose answered false.
  EXPECT_TRUE(glue.CloseAddressBookAtExit());
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

// What the dialer gets from a wrapper with no control behind it (the dialog could not create
// the control, or it was never attached): neutral values, no call goes anywhere.
TEST_F(ControlWrappersTest, WrappersWithoutAControlGiveNeutralValues) {
  ASSERT_NE(Dialog(), nullptr);
  CRODEZerozAdader dtmf;
  C_Mic mic;
  C_AddrBook book;
  // A null handle, a plain static and the dialog itself; none hosts a control, so every Attach
  // fails.
  for (HWND notHosted : {HWND{nullptr}, GetDlgItem(dialog_, kLabelId), dialog_}) {
    EXPECT_FALSE(dtmf.Attach(notHosted));
    EXPECT_FALSE(mic.Attach(notHosted));
    EXPECT_FALSE(book.Attach(notHosted));
  }
  // A null dispatch is refused, leaving both dispatch and window empty.
  EXPECT_FALSE(dtmf.AttachDispatch(nullptr));
  EXPECT_EQ(dtmf.GetDispatch(), nullptr);
  EXPECT_EQ(dtmf.GetSafeHwnd(), nullptr);

  // Each getter answers its fallback, and each call returns without reaching a control.
  EXPECT_EQ(dtmf.GetCollectedString(), "");
  EXPECT_EQ(dtmf.GetVolumeThreshold(), -1);
  EXPECT_FALSE(dtmf.GetWasNoise());
  EXPECT_FALSE(dtmf.Start());
  dtmf.Stop();
  dtmf.Clear();
  EXPECT_FALSE(mic.Init(""));
  EXPECT_FALSE(mic.Activate());
  EXPECT_EQ(mic.GetVolume(), -1);
  EXPECT_FALSE(mic.GetLocked());
  EXPECT_EQ(book.GetAddrBookDispatch(), nullptr);
  EXPECT_EQ(book.GetEntryCount(), 0);
  EXPECT_EQ(book.Entry(1), "");
  EXPECT_FALSE(book.GetNeedsClose());
  EXPECT_FALSE(book.ShowEditor("Halvic@Ringvale", "#32770"));

  Recorder events;
  CDtmfEventSink sink;
  EXPECT_FALSE(sink.Connect(dtmf, &events));
  // Disconnect on a never-connected sink is harmless.
  sink.Disconnect();

  // A wrapper attached to a control that is not the key filter: no such events to connect.
  ASSERT_TRUE(dtmf.Attach(GetDlgItem(dialog_, kAddrBookId)));
  EXPECT_FALSE(sink.Connect(dtmf, &events));
  EXPECT_EQ(dtmf.GetVolumeThreshold(), -1) << "a member the control does not have";
  EXPECT_TRUE(FAILED(dtmf.LastResult()));
}

namespace {

// A stand-in that raises every event of the key filter's event interface on demand.
class FakeFilter final : public rv::com::Object<IDispatch, IConnectionPointContainer> {
 public:
  STDMETHODIMP GetTypeInfoCount(UINT* n) override {
    *n = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  // Every property or method call fails, so this object is useful only for its events.
  STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override {
    return DISP_E_MEMBERNOTFOUND;
  }
  STDMETHODIMP EnumConnectionPoints(IEnumConnectionPoints** e) override {
    *e = nullptr;
    return E_NOTIMPL;
  }
  STDMETHODIMP FindConnectionPoint(REFIID iid, IConnectionPoint** point) override {
    // Connect succeeds only if this id matches the event interface the sink asks for.
    return rv::com::FindConnectionPoint({&events_}, iid, point);
  }
  void Fire(DISPID id, std::vector<rv::com::Variant> args = {}) { events_.FireEvent(id, args); }

 private:
  rv::com::ConnectionPoint events_{this, rv::com::MakeGuid("{D60FD088-A3CF-4467-8A4B-EE9A8B4A3891}")};
};

}  // namespace

TEST(DtmfEventSink, PassesTheFiveCallEventsAndDropsTheLineEvents) {
  auto filter = rv::com::MakeObject<FakeFilter>();
  CRODEZerozAdader dtmf;
  ASSERT_TRUE(dtmf.AttachDispatch(filter.Get()));
  Recorder events;
  CDtmfEventSink sink;
  ASSERT_TRUE(sink.Connect(dtmf, &events));

  BSTR number = rv::com::ToBstr("42");
  // Ids 1 to 9 are fired. Per the expected list, 1 to 5 reach the five handler calls in order, and
  // 6 to 9 are dropped.
  for (DISPID id = 1; id <= 9; ++id) {
    if (id <= 2) {
      // The by-reference variant points at number, which stays owned here and is freed only after
      // all firing.
      filter->Fire(id, {rv::com::Variant::ByRef(VT_BSTR, &number)});  // as the control passes it
    } else {
      filter->Fire(id);
    }
  }
  filter->Fire(1, {rv::com::Variant("9")});  // a plain string is taken too
  filter->Fire(2);                           // a command without its number: empty
  SysFreeString(number);
  // Read without WaitFor, so each event must already be delivered when Fire returns.
  EXPECT_EQ(events.Events(), (std::vector<std::string>{"Detected 42", "CallCommand 42", "EndCallCommand",
                                                       "AcceptCall", "RejectCall", "Detected 9", "CallCommand "}));
  sink.Disconnect();
  // Fired after Disconnect, it adds nothing; the count stays at 7.
  filter->Fire(3);
  EXPECT_EQ(events.Events().size(), 7u);
}
