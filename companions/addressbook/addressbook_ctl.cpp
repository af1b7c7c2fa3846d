#include "companions/addressbook/addressbook_ctl.h"

#include <exception>

#include "companions/addressbook/address_file.h"
#include "platform/core/prefix.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"

using rv::com::DispatchCall;
using namespace addressbook;

namespace {

constexpr const char* kCaption = "Address Book";

// What the editor works on: the entries it starts from and, after OK, the ones to keep.
struct EditorState {
  std::vector<std::string> entries;
};

// The file text with the line ends a multi-line edit uses.
std::string ToEditText(const std::vector<std::string>& entries) {
  std::string text;
  for (char c : Format(entries)) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

INT_PTR EditorProc(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtr(dialog, DWLP_USER, lParam);
    auto* state = reinterpret_cast<EditorState*>(lParam);
    SetDlgItemText(dialog, IDC_ENTRIES, ToEditText(state->entries).c_str());
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  auto* state = reinterpret_cast<EditorState*>(GetWindowLongPtr(dialog, DWLP_USER));
  switch (LOWORD(wParam)) {
    case IDOK: {
      HWND edit = GetDlgItem(dialog, IDC_ENTRIES);
      std::string text(static_cast<std::size_t>(GetWindowTextLength(edit)) + 1, '\0');
      text.resize(GetDlgItemText(dialog, IDC_ENTRIES, text.data(), static_cast<int>(text.size())));
      std::vector<std::string> entries;
      std::string error;
      if (!Parse(text, &entries, &error)) {
        // The user's text stays in the editor to be put right.
        MessageBox(dialog, ("The address book cannot be kept as written, " + error + ".").c_str(), kCaption,
                   MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
      }
      state->entries = std::move(entries);
      EndDialog(dialog, IDOK);
      return TRUE;
    }
    case IDCANCEL:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

CAddressBookCtrl::CAddressBookCtrl(std::shared_ptr<const rv::com::TypeLibDesc> lib)
    : DispatchObject(std::move(lib), DIID__DAddressBook) {
  auto& d = dispatcher();
  d.OnPut(dispidAddressFile, [this](DispatchCall& c) { return SetAddressFile(c); });
  d.OnGet(dispidAddressFile, [this](DispatchCall& c) {
    c.SetResult(std::string_view(m_name));
    return S_OK;
  });
  d.OnGet(dispidEntryCount, [this](DispatchCall& c) {
    c.SetResult(static_cast<LONG>(m_entries.size()));
    return S_OK;
  });
  d.OnCall(dispidEntry, [this](DispatchCall& c) { return Entry(c); });
  d.OnCall(dispidShowEditor, [this](DispatchCall& c) { return ShowEditor(c); });
  d.OnGet(dispidNeedsClose, [this](DispatchCall& c) {
    c.SetBoolResult(m_unsaved);
    return S_OK;
  });
  d.OnCall(dispidClose, [this](DispatchCall& c) { return Close(c); });
}

HRESULT CAddressBookCtrl::SetAddressFile(DispatchCall& c) {
  const std::string name = c.String(0);
  if (!IsPlainFileName(name)) {
    return c.Raise(kErrBadFileName, "The address book file name \"" + name + "\" is not a plain file name.");
  }
  // A new file replaces the book; what was not saved of the old one is dropped with it, as the
  // host chose another file.
  m_name = name;
  m_path = rv::PrefixDir() + "/addressbook/" + name;
  m_unsaved = false;
  std::string error;
  switch (Load(m_path, &m_entries, &error)) {
    case LoadResult::kOk:
    case LoadResult::kMissing:
      return S_OK;
    case LoadResult::kDamaged:
      return c.Raise(kErrBadFileFormat, "The address book file \"" + name + "\" is damaged (" + error + ").");
    case LoadResult::kUnreadable:
      return c.Raise(kErrPathAccess, "The address book file \"" + name + "\" cannot be read.");
  }
  return S_OK;
}

HRESULT CAddressBookCtrl::Entry(DispatchCall& c) {
  const LONG index = c.Long(0);
  if (index < 1 || static_cast<std::size_t>(index) > m_entries.size()) {
    return c.Raise(kErrBadIndex, "There is no address book entry " + std::to_string(index) + ".");
  }
  c.SetResult(std::string_view(m_entries[static_cast<std::size_t>(index) - 1]));
  return S_OK;
}

HRESULT CAddressBookCtrl::ShowEditor(DispatchCall& c) {
  if (m_name.empty()) return c.Raise(kErrNoFile, "No address book file has been named.");
  const std::string title = c.String(0);
  const std::string className = c.String(1);
  // The host's window owns the editor, so that it stays in front of it and is disabled meanwhile.
  HWND owner = className.empty() ? nullptr : FindWindow(className.c_str(), title.c_str());
  EditorState state{m_entries};
  const INT_PTR result = DialogBoxParam(rv::com::ThisModule(), MAKEINTRESOURCE(IDD_EDITOR), owner, &EditorProc,
                                        reinterpret_cast<LPARAM>(&state));
  if (result == -1) return c.Raise(E_FAIL, "The address book editor could not be shown.");
  if (result != IDOK) {
    c.SetBoolResult(false);
    return S_OK;
  }
  if (state.entries != m_entries || m_unsaved) {
    m_entries = std::move(state.entries);
    m_unsaved = true;
    // Saved at once: the edits must survive a host that ends without Close. When that fails the
    // user hears of it here, and Close tries again.
    if (!SaveEntries()) {
      MessageBox(owner, ("The address book could not be saved to \"" + m_name + "\".").c_str(), kCaption,
                 MB_OK | MB_ICONEXCLAMATION);
    }
  }
  c.SetBoolResult(true);
  return S_OK;
}

bool CAddressBookCtrl::SaveEntries() {
  if (!Save(m_path, m_entries)) return false;
  m_unsaved = false;
  return true;
}

HRESULT CAddressBookCtrl::Close(DispatchCall& c) {
  if (!m_unsaved || SaveEntries()) return S_OK;
  return c.Raise(kErrPathAccess, "The address book file \"" + m_name + "\" cannot be written.");
}
