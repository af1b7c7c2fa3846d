// DTMFCalibra: the phone keys tuner. The dialer will not run until the telephone's keys have
// been tuned once; this program is where that happens.
//
// Its window listens to the telephone line through the key filter control (created by class
// id through the registry, like every host creates it), shows each key it hears and which of
// the digits 0 to 9 have come through. When all ten have been heard, or when the user says
// "Done", it records the phone keys step in the tuning result and closes. "Cancel", or
// closing the window, leaves the tuning result as it was. No command line; exit code 0.
#include <bitset>
#include <cstdio>
#include <string>

#include "companions/DTMFCalibra/calibra_ids.h"
#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "platform/com/com.h"
#include "platform/audio/wave_in.h"
#include "platform/com/control_host.h"
#include "platform/window/controls.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"
#include "platform/window/window.h"
#include "tuning/shared/mdRegTuningResult.h"

using namespace dtmfcalibra;
using rv::com::ComPtr;

namespace {

// A key heard on the capture thread, handed to the window's thread: wParam is the character.
constexpr UINT WM_KEY_HEARD = WM_APP + 1;
constexpr std::size_t kKeysShown = 40;

// The keys of a Detected event, one posted message each. The event comes on the filter's
// capture thread while the filter holds its engine lock, and the window thread may be waiting
// for that lock in Start or Stop: so this only posts.
void PostKeys(HWND target, DISPID id, const DISPPARAMS& params) {
  if (id != tonesift::eventidDetected || params.cArgs < 1) return;
  const VARIANT& arg = params.rgvarg[params.cArgs - 1];
  BSTR number = nullptr;
  if (arg.vt == (VT_BYREF | VT_BSTR) && arg.pbstrVal) {
    number = *arg.pbstrVal;
  } else if (arg.vt == VT_BSTR) {
    number = arg.bstrVal;
  }
  if (number == nullptr) return;
  for (char key : rv::com::FromBstr(number)) PostMessage(target, WM_KEY_HEARD, static_cast<unsigned char>(key), 0);
}

// The key filter, listening, with the sink advised; empty when any of it could not be had,
// and then `problem` says what is missing.
class Filter {
 public:
  bool Open(HWND window, std::string* problem) {
    if (FAILED(CoCreateInstance(tonesift::CLSID_RODEZerozAdader, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                control_.PutVoid()))) {
      *problem = "The key filter is not installed: the telephone cannot be heard.";
      return false;
    }
    if (!events_.Advise(control_.Get(), tonesift::DIID__DRODEZerozAdaderEvents,
                        [window](DISPID id, const DISPPARAMS& params) { PostKeys(window, id, params); })) {
      *problem = "The key filter does not report keys: the telephone cannot be heard.";
      Close();
      return false;
    }
    rv::com::CallResult started = rv::com::CallMember(control_.Get(), tonesift::dispidStart);
    listening_ = SUCCEEDED(started.hr) && started.value.vt == VT_BOOL && started.value.boolVal == VARIANT_TRUE;
    if (!listening_) {
      *problem = "The telephone line cannot be listened to. Check the sound card's recording input.";
      Close();
      return false;
    }
    return true;
  }

  void Close() {
    if (listening_) rv::com::CallMember(control_.Get(), tonesift::dispidStop);
    listening_ = false;
    events_.Unadvise();
    control_.Reset();
  }

