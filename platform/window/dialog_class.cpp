// The dialog base class and the data exchange helpers.
#include "platform/window/dialog_class.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/window/ddx.h"
#include "platform/window/msgbox.h"
#include "platform/window/resources.h"

// ---- CDialog ------------------------------------------------------------------------------------

CDialog::CDialog(UINT templateId, HWND parent) : m_parent(parent), m_templateId(templateId) {}

// Clearing the user slot before DestroyWindow means DialogProc finds no object for WM_NCDESTROY
// and the other teardown messages, so PostNcDestroy is never called on an object that is already
// being destroyed.
CDialog::~CDialog() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    // The window outlives its object only by mistake; it must not call back into a dead one.
    SetWindowLongPtr(m_hWnd, DWLP_USER, 0);
    ::DestroyWindow(m_hWnd);
  }
}

// The object is bound when WM_INITDIALOG arrives, with the `this` that DoModal or Create passed as
// its lParam. Messages sent earlier, such as the font set before the controls are made, find no
// object and return FALSE, so DefDlgProc handles them.
INT_PTR CDialog::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  CDialog* self = nullptr;
  if (msg == WM_INITDIALOG) {
    self = reinterpret_cast<CDialog*>(lParam);
    SetWindowLongPtr(hwnd, DWLP_USER, reinterpret_cast<LONG_PTR>(self));
    self->m_hWnd = hwnd;
  } else {
    self = reinterpret_cast<CDialog*>(GetWindowLongPtr(hwnd, DWLP_USER));
  }
  if (!self) return FALSE;
  // WM_NCDESTROY is the window's last message. The binding is dropped first, and `self` is not
  // touched after PostNcDestroy returns.
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtr(hwnd, DWLP_USER, 0);
    self->m_hWnd = nullptr;
    self->PostNcDestroy();
    return FALSE;
  }
  LRESULT result = 0;
  if (self->OnWndMsg(msg, wParam, lParam, &result)) {
    // For these messages the dialog procedure's own return value is the message result: a focus
    // flag or a handle. For every other message the result goes into DWLP_MSGRESULT, and TRUE
    // tells DefDlgProc the message was handled.
    if (msg == WM_INITDIALOG || msg == WM_QUERYDRAGICON || (msg >= WM_CTLCOLOREDIT && msg <= WM_CTLCOLORSTATIC))
      return result;
    SetWindowLongPtr(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
  }
  // This is reached only when OnWndMsg declined the message. FALSE from here leaves the message to
  // DefDlgProc's default handling.
  switch (msg) {
    case WM_INITDIALOG:
      return self->OnInitDialog();
    case WM_COMMAND:
      return self->OnCommand(wParam, lParam);
  }
  return FALSE;
}

INT_PTR CDialog::DoModal() {
  // A non-null m_hWnd means a window is already bound to this object; a second window would
  // overwrite it.
  if (m_hWnd) return -1;
  HWND owner = m_parent;
  HINSTANCE module = m_module;
  // A modal dialog is made hidden and shown by its loop, whatever its template says.
  std::optional<rv::res::DialogTemplate> tpl =
      rv::res::LoadDialogTemplate(module ? module : rv::res::ExecutableModule(), MAKEINTRESOURCE(static_cast<WORD>(m_templateId)));
  if (!tpl) return -1;
  tpl->style &= ~WS_VISIBLE;
  HWND hwnd = CreateDialogIndirectParam(module, *tpl, owner, &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  if (!hwnd) return -1;
  // RunModal returns after EndDialog but leaves the window alive. Its WM_NCDESTROY, during the
  // DestroyWindow below, clears m_hWnd again. IsWindow skips that call when a handler already
  // destroyed the window.
  INT_PTR result = rv::dialog::RunModal(hwnd, owner, [this](MSG& m) { return PreTranslateMessage(&m) != FALSE; });
  if (IsWindow(hwnd)) ::DestroyWindow(hwnd);
  return result;
}

// TRUE as soon as the window exists. m_hWnd itself is set by DialogProc at WM_INITDIALOG, not by
// this method. A null `parent` keeps the one given to the constructor.
BOOL CDialog::Create(HWND parent) {
  if (m_hWnd) return FALSE;
  if (parent) m_parent = parent;
  HWND hwnd = CreateDialogParam(m_module, MAKEINTRESOURCE(static_cast<WORD>(m_templateId)), m_parent,
                                &CDialog::DialogProc, reinterpret_cast<LPARAM>(this));
  return hwnd ? TRUE : FALSE;
}

BOOL CDialog::DestroyWindow() { return m_hWnd ? ::DestroyWindow(m_hWnd) : FALSE; }

void CDialog::EndDialog(INT_PTR result) {
  if (m_hWnd) ::EndDialog(m_hWnd, result);
}

// Each call uses a fresh exchange, so a failure from an earlier call does not carry over.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  if (!m_hWnd) return FALSE;
  CDataExchange dx(m_hWnd, saveAndValidate);
  DoDataExchange(&dx);
  return dx.Failed() ? FALSE : TRUE;
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // When a check fails the dialog stays open; Fail has already shown the message and focused the
  // control.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM) {
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
  }
  return FALSE;
}

