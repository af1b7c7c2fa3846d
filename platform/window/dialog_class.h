// A C++ base class for dialogs: a dialog template bound to an object whose virtual operations
// handle its messages, with data exchange between members and controls (ddx.h).
//
//   class CAboutDlg : public CDialog {
//    public:
//     CAboutDlg() : CDialog(100) {}
//    protected:
//     BOOL OnInitDialog() override;                 // after the controls exist
//     void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, 1051, m_strVersion); }
//     BOOL OnWndMsg(UINT msg, WPARAM w, LPARAM l, LRESULT* result) override;  // anything else
//   };
//   CAboutDlg dlg;
//   INT_PTR r = dlg.DoModal();   // runs its own message loop until EndDialog
//
// Defaults: OnInitDialog moves the members into the controls (UpdateData(FALSE)); the IDOK
// command runs OnOK, which takes the values back (UpdateData(TRUE)) and ends with IDOK when
// they pass their checks; IDCANCEL runs OnCancel, which ends with IDCANCEL. While the modal
// loop runs, every message goes first to PreTranslateMessage (return TRUE to consume it:
// accelerators belong there), then to the dialog keyboard (Enter, Esc, Tab).
//
// The object must outlive its window; destroying the object destroys a window still open.
#pragma once

#include <string>

#include "platform/window/dialog.h"

class CDataExchange;

class CDialog {
 public:
  explicit CDialog(UINT templateId, HWND parent = nullptr);
  virtual ~CDialog();
  CDialog(const CDialog&) = delete;
  CDialog& operator=(const CDialog&) = delete;

  // Runs the dialog modally: IDOK / IDCANCEL / what EndDialog was given; -1 when it could not be
  // created.
  virtual INT_PTR DoModal();
  // Creates the dialog modeless (shown when its template says WS_VISIBLE); the program's loop
  // should give its messages to IsDialogMessage.
  BOOL Create(HWND parent = nullptr);
  BOOL DestroyWindow();
  void EndDialog(INT_PTR result);
  // FALSE: members -> controls; TRUE: controls -> members, with checks. FALSE when a check failed
  // (the person was told and the control has the focus).
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  HWND GetSafeHwnd() const { return m_hWnd; }
  HWND GetDlgItem(int id) const { return ::GetDlgItem(m_hWnd, id); }
  // The module whose resources hold the template (default: the program).
  void SetResourceModule(HINSTANCE module) { m_module = module; }
  UINT TemplateId() const { return m_templateId; }

  HWND m_hWnd = nullptr;

 protected:
  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* dx);
  // WM_COMMAND: IDOK -> OnOK, IDCANCEL -> OnCancel. TRUE when handled.
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Every message before the defaults above; TRUE when handled, with the message's result.
  virtual BOOL OnWndMsg(UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
  // After the window is gone (m_hWnd is null again).
  virtual void PostNcDestroy() {}

  HWND m_parent = nullptr;

 private:
  static INT_PTR DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  UINT m_templateId = 0;
  HINSTANCE m_module = nullptr;
};
