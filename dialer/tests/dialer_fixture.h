// The main dialog without its start-up, on the virtual clock and an in-memory hive, beside a
// small stand-in for the VoIP client: a window of the same thread (sends to it are direct
// calls) that answers every discover broadcast with an attach message and records the
// commands it is sent.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dialer/ringvale_dlg.h"
#include "dialer/ui/wave_sound_player.h"
#include "platform/audio/sound.h"
#include "platform/core/core.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/window/msgbox.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"

namespace dialer_test {

// The dialog with its start-up left out, and its inner state in reach of the tests.
class TestDlg : public CHalvicRingvaleDlg {
 public:
  using CHalvicRingvaleDlg::m_bInputSuspended;
  using CHalvicRingvaleDlg::m_ctlDtmf;
  using CHalvicRingvaleDlg::m_ctlMic;
  using CHalvicRingvaleDlg::m_dlgKeysTuner;
  using CHalvicRingvaleDlg::m_bPlus;
  using CHalvicRingvaleDlg::m_bTuningBusy;
  using CHalvicRingvaleDlg::m_strLastKey;
  using CHalvicRingvaleDlg::m_strLog;

 protected:
  BOOL RunStartup() override { return TRUE; }
};

// Every sound request of the dialog's tone player, by WAVE resource number (0: silence).
struct SoundCall {
  int wave;
  UINT flags;
};
inline std::vector<SoundCall>& SoundCalls() {
  static std::vector<SoundCall> calls;
  return calls;
}
inline int WaveOf(LPCSTR image) {
  if (image == nullptr) return 0;
  for (int id : {137, 138, 141, 155, 179}) {
    HRSRC res = FindResource(nullptr, MAKEINTRESOURCE(static_cast<WORD>(id)), "WAVE");
    if (res && LockResource(LoadResource(nullptr, res)) == image) return id;
  }
  return -1;
}
inline BOOL RecordSound(LPCSTR image, UINT flags) {
  SoundCalls().push_back({WaveOf(image), flags});
  return TRUE;
}

// The client stand-in.
class FakeClient {
 public:
  static constexpr char kClass[] = "RvFakeVoipClient";

  FakeClient() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &FakeClient::Proc;
    wc.lpszClassName = kClass;
    RegisterClass(&wc);
    discover_ = RegisterWindowMessage("SkypeControlAPIDiscover");
    attach_ = RegisterWindowMessage("SkypeControlAPIAttach");
    hwnd_ = CreateWindowEx(0, kClass, "client", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtr(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~FakeClient() { DestroyWindow(hwnd_); }
  FakeClient(const FakeClient&) = delete;
  FakeClient& operator=(const FakeClient&) = delete;

  HWND Window() const { return hwnd_; }
  // The attach status sent back for the next discovers; 0 connects.
  LPARAM attachStatus = 0;
  // What a command gets back (0: refused).
  LRESULT commandResult = 1;
  int discovers = 0;
  std::vector<std::string> commands;

  // Sends a notification to `to` as the client does.
  static LRESULT Notify(HWND from, HWND to, const std::string& text) {
    COPYDATASTRUCT cds{0, static_cast<DWORD>(text.size() + 1), const_cast<char*>(text.c_str())};
    return SendMessage(to, WM_COPYDATA, reinterpret_cast<WPARAM>(from), reinterpret_cast<LPARAM>(&cds));
  }
  LRESULT Notify(HWND to, const std::string& text) const { return Notify(hwnd_, to, text); }

 private:
  static LRESULT Proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<FakeClient*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    if (self && msg == self->discover_ && wParam != 0 && reinterpret_cast<HWND>(wParam) != hwnd) {
      ++self->discovers;
      SendMessage(reinterpret_cast<HWND>(wParam), self->attach_, reinterpret_cast<WPARAM>(hwnd), self->attachStatus);
      return 1;
    }
    if (self && msg == WM_COPYDATA) {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      self->commands.emplace_back(static_cast<const char*>(cds->lpData));
      return self->commandResult;
    }
    return DefWindowProc(hwnd, msg, wParam, lParam);
  }

  HWND hwnd_ = nullptr;
  UINT discover_ = 0;
  UINT attach_ = 0;
};

// Handles what is queued for this thread.
inline void PumpMessages() {
  MSG m;
  while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (m.message == WM_QUIT) continue;
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
}

class DialerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::session::UseFolder("");
    rv::clock::UseVirtualClock(1000);
    rv::registry::UseMemoryHive();
    rv::msgbox::ClearRecords();
    SoundCalls().clear();
    g_bRouting = false;
    CRVWaveSoundPlayer::s_pfnPlaySound = &RecordSound;
    d = std::make_unique<TestDlg>();
    ASSERT_TRUE(d->Create(nullptr));
    client = std::make_unique<FakeClient>();
  }
  void TearDown() override {
    client.reset();
    d.reset();
    Pump();
    MSG m;
    while (PeekMessage(&m, nullptr, 0, 0, PM_REMOVE)) {
    }  // the dialog's quit message, which would end the next test's modal loops
    CRVWaveSoundPlayer::s_pfnPlaySound = &sndPlaySoundA;
    rv::clock::UseRealClock();
  }

  static void Pump() { PumpMessages(); }
  // Moves the clock on and runs the timers that became due.
  static void Advance(DWORD ms) {
    Pump();
    rv::clock::Advance(ms);
    Pump();
  }

  // Discovery and a first attach, as at the start of operation.
  void Attach() {
    ASSERT_TRUE(dlg().Discover());
    ASSERT_EQ(dlg().SkypeApiWnd(), client->Window());
    client->commands.clear();
  }
  void Notify(const std::string& text) { client->Notify(dlg().GetSafeHwnd(), text); }
  // A key filter event, brought to the dialog's thread as the control's events are.
  void Event(int dispId, const std::string& number = {}) {
    dlg().QueueDtmfEvent(dispId, number);
    Pump();
  }
  void Keys(const std::string& keys) {
    for (char c : keys) Event(1, std::string(1, c));
  }
  // The log without the "Connected " entries the attach replies leave between the others.
  std::string LogWithoutAttach() const {
    std::string log = dlg().Log();
    for (size_t at; (at = log.find("Connected ")) != std::string::npos;) log.erase(at, 10);
    return log;
  }
  std::vector<int> Waves() const {
    std::vector<int> waves;
    for (const auto& call : SoundCalls()) waves.push_back(call.wave);
    return waves;
  }

  TestDlg& dlg() { return *d; }
  const TestDlg& dlg() const { return *d; }

  std::unique_ptr<TestDlg> d;
  std::unique_ptr<FakeClient> client;
};

}  // namespace dialer_test