BOOL CDialog::PreTranslateMessage(MSG*) { return FALSE; }

BOOL CDialog::OnWndMsg(UINT, WPARAM, LPARAM, LRESULT*) { return FALSE; }

// ---- data exchange ------------------------------------------------------------------------------

HWND CDataExchange::PrepareCtrl(int id) {
  // Remembering the id lets Fail and DDV_MaxChars address the control exchanged last, so each DDV
  // call must follow its DDX call.
  m_idLastControl = id;
  return ::GetDlgItem(m_hDlg, id);
}

void CDataExchange::Fail(const std::string& message) {
  // Only the first failure is reported. Every later DDX/DDV call returns at its Failed check, so
  // an UpdateData shows at most one message box.
  if (failed_) return;
  failed_ = true;
  char caption[256] = {};
  GetWindowText(m_hDlg, caption, sizeof caption);
  MessageBox(m_hDlg, message.c_str(), caption, MB_OK | MB_ICONEXCLAMATION);
  if (HWND ctl = ::GetDlgItem(m_hDlg, m_idLastControl)) {
    SetFocus(ctl);
    // EM_SETSEL 0, -1 selects the whole text, so the person can type over the rejected value.
    SendMessage(ctl, EM_SETSEL, 0, -1);
  }
}

namespace {

std::string TextOf(HWND ctl) {
  const int length = GetWindowTextLength(ctl);
  // One more char than the length, since GetWindowText counts the terminator. The string is then
  // cut to the count actually copied. For "42": length 2, buffer 3, 2 copied, result "42".
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(ctl, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A whole number with optional blanks around it; false for anything else or out of range.
bool ParseLong(const std::string& text, long min, long max, long* out) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  // An empty text, or one of blanks only, is not a number.
  if (!*begin) return false;
  char* end = nullptr;
  errno = 0;
  // For " 12x", strtoll stops at 'x'; that is not a blank, so the check below fails. For
  // "3000000000" with int bounds, v exceeds INT_MAX and is rejected. ERANGE catches text beyond
  // even long long.
  long long v = std::strtoll(begin, &end, 10);
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end || v < min || v > max) return false;
  *out = static_cast<long>(v);
  return true;
}

}  // namespace

void DDX_Text(CDataExchange* dx, int id, std::string& value) {
  if (dx->Failed()) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  // A missing control is skipped silently, without a failure.
  if (dx->m_bSaveAndValidate)
    value = TextOf(ctl);
  else
    SetWindowText(ctl, value.c_str());
}

void DDX_Text(CDataExchange* dx, int id, long& value) {
  if (dx->Failed()) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate) {
    long v = 0;
    // On a parse failure the member keeps its old value.
    if (!ParseLong(TextOf(ctl), LONG_MIN, LONG_MAX, &v)) {
      dx->Fail("Enter a whole number.");
      return;
    }
    value = v;
  } else {
    // Room for a 64-bit long with its sign and terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%ld", value);
    SetWindowText(ctl, text);
  }
}

void DDX_Text(CDataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate) {
    long v = 0;
    if (!ParseLong(TextOf(ctl), INT_MIN, INT_MAX, &v)) {
      dx->Fail("Enter a whole number.");
      return;
    }
    value = static_cast<int>(v);
  } else {
    // Room for any 32-bit int, e.g. "-2147483648" and its terminator.
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    SetWindowText(ctl, text);
  }
}

void DDX_Check(CDataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate)
    value = static_cast<int>(SendMessage(ctl, BM_GETCHECK, 0, 0));
  else
    SendMessage(ctl, BM_SETCHECK, static_cast<WPARAM>(value), 0);
}

void DDX_Scroll(CDataExchange* dx, int id, int& value) {
  if (dx->Failed()) return;
  HWND ctl = dx->PrepareCtrl(id);
  if (!ctl) return;
  if (dx->m_bSaveAndValidate)
    value = GetScrollPos(ctl, SB_CTL);
  else
    SetScrollPos(ctl, SB_CTL, value, TRUE);
}

void DDV_MinMaxInt(CDataExchange* dx, int value, int min, int max) {
  // This checks only when saving, against the member the preceding DDX call just filled. With min
  // 1, max 10 and value 0, it fails with "between 1 and 10".
  if (dx->Failed() || !dx->m_bSaveAndValidate) return;
  if (value < min || value > max) {
    char text[96];
    std::snprintf(text, sizeof text, "Enter a whole number between %d and %d.", min, max);
    dx->Fail(text);
  }
}

void DDV_MaxChars(CDataExchange* dx, const std::string& value, int max) {
  if (dx->Failed()) return;
  // When loading, this limits typing in the last exchanged control instead; when saving, it checks
  // the length in bytes.
  if (!dx->m_bSaveAndValidate) {
    if (HWND ctl = ::GetDlgItem(dx->m_hDlg, dx->m_idLastControl)) SendMessage(ctl, EM_LIMITTEXT, static_cast<WPARAM>(max), 0);
    return;
  }
  if (static_cast<int>(value.size()) > max) {
    char text[96];
    std::snprintf(text, sizeof text, "Enter no more than %d characters.", max);
    dx->Fail(text);
  }
}
