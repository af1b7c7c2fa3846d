// Controls hosted in dialog templates by "{CLSID}", created through a temporary prefix's
// registry from the test server module, and the event sink hosts connect to them.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/com/com.h"
#include "platform/com/control_host.h"
#include "platform/com/reg_util.h"
#include "platform/com/tests/accumulator.h"
#include "platform/com/tests/test_util.h"
#include "platform/window/dialog.h"
#include "platform/window/window.h"

using rv::com::ComPtr;
using namespace rv::comtest;

namespace {

// A temporary directory made once per suite, exported as RINGVALE_PREFIX and removed after the
// last test.
std::string g_prefix;
// No registry key is written for this CLSID, so creating it fails with REGDB_E_CLASSNOTREG.
const char* const kUnregistered = "{0D5E9A10-3B7C-4A2E-9F11-6C0B2A7D4E55}";

enum : int { kHostedId = 1025, kMissingId = 1026, kLabelId = 1000 };

// Three items: a plain label, one whose window class is the accumulator's CLSID in "{...}" form,
// and one naming the unregistered CLSID.
rv::res::DialogTemplate Template() {
  rv::res::DialogTemplate t;
  t.style = DS_SETFONT | WS_POPUP | WS_CAPTION;
  t.cx = 200;
  t.cy = 100;
  t.caption = "Host";
  t.font.pointSize = 8;
  t.font.faceName = "MS Sans Serif";
  auto item = [](std::string cls, int id, SHORT x, SHORT y, SHORT cx, SHORT cy) {
    rv::res::DialogItem i;
    i.windowClass = std::move(cls);
    i.id = id;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    i.style = WS_VISIBLE | WS_TABSTOP;
    return i;
  };
  t.items.push_back(item("Static", kLabelId, 4, 4, 60, 10));
  t.items.push_back(item(rv::com::GuidToString(kClsidAccumulator), kHostedId, 10, 20, 40, 24));
  t.items.push_back(item(kUnregistered, kMissingId, 60, 20, 40, 24));
  return t;
}

INT_PTR DlgProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// Returns -999 when the get fails or the type is not VT_I4, so a failure cannot pass for a real
// total.
LONG Total(IDispatch* d) {
  rv::com::CallResult r = rv::com::GetProperty(d, kTotal);
  return r.hr == S_OK && r.value.vt == VT_I4 ? r.value.lVal : -999;
}

class ControlHostTest : public ::testing::Test {
 protected:
  // The prefix is exported before the InprocServer32 key is written, so class lookups go to the
  // module named by RV_TEST_SERVER.
  static void SetUpTestSuite() {
    char dir[] = "/tmp/rv-host-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
    // The in-process server entry the runtime looks the class up by.
    ASSERT_EQ(rv::com::reg::SetKey(HKEY_CLASSES_ROOT,
                                   "CLSID\\" + rv::com::GuidToString(kClsidAccumulator) + "\\InprocServer32",
                                   std::string(RV_TEST_SERVER)),
              ERROR_SUCCESS);
    rv::com::EnableControlContainer();
    rv::com::EnableControlContainer();  // a second start changes nothing
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(g_prefix); }

