// The Phone Keys Tuner: the user presses keys on the telephone and watches them arrive in the
// detection window, counted, while moving the key filter's volume threshold with a scroll bar
// (2 to 100). A new threshold takes effect in the filter at once and is stored as the value the
// filter starts with ("Threshold" of the "Tonesift" settings). The dialog closes by itself
// after a minute without a key, a scroll or a Clear.
//
// Threads. AddKey and ClearDisplay touch the controls and must run on the dialog's thread; the
// main dialog brings the filter's events over to its own (the same) thread before calling them.
#pragma once

#include <string>

#include "platform/window/dialog_class.h"
#include "platform/window/gdi.h"

// What the tuner needs from the window that owns the key filter control.
class IKeysTunerOwner {
 public:
  virtual ~IKeysTunerOwner() = default;
  // The filter's current VolumeThreshold.
  virtual long GetTunerThreshold() = 0;
  virtual void SetTunerThreshold(long value) = 0;
};

class CKeysTunerDlg : public CDialog {
 public:
  static constexpr UINT IDD = 143;
  static constexpr UINT IDI_TUNER = 145;

  static constexpr int IDC_CLEAR = 1034;
  static constexpr int IDC_THRESHOLD_BAR = 1035;
  static constexpr int IDC_THRESHOLD = 1037;
  static constexpr int IDC_THRESHOLD_GROUP = 1038;
  static constexpr int IDC_DETECTION_GROUP = 1039;
  static constexpr int IDC_MIN_LABEL = 1040;
  static constexpr int IDC_MAX_LABEL = 1041;
  static constexpr int IDC_KEY_COUNT = 1044;
  static constexpr int IDC_DETECTION = 1046;

  static constexpr UINT_PTR kInactivityTimer = 98763;
  static constexpr UINT kInactivityPeriod = 60000;  // ms
  static constexpr UINT_PTR kNoKeysTimer = 987654;
  static constexpr UINT kNoKeysPeriod = 10000;  // ms

  // The bar's range: with a page of 5 the thumb reaches 2 to 100.
  static constexpr int kMinThreshold = 2;
  static constexpr int kBarMax = 104;
  static constexpr UINT kBarPage = 5;

  static constexpr char kNoKeysText[] = "NO keys appear. Press keys or check Halvic Connections.";

  explicit CKeysTunerDlg(HWND parent = nullptr);
  ~CKeysTunerDlg() override;

  // The window whose key filter the tuner works on, which the open dialog also belongs to; set
  // once when the owner is ready.
  void SetOwner(IKeysTunerOwner* owner, HWND ownerWnd) {
    m_pOwner = owner;
    m_parent = ownerWnd;
  }

  // One detected key: shown in the detection window and counted. Nothing while closed.
  void AddKey(const std::string& key);
  // Empties the detection window and the count. Nothing while closed.
  void ClearDisplay();

  bool NoKeysShown() const { return m_bNoKeys; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;
  void PostNcDestroy() override;

 private:
  void OnHScroll(WORD code);
  void RestartInactivityTimer();
  void OnNoKeysTimer();
  void SetItemFont(int id, HFONT font);
  void ReleaseFonts();

  IKeysTunerOwner* m_pOwner = nullptr;
  HICON m_hIcon = nullptr;
  HFONT m_hEmphasisFont = nullptr;
  HFONT m_hMessageFont = nullptr;
  bool m_bNoKeys = false;
};
