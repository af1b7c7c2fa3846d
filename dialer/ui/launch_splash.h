// The small top-most window shown while the dialer starts: "Launching Halvic@Ringvale ..."
// with a row of marks that advance every 200 ms. It holds for 3 s, then fades out in twenty
// 100 ms steps and ends itself, 5.0 s after it appeared. Everything happens in its timers;
// nobody calls into it after it was created.
//
// The fade needs SetLayeredWindowAttributes, which older systems lack, so it is looked up by
// name in "user32" when the fade begins. Without it the window stays opaque and still ends on
// time.
#pragma once

#include <string>

#include "platform/window/dialog_class.h"

class CLaunchSplash : public CDialog {
 public:
  static constexpr UINT IDD = 148;
  static constexpr int IDC_LAUNCHING = 1061;
  static constexpr int IDC_PROGRESS = 1062;
  static constexpr UINT_PTR kDotsTimer = 121211;
  static constexpr UINT_PTR kFadeTimer = 121213;
  static constexpr UINT kDotsPeriod = 200;     // ms
  static constexpr UINT kHoldPeriod = 3000;    // ms before the fade
  static constexpr UINT kFadePeriod = 100;     // ms per fade step
  static constexpr int kOpacityStep = 5;       // percent per fade step

  explicit CLaunchSplash(HWND parent = nullptr);
  ~CLaunchSplash() override;

  int Opacity() const { return m_nOpacity; }
  int MarkCount() const { return m_nMarks; }
  const std::string& ProgressText() const { return m_strProgress; }

 protected:
  BOOL OnInitDialog() override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  using SetLayeredFn = BOOL (*)(HWND, COLORREF, BYTE, DWORD);

  void OnTimer(UINT_PTR id);
  void ApplyOpacity(int percent);
  void SetLabelFont(int id, HFONT& font, int height);

  UINT_PTR m_nDotsTimer = 0;
  UINT_PTR m_nFadeTimer = 0;
  int m_nFadeTicks = 0;
  int m_nOpacity = 100;
  int m_nMarks = 0;
  std::string m_strProgress;
  SetLayeredFn m_pfnSetLayered = nullptr;
  // The label fonts stay alive as long as the labels may show them.
  HFONT m_hTitleFont = nullptr;
  HFONT m_hProgressFont = nullptr;
};