 private:
  ComPtr<IDispatch> control_;
  rv::com::EventSink events_;
  bool listening_ = false;
};

struct Tuner {
  Filter filter;
  DWORD openStart = 0;  // when the tuner began to wait for the line
  std::bitset<10> heard;
  std::string keys;
  bool recorded = false;
};
Tuner g_tuner;

// The dialer starts the tuner and ends at once, and until it has ended its own key filter
// still holds the line. So the tuner waits for the recording input to come free (a few
// seconds at most) before it starts listening, instead of starting deaf.
constexpr UINT_PTR kOpenTimer = 1;
constexpr UINT kOpenRetryMs = 100;
constexpr DWORD kOpenWaitMs = 5000;

bool InputBusy() {
  WAVEFORMATEX format{};
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 1;
  format.nSamplesPerSec = 8000;
  format.nAvgBytesPerSec = 8000;
  format.nBlockAlign = 1;
  format.wBitsPerSample = 8;
  HWAVEIN probe = nullptr;
  const MMRESULT rc = waveInOpen(&probe, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
  if (rc == MMSYSERR_NOERROR) waveInClose(probe);
  return rc == MMSYSERR_ALLOCATED;
}

void TryOpen(HWND w) {
  if (InputBusy() && GetTickCount() - g_tuner.openStart < kOpenWaitMs) {
    SetDlgItemText(w, IDC_STATUS, "Waiting for the telephone line to be free...");
    SetTimer(w, kOpenTimer, kOpenRetryMs, nullptr);
    return;
  }
  KillTimer(w, kOpenTimer);
  std::string problem;
  g_tuner.filter.Open(w, &problem);
  SetDlgItemText(w, IDC_STATUS, problem.c_str());
}

HWND Child(HWND parent, const char* cls, const char* text, DWORD style, int x, int y, int w, int h, int id) {
  return CreateWindowEx(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent,
                        reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(id)), nullptr, nullptr);
}

void CreateControls(HWND w) {
  Child(w, "Static", "Press the keys 0 to 9 on your telephone, one after another.", SS_LEFT, 12, 10, 360, 16,
        IDC_INSTRUCTIONS);
  Child(w, "Static", "Keys heard:", SS_LEFT, 12, 36, 80, 16, -1);
  Child(w, "Static", "", SS_LEFT | SS_SUNKEN, 96, 34, 276, 20, IDC_KEYS);
  for (int d = 0; d < 10; ++d) {
    Child(w, "Static", "-", SS_CENTER | SS_SUNKEN, 12 + d * 36, 64, 28, 24, IDC_DIGIT0 + d);
  }
  Child(w, "Static", "0 of 10 digits heard", SS_LEFT, 12, 96, 360, 16, IDC_PROGRESS);
  Child(w, "Static", "", SS_LEFT, 12, 116, 360, 32, IDC_STATUS);
  Child(w, "Button", "Done", BS_DEFPUSHBUTTON, 208, 156, 80, 24, IDOK);
  Child(w, "Button", "Cancel", BS_PUSHBUTTON, 292, 156, 80, 24, IDCANCEL);
}

// The phone keys step is passed: record it, then close.
void Finish(HWND w) {
  if (!g_tuner.recorded) {
    g_tuner.recorded = true;
    if (!tuning::IncrPassStep(tuning::kPhoneKeysStep)) {
      MessageBox(w, "The phone keys tuning could not be recorded.", kCaption, MB_OK | MB_ICONEXCLAMATION);
    }
  }
  DestroyWindow(w);
}

void KeyHeard(HWND w, char key) {
  g_tuner.keys += key;
  if (g_tuner.keys.size() > kKeysShown) g_tuner.keys.erase(0, g_tuner.keys.size() - kKeysShown);
  SetDlgItemText(w, IDC_KEYS, g_tuner.keys.c_str());
  if (key < '0' || key > '9') return;
  const int digit = key - '0';
  if (!g_tuner.heard[digit]) {
    g_tuner.heard[digit] = true;
    const char text[2] = {key, '\0'};
    SetDlgItemText(w, IDC_DIGIT0 + digit, text);
    const std::string progress = std::to_string(g_tuner.heard.count()) + " of 10 digits heard";
    SetDlgItemText(w, IDC_PROGRESS, progress.c_str());
  }
  if (g_tuner.heard.all()) Finish(w);
}

LRESULT TunerProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_CREATE:
      CreateControls(w);
      return 0;
    case WM_TIMER:
      if (wParam == kOpenTimer) TryOpen(w);
      return 0;
    case WM_KEY_HEARD:
      KeyHeard(w, static_cast<char>(wParam));
      return 0;
    case WM_COMMAND:
      if (LOWORD(wParam) == IDOK) Finish(w);
      if (LOWORD(wParam) == IDCANCEL) DestroyWindow(w);
      return 0;
    case WM_CLOSE:
      DestroyWindow(w);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(w, msg, wParam, lParam);
}

}  // namespace

int main() {
  CoInitialize(nullptr);

  WNDCLASSA wc{};
  wc.lpfnWndProc = TunerProc;
  wc.lpszClassName = kWindowClass;
  RegisterClass(&wc);
  HWND window = CreateWindowEx(0, kWindowClass, kCaption, WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, CW_USEDEFAULT,
                               CW_USEDEFAULT, 392, 224, nullptr, nullptr, nullptr, nullptr);
  if (!window) {
    std::fprintf(stderr, "DTMFCalibra: cannot open its window\n");
    CoUninitialize();
    return 0;
  }

  g_tuner.openStart = GetTickCount();
  TryOpen(window);
  ShowWindow(window, SW_SHOWNORMAL);

  MSG m;
  while (GetMessage(&m, nullptr, 0, 0) > 0) {
    TranslateMessage(&m);
    DispatchMessage(&m);
  }
  g_tuner.filter.Close();
  CoUninitialize();
  return 0;
}
