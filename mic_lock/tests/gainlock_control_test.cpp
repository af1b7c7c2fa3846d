// The Gainlock module as a host meets it: registered with regsvr32 into a temporary prefix,
// created by class id, driven by dispatch id on a simulated card and the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <filesystem>
#include <thread>

#include "mic_lock/gainlock/GainlockIds.h"
#include "platform/com/com.h"
#include "platform/com/ole.h"
#include "platform/mixer/device.h"
#include "platform/mixer/mixer.h"
#include "platform/mixer/simulated.h"
#include "platform/session/session.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"

extern char** environ;

using rv::com::ComPtr;
using rv::mixer::SimulatedMixer;
using namespace gainlock;

namespace {

std::string g_prefix;

int RunRegsvr32(const std::string& args) {
  const char* bin = std::getenv("RV_BIN_DIR");
  std::string command = std::string(bin != nullptr ? bin : ".") + "/regsvr32 " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class GainlockControlTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    rv::session::UseFolder("");
    char dir[] = "/tmp/rv-gainlock-ctl-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
    ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_GAINLOCK), 0);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(RunRegsvr32(std::string("/u /s ") + RV_GAINLOCK), 0);
    std::filesystem::remove_all(g_prefix);
  }

  void SetUp() override {
    rv::clock::UseVirtualClock(0);
    card_ = std::make_shared<SimulatedMixer>(SimulatedMixer::DefaultShape());
    rv::mixer::UseDevices({card_});
    SetRaw(19660);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_Mic, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control_.PutVoid()), S_OK);
    rv::msgbox::ClearRecords();
  }
  void TearDown() override {
    control_.Reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
    rv::mixer::UseConfiguredDevices();
    rv::clock::UseRealClock();
  }

  const rv::mixer::Control* MicControl(DWORD* channels) const {
    for (const auto& d : card_->Shape().destinations)
      for (const auto& s : d.sources)
        for (const auto& c : s.controls)
          if (c.id == SimulatedMixer::kDefaultRecordingMicVolume) {
            *channels = s.channels;
            return &c;
          }
    return nullptr;
  }
  void SetRaw(LONG value) {
    DWORD channels = 0;
    ASSERT_EQ(MMSYSERR_NOERROR, card_->Write(*MicControl(&channels), channels, {value}));
  }
  LONG Raw() {
    DWORD channels = 0;
    const auto* c = MicControl(&channels);
    std::vector<LONG> values;
    EXPECT_EQ(MMSYSERR_NOERROR, card_->Read(*c, channels, values));
    return values.empty() ? -12345 : values[0];
  }
  static void Pass(DWORD ms) {
    for (DWORD t = 0; t < ms; t += 10) {
      rv::clock::Advance(10);
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    }
  }
  bool CallBool(DISPID id, std::vector<rv::com::Variant> args = {}) {
    rv::com::CallResult r = rv::com::CallMember(control_.Get(), id, std::move(args));
    EXPECT_EQ(r.hr, S_OK) << std::hex << id;
    return r.value.vt == VT_BOOL && r.value.boolVal == VARIANT_TRUE;
  }
  LONG Volume() {
    rv::com::CallResult r = rv::com::GetProperty(control_.Get(), dispidVolume);
    EXPECT_EQ(r.hr, S_OK);
    return r.value.vt == VT_I4 ? r.value.lVal : -999;
  }

  std::shared_ptr<SimulatedMixer> card_;
  ComPtr<IDispatch> control_;
};

TEST_F(GainlockControlTest, HostDrivesTheLockByDispatchId) {
  EXPECT_FALSE(CallBool(dispidActivate)) << "nothing is taken over before Init";
  EXPECT_EQ(0, Volume());
  EXPECT_TRUE(CallBool(dispidInit, {rv::com::Variant(std::string_view("anything"))}));
  EXPECT_TRUE(CallBool(dispidActivate));
  EXPECT_EQ(30, Volume());
  EXPECT_TRUE(rv::com::GetProperty(control_.Get(), dispidLocked).value.boolVal == VARIANT_TRUE);

  // Out of range: a failed call, nothing changed.
  for (LONG bad : {-1, 101}) {
    EXPECT_EQ(rv::com::PutProperty(control_.Get(), dispidVolume, rv::com::Variant(bad)).hr, DISP_E_EXCEPTION);
  }
  EXPECT_EQ(19660, Raw());
  EXPECT_EQ(rv::com::PutProperty(control_.Get(), dispidVolume, rv::com::Variant(LONG{0})).hr, S_OK);
  EXPECT_EQ(328, Raw());

  SetRaw(50000);
  Pass(250);
  EXPECT_EQ(328, Raw());

  CallBool(dispidShowMic);
  EXPECT_TRUE(rv::com::GetProperty(control_.Get(), dispidVisible).value.boolVal == VARIANT_TRUE);
  ASSERT_NE(nullptr, FindWindow(nullptr, "Microphone Volume"));

  control_.Reset();  // the host ends
  EXPECT_EQ(19660, Raw());
  EXPECT_EQ(nullptr, FindWindow(nullptr, "Microphone Volume"));
  EXPECT_TRUE(rv::msgbox::Records().empty());
}

