// Data exchange between a dialog's members and its controls.
//
// A dialog's DoDataExchange lists its bindings once; UpdateData runs them in one direction:
//
//   void DoDataExchange(CDataExchange* dx) override {
//     DDX_Text(dx, 1015, m_strDialed);          // edit / static text <-> std::string
//     DDX_Text(dx, 1037, m_nThreshold);         // text <-> int ("12" <-> 12)
//     DDV_MinMaxInt(dx, m_nThreshold, 2, 100);  // checked when saving, for the control above
//     DDX_Check(dx, 1050, m_nLocked);           // check box state <-> int (BST_*)
//     DDX_Scroll(dx, 1035, m_nPosition);        // scroll bar position <-> int
//   }
//
// Saving (controls -> members) stops at the first failure: the person is told in a message box
// ("Enter a whole number." / "Enter a whole number between 2 and 100."), the control gets the
// focus (an edit's text selected), later bindings are skipped and UpdateData returns FALSE.
// Members bound before the failure keep their new values.
#pragma once

#include <string>

#include "platform/window/dialog.h"

class CDataExchange {
 public:
  CDataExchange(HWND dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_hDlg(dialog) {}

  // Tells the person `message`, puts the focus on the control that failed and marks the
  // exchange failed.
  void Fail(const std::string& message);
  bool Failed() const { return failed_; }
  // The control of the latest binding (what a DDV check refers to); null when it is missing.
  HWND PrepareCtrl(int id);

  BOOL m_bSaveAndValidate;
  HWND m_hDlg;
  int m_idLastControl = 0;

 private:
  bool failed_ = false;
};

void DDX_Text(CDataExchange* dx, int id, std::string& value);
void DDX_Text(CDataExchange* dx, int id, int& value);
void DDX_Text(CDataExchange* dx, int id, long& value);
void DDX_Check(CDataExchange* dx, int id, int& value);
void DDX_Scroll(CDataExchange* dx, int id, int& value);
void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max);
void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max);