  void SetUp() override { ASSERT_EQ(CoInitialize(nullptr), S_OK); }
  // The dialog is destroyed before unused libraries are freed, so its control's release can let
  // the server module unload before COM is uninitialized.
  void TearDown() override {
    if (dialog_ != nullptr && IsWindow(dialog_)) DestroyWindow(dialog_);
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  HWND Dialog() {
    dialog_ = CreateDialogIndirectParam(nullptr, Template(), nullptr, &DlgProc, 0);
    return dialog_;
  }

  HWND dialog_ = nullptr;
};

}  // namespace

TEST_F(ControlHostTest, TemplateItemByClsidBecomesAHostedControl) {
  HWND dlg = Dialog();
  ASSERT_NE(dlg, nullptr);
  HWND hosted = GetDlgItem(dlg, kHostedId);
  ASSERT_NE(hosted, nullptr);
  EXPECT_EQ(GetParent(hosted), dlg);
  EXPECT_EQ(GetDlgCtrlID(hosted), kHostedId);

  // Where the template put it: dialog units of the 8-point font (6 x 13 base units).
  RECT rc{};
  ASSERT_TRUE(GetWindowRect(hosted, &rc));
  POINT topLeft{rc.left, rc.top};
  ScreenToClient(dlg, &topLeft);
  // Dialog units convert at 6/4 horizontally and 13/8 vertically. x is 10*6/4 = 15 and y is
  // 20*13/8 = 32.5, rounded to 33. The size is 40*6/4 = 60 by 24*13/8 = 39.
  EXPECT_EQ(topLeft.x, 15);
  EXPECT_EQ(topLeft.y, 33);
  EXPECT_EQ(rc.right - rc.left, 60);
  EXPECT_EQ(rc.bottom - rc.top, 39);

  IDispatch* control = rv::com::HostedControlDispatch(hosted);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(rv::com::CallMember(control, kAdd, {LONG{5}}).hr, S_OK);
  EXPECT_EQ(Total(control), 5);
  // Each lookup on the same window returns the same object.
  EXPECT_EQ(rv::com::HostedControlDispatch(hosted), control) << "the same object for the window's life";

  // Windows that host nothing.
  EXPECT_EQ(rv::com::HostedControlDispatch(nullptr), nullptr);
  EXPECT_EQ(rv::com::HostedControlDispatch(dlg), nullptr);
  EXPECT_EQ(rv::com::HostedControlDispatch(GetDlgItem(dlg, kLabelId)), nullptr);
}

TEST_F(ControlHostTest, UnregisteredClassLeavesAPlainChildWithItsId) {
  HWND dlg = Dialog();
  ASSERT_NE(dlg, nullptr) << "the dialog is still made";
  HWND missing = GetDlgItem(dlg, kMissingId);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(rv::com::HostedControlDispatch(missing), nullptr);

  // The same failure reported when created by hand.
  HRESULT hr = S_OK;
  // Creation by hand returns null and reports the reason through the last argument. No child with
  // id 7 is left behind.
  EXPECT_EQ(rv::com::CreateHostedControl(dlg, rv::com::MakeGuid(kUnregistered), RECT{0, 0, 10, 10}, 7,
                                         WS_VISIBLE, &hr),
            nullptr);
  EXPECT_EQ(hr, REGDB_E_CLASSNOTREG);
  EXPECT_EQ(GetDlgItem(dlg, 7), nullptr);
}

TEST_F(ControlHostTest, ControlIsReleasedWithItsDialogUnlessSomeoneKeepsIt) {
  ASSERT_NE(Dialog(), nullptr);
  // Creating the dialog loads the server module once for its hosted control.
  EXPECT_EQ(rv::com::LoadedServerCount(), 1u);
  DestroyWindow(dialog_);
  CoFreeUnusedLibraries();
  EXPECT_EQ(rv::com::LoadedServerCount(), 0u) << "the object went with the window, so the module could go";

  ASSERT_NE(Dialog(), nullptr);
  HWND hosted = GetDlgItem(dialog_, kHostedId);
  // The test takes its own reference before destroying the dialog. The window stops mapping to the
  // object, but the module stays loaded until this reference is dropped.
  ComPtr<IDispatch> kept(rv::com::HostedControlDispatch(hosted));
  rv::com::CallMember(kept.Get(), kAdd, {LONG{3}});
  DestroyWindow(dialog_);
  EXPECT_EQ(rv::com::HostedControlDispatch(hosted), nullptr);
  CoFreeUnusedLibraries();
  ASSERT_EQ(rv::com::LoadedServerCount(), 1u);
  EXPECT_EQ(Total(kept.Get()), 3) << "a reference of its own keeps the object";
  kept.Reset();
  CoFreeUnusedLibraries();
  EXPECT_EQ(rv::com::LoadedServerCount(), 0u);
}

TEST_F(ControlHostTest, EventsReachTheSinkAsPassedUntilUnadvise) {
  ASSERT_NE(Dialog(), nullptr);
  IDispatch* control = rv::com::HostedControlDispatch(GetDlgItem(dialog_, kHostedId));
  ASSERT_NE(control, nullptr);

  std::vector<std::string> events;
  rv::com::EventSink sink;
  ASSERT_TRUE(sink.Advise(control, kIidAccumulatorEvents, [&](DISPID id, const DISPPARAMS& p) {
    std::string entry = std::to_string(id);
    // rgvarg holds the arguments last first, so counting down lists them in declaration order. A
    // by-reference BSTR is shown with a leading "&".
    for (UINT i = p.cArgs; i-- > 0;) {
      const VARIANT& a = p.rgvarg[i];
      entry += " " + (a.vt == (VT_BSTR | VT_BYREF) ? "&" + rv::com::FromBstr(*a.pbstrVal) : Show(a));
    }
    events.push_back(entry);
  }));
  EXPECT_TRUE(sink.IsConnected());
  rv::com::CallMember(control, kPing, {"ring"});
  EXPECT_EQ(events, (std::vector<std::string>{"1 &ring", "2 I4:1"}));

  sink.Unadvise();
  // A second Unadvise on a sink already disconnected is harmless.
  sink.Unadvise();
  EXPECT_FALSE(sink.IsConnected());
  rv::com::CallMember(control, kPing, {"again"});
  EXPECT_EQ(events.size(), 2u) << "nothing after Unadvise";

  // Sources that cannot be connected to.
  EXPECT_FALSE(sink.Advise(control, kIidAccumulator, [](DISPID, const DISPPARAMS&) {})) << "not an event interface";
  EXPECT_FALSE(sink.Advise(nullptr, kIidAccumulatorEvents, [](DISPID, const DISPPARAMS&) {}));
  // RecordingSink has no connection points, so there is nothing to advise.
  auto plain = rv::com::MakeObject<RecordingSink>("plain", &events);
  EXPECT_FALSE(sink.Advise(plain->Identity(), kIidAccumulatorEvents, [](DISPID, const DISPPARAMS&) {}))
      << "no connection points";
  EXPECT_FALSE(sink.IsConnected());
}

// Events raised on another thread (as the key filter raises them on its capture thread) while
// the host disconnects: once Unadvise has returned, no handler runs and none starts.
TEST_F(ControlHostTest, UnadviseWaitsForEventsInFlightOnOtherThreads) {
  ComPtr<IDispatch> control;
  ASSERT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.PutVoid()),
            S_OK);
  // Repeated because the race between firing and disconnecting does not show up every round.
  for (int round = 0; round < 20; ++round) {
    std::atomic<int> running{0}, handled{0}, late{0};
    std::atomic<bool> unadvised{false}, stop{false};
    rv::com::EventSink sink;
    ASSERT_TRUE(sink.Advise(control.Get(), kIidAccumulatorEvents, [&](DISPID, const DISPPARAMS&) {
      // late counts handlers that start after the main thread has recorded the disconnect.
      if (unadvised) ++late;
      ++running;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // an event takes a while
      ++handled;
      --running;
    }));
    std::thread source([&] {
      while (!stop) rv::com::CallMember(control.Get(), kPing, {"x"});
    });
    while (handled < 3) std::this_thread::yield();
    sink.Unadvise();
    EXPECT_EQ(running.load(), 0) << "a handler still ran after Unadvise returned";
    unadvised = true;
    const int before = handled;
    // The source keeps pinging during this pause, giving any delivery after Unadvise time to show
    // up in late or handled.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    stop = true;
    source.join();
    EXPECT_EQ(late.load(), 0);
    EXPECT_EQ(handled.load(), before);
  }
}

TEST_F(ControlHostTest, HandlerMayDisconnectItsOwnSink) {
  ComPtr<IDispatch> control;
  ASSERT_EQ(CoCreateInstance(kClsidAccumulator, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control.PutVoid()),
            S_OK);
  rv::com::EventSink sink;
  int calls = 0;
  // The handler runs on the source thread and disconnects its own sink from inside the event.
  ASSERT_TRUE(sink.Advise(control.Get(), kIidAccumulatorEvents, [&](DISPID, const DISPPARAMS&) {
    ++calls;
    sink.Unadvise();  // must not wait for itself
  }));
  std::thread source([&] { rv::com::CallMember(control.Get(), kPing, {"x"}); });
  source.join();
  EXPECT_EQ(calls, 1) << "Pinged got through, Counted came after the disconnect";
  EXPECT_FALSE(sink.IsConnected());
}
