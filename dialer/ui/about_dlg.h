// The About box: program name, rights line, version, the vendor's e-mail and web links. It
// closes by itself 15 s after it opened, as if OK had been pressed.
#pragma once

#include <string>

#include "dialer/ui/hyper_link.h"
#include "platform/window/dialog_class.h"

class CAboutDlg : public CDialog {
 public:
  static constexpr UINT IDD = 100;
  static constexpr int IDC_VERSION = 1051;
  static constexpr int IDC_WEB_LINK = 1056;
  static constexpr int IDC_MAIL_LINK = 1057;
  static constexpr UINT IDI_REMOTE_ON = 130;
  static constexpr UINT_PTR kCloseTimer = 98765;
  static constexpr UINT kClosePeriod = 15000;  // ms

  // `version`: the product version to show; null reads it from the program's own file.
  explicit CAboutDlg(HWND parent = nullptr, LPCSTR version = nullptr);
  ~CAboutDlg() override;

  const std::string& VersionText() const { return m_strVersion; }
  CXHyperLink& WebLink() { return m_webLink; }
  CXHyperLink& MailLink() { return m_mailLink; }

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override;

 private:
  std::string m_strVersion;
  CXHyperLink m_webLink;
  CXHyperLink m_mailLink;
  HICON m_hIcon = nullptr;
};
