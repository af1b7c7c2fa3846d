#include "companions/addressbook/addressbook_ctl.h"

#include "companions/addressbook/address_editor.h"
#include "companions/addressbook/address_file.h"
#include "platform/core/prefix.h"
#include "platform/window/dialog.h"
#include "platform/window/msgbox.h"

using rv::com::DispatchCall;
using namespace addressbook;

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
  m_loadProblem.clear();
  std::string error;
  switch (Load(m_path, &m_entries, &error)) {
    case LoadResult::kOk:
    case LoadResult::kMissing:
      return S_OK;
    case LoadResult::kDamaged:
      m_loadProblem = "The address book file \"" + name + "\" is damaged (" + error + ").";
      return c.Raise(kErrBadFileFormat, m_loadProblem);
    case LoadResult::kUnreadable:
      m_loadProblem = "The address book file \"" + name + "\" cannot be read.";
      return c.Raise(kErrPathAccess, m_loadProblem);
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
  // A second call while the editor is open (its host is not disabled when it was not found)
  // must not open another editor on the same entries: whichever closed last would undo the
  // other's edits. It returns at once; the open editor carries on.
  if (m_editing) {
    c.SetBoolResult(false);
    return S_OK;
  }
  const std::string title = c.String(0);
  const std::string className = c.String(1);
  // The host's window owns the editor, so that it stays in front of it and is disabled meanwhile.
  HWND owner = className.empty() ? nullptr : FindWindow(className.c_str(), title.c_str());
  if (!m_loadProblem.empty()) {
    MessageBox(owner,
               (m_loadProblem +
                " The editor starts with an empty list: OK replaces the file with the entries you make, Cancel "
                "leaves the file as it is.")
                   .c_str(),
               kCaption, MB_OK | MB_ICONEXCLAMATION);
  }
  std::vector<std::string> entries = m_entries;
  m_editing = true;
  const INT_PTR result = RunEditor(rv::com::ThisModule(), owner, &entries);
  m_editing = false;
  if (result == -1) return c.Raise(E_FAIL, "The address book editor could not be shown.");
  if (result != IDOK) {
    c.SetBoolResult(false);
    return S_OK;
  }
  // OK writes the book when it changed, when an earlier save is still owed, and over a file
  // that could not be read as a book, so that the file holds what the user saw.
  if (entries != m_entries || m_unsaved || !m_loadProblem.empty()) {
    m_entries = std::move(entries);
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
  m_loadProblem.clear();
  return true;
}

HRESULT CAddressBookCtrl::Close(DispatchCall& c) {
  if (!m_unsaved || SaveEntries()) return S_OK;
  return c.Raise(kErrPathAccess, "The address book file \"" + m_name + "\" cannot be written.");
}
