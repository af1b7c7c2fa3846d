// The Gainlock module as a host meets it: registered with regsvr32 into a temporary prefix,
// created by class id, driven by dispatch id on a simulated card and the virtual clock.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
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

// Another process moving the level: with the control active here on the shared simulated card
// and the real clock, `mixerctl set` from outside is undone within the lock's period.
TEST_F(GainlockControlTest, AnOutsideChangeFromAnotherProcessIsUndoneWithin250ms) {
  rv::mixer::UseConfiguredDevices();
  rv::clock::UseRealClock();
  {
    IDispatch* control = control_.Get();
    rv::com::CallMember(control, dispidInit, {rv::com::Variant(std::string_view(""))});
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

    const std::string command = std::string(RV_MIXERCTL) + " set 50000 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(command.c_str()));
    const auto changed = std::chrono::steady_clock::now();
    EXPECT_EQ(50000u, read()) << "the other process's change is seen";
    DWORD now = 0;
    while ((now = read()) != held && std::chrono::steady_clock::now() - changed < std::chrono::seconds(2)) {
      MSG m;
      while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&m);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - changed);
    EXPECT_EQ(held, now);
    // One period of the lock, with room for a loaded machine's scheduling.
    EXPECT_LE(took.count(), 250 + 150);
    mixerClose(h);
  }
}

}  // namespace