TEST_F(GainlockControlTest, KeepsItsSizeWhateverTheHostAsks) {
  ComPtr<IOleObject> ole;
  ASSERT_EQ(control_->QueryInterface(IID_IOleObject, ole.PutVoid()), S_OK);
  SIZEL asked{5000, 2000};
  EXPECT_EQ(ole->SetExtent(DVASPECT_CONTENT, &asked), S_OK);
  SIZEL size{};
  ASSERT_EQ(ole->GetExtent(DVASPECT_CONTENT, &size), S_OK);
  EXPECT_EQ(size.cx, 529);  // 300 twips in HIMETRIC
  EXPECT_EQ(size.cy, 529);
}

// Another process moving the level, with the control active here on the shared simulated card
// and the real clock. The lock writes its level back on every tick of its 250 ms timer, so a
// change from outside is undone by the first tick after it lands: never more than one lock
// period later, plus only the time the host's thread takes to wake for that tick.
//
// The landing is timed where this thread first sees it. The test pumps its messages as a
// host's message loop does (sleeping until the timer is due or a message comes) and reads the
// card between messages, so what it measures is the lock's own delay, not a polling interval.
// A tick that undoes the change before this thread has read it once is the best case.
TEST_F(GainlockControlTest, AnOutsideChangeFromAnotherProcessIsUndoneWithin250ms) {
  rv::mixer::UseConfiguredDevices();
  rv::clock::UseRealClock();
  using Clock = std::chrono::steady_clock;
  using std::chrono::milliseconds;
  IDispatch* control = control_.Get();
  rv::com::CallMember(control, dispidInit, {rv::com::Variant(std::string_view(""))});
  const auto lockStart = Clock::now();  // the lock's timer starts inside the next call
  ASSERT_EQ(rv::com::PutProperty(control, dispidLocked, rv::com::Variant(true)).hr, S_OK);
  ASSERT_EQ(rv::com::PutProperty(control, dispidVolume, rv::com::Variant(LONG{40})).hr, S_OK);
  const DWORD held = 26214;  // 40 percent

  HMIXER h = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h, 0, 0, 0, 0));
  auto read = [h] {
    DWORD v = 0;
    MIXERCONTROLDETAILS d{};
    d.cbStruct = sizeof d;
    d.dwControlID = SimulatedMixer::kDefaultRecordingMicVolume;
    d.cChannels = 1;
    d.cbDetails = sizeof v;
    d.paDetails = &v;
    EXPECT_EQ(MMSYSERR_NOERROR, mixerGetControlDetailsA(reinterpret_cast<HMIXEROBJ>(h), &d, 0));
    return v;
  };
  ASSERT_EQ(held, read());

  pid_t other = -1;
  char* argv[] = {const_cast<char*>(RV_MIXERCTL), const_cast<char*>("set"), const_cast<char*>("50000"), nullptr};
  ASSERT_EQ(0, ::posix_spawn(&other, RV_MIXERCTL, nullptr, nullptr, argv, environ));
  std::optional<Clock::time_point> seen, undone;
  int otherStatus = -1;
  const auto giveUp = Clock::now() + std::chrono::seconds(5);
  while (!undone && Clock::now() < giveUp) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
    const DWORD now = read();
    const auto at = Clock::now();
    if (now == 50000 && !seen) seen = at;
    if (now == held && seen) undone = at;
    if (otherStatus == -1 && ::waitpid(other, &otherStatus, WNOHANG) == 0) otherStatus = -1;
    if (!seen && otherStatus != -1 && now == held) break;  // undone before it could be read
  }
  if (otherStatus == -1) ::waitpid(other, &otherStatus, 0);
  EXPECT_EQ(held, read());
  mixerClose(h);
  ASSERT_TRUE(WIFEXITED(otherStatus) && WEXITSTATUS(otherStatus) == 0) << "mixerctl set";
  if (!seen) return;
  ASSERT_TRUE(undone) << "the outside change was not written back";

  // Which period of the lock's timer a moment falls in (the timer started just after
  // lockStart, so a tick runs at or a little after each period's start).
  auto period = [&](Clock::time_point t) { return (t - lockStart) / milliseconds(250); };
  EXPECT_LE(period(*undone) - period(*seen), 1) << "written back by the first tick after the change";
  const auto took = std::chrono::duration_cast<milliseconds>(*undone - *seen).count();
  // One period, and the time this thread takes to be scheduled when the tick is due: a
  // millisecond or two on an idle machine, up to about 15 with both cores saturated.
  EXPECT_LE(took, 250 + 50);
}

}  // namespace
