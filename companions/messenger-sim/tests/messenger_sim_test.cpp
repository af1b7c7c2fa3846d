// The messenger stand-in as its clients see it: registered with regsvr32 into a temporary
// prefix, its objects created and called through automation in this process, its wizard
// windows looked at and closed from outside, as a person would.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "companions/messenger-sim/messenger_ids.h"
#include "platform/window/automation.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "tests/support/fresh_session.h"

namespace {

using namespace messengersim;
using namespace std::chrono_literals;

std::string g_prefix, g_session;

int Regsvr32(const std::string& options) {
  const char* bin = std::getenv("RV_BIN_DIR");
  const std::string command = std::string(bin ? bin : ".") + "/regsvr32 " + options + " " + RV_MESSENGER_SIM;
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<rv::automation::WindowInfo> Wizards() {
  std::vector<rv::automation::WindowInfo> found;
  for (const auto& w : rv::automation::ListWindows()) {
    if (w.className == kWizardClass) found.push_back(w);
  }
  return found;
}

std::string Text(HWND window, int id) {
  rv::automation::ControlState state;
  std::string error;
  return rv::automation::ReadControl(window, id, &state, &error) ? state.text : "<" + error + ">";
}

class MessengerSimTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const auto fresh = rv::testing::UseFreshPrefixAndSession("messenger-sim");
    g_prefix = fresh.prefix;
    g_session = fresh.session;
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(g_prefix);
    std::filesystem::remove_all(g_session);
  }
  void SetUp() override {
    ASSERT_EQ(0, Regsvr32("/s"));
    CoInitialize(nullptr);
  }
  // Wizards still open are closed as a user would, or ended by their process id.
  void TearDown() override {
    CoUninitialize();
    for (const auto& w : Wizards()) {
      LRESULT result = 0;
      std::string error;
      rv::automation::Send(w.hwnd, WM_CLOSE, 0, 0, &result, &error, 2000);
    }
    for (int i = 0; i < 250 && !Wizards().empty(); ++i) std::this_thread::sleep_for(20ms);
    for (const auto& w : Wizards()) ::kill(static_cast<pid_t>(w.pid), SIGKILL);
  }
};

// Each object's request returns with its wizard on the screen; asking again while it is open
// brings it forward instead of opening another; the user's Finish ends it.
TEST_F(MessengerSimTest, EachObjectOpensItsWizardOnce) {
  rv::com::ComPtr<IDispatch> app;
  ASSERT_EQ(S_OK, rv::com::CreateObject(kMessengerAppProgId, &app));
  rv::com::CallResult name = rv::com::GetProperty(app.Get(), rv::com::GetDispID(app.Get(), "Name"));
  ASSERT_EQ(S_OK, name.hr);
  EXPECT_EQ("Messenger", rv::com::FromBstr(name.value.bstrVal));
  const DISPID launch = rv::com::GetDispID(app.Get(), "LaunchAudioTuningWizard");
  ASSERT_EQ(S_OK, rv::com::CallMember(app.Get(), launch, {rv::com::Variant(LONG{65540})}).hr);
  HWND wizard = FindWindow(kWizardClass, kAudioVideoWizardTitle);
  ASSERT_TRUE(wizard) << "there as soon as the call returns";
  EXPECT_EQ("Owner window: 65540", Text(wizard, IDC_WIZARD_OWNER));
  ASSERT_EQ(S_OK, rv::com::CallMember(app.Get(), launch, {rv::com::Variant(LONG{65540})}).hr);
  EXPECT_EQ(1u, Wizards().size());

  rv::com::ComPtr<IDispatch> api;
  ASSERT_EQ(S_OK, CoCreateInstance(CLSID_Messenger, nullptr, CLSCTX_SERVER, IID_IMessenger, api.PutVoid()));
  rv::com::CallResult status = rv::com::GetProperty(api.Get(), rv::com::GetDispID(api.Get(), "MyStatus"));
  ASSERT_EQ(S_OK, status.hr);
  EXPECT_EQ(kStatusOnline, status.value.lVal);
  ASSERT_EQ(S_OK,
            rv::com::CallMember(api.Get(), rv::com::GetDispID(api.Get(), "MediaWizard"), {rv::com::Variant(LONG{0})}).hr);
  HWND older = FindWindow(kWizardClass, kAudioWizardTitle);
  ASSERT_TRUE(older);
  EXPECT_EQ("Owner window: 0", Text(older, IDC_WIZARD_OWNER));
  EXPECT_EQ(2u, Wizards().size());

  std::string error;
  ASSERT_TRUE(rv::automation::Click(wizard, IDOK, &error)) << error;
  ASSERT_TRUE(rv::automation::Click(older, IDCANCEL, &error)) << error;
  for (int i = 0; i < 250 && !Wizards().empty(); ++i) std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(Wizards().empty());
}

// Unregistered, the application object can no longer be had by its ProgID nor the API object by
// its class id.
TEST_F(MessengerSimTest, UnregisteringRemovesBothClasses) {
  ASSERT_EQ(0, Regsvr32("/u /s"));
  rv::com::ComPtr<IDispatch> app;
  EXPECT_EQ(CO_E_CLASSSTRING, rv::com::CreateObject(kMessengerAppProgId, &app));
  rv::com::ComPtr<IDispatch> api;
  EXPECT_EQ(REGDB_E_CLASSNOTREG,
            CoCreateInstance(CLSID_Messenger, nullptr, CLSCTX_SERVER, IID_IMessenger, api.PutVoid()));
}

}  // namespace
