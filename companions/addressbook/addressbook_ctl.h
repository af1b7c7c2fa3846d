// CAddressBookCtrl: the speed-dial address book as an ActiveX control.
//
// A host names the file (AddressFile, a plain name kept under <prefix>/addressbook/), reads the
// entries by code (EntryCount, Entry from 1), lets the user edit them (ShowEditor: a modal
// editor with Add, Change and Remove; OK saves at once, Cancel leaves book and file as they
// were) and, at exit, asks whether anything is left to save (NeedsClose) and has it done
// (Close). Failures reach the host as dispatch exceptions with a description; a damaged or
// unreadable file gives such an error and an empty book, and the file is not written until the
// user presses OK in the editor.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "companions/addressbook/addressbook_ids.h"
#include "platform/com/com.h"

class CAddressBookCtrl final : public rv::com::DispatchObject<> {
 public:
  explicit CAddressBookCtrl(std::shared_ptr<const rv::com::TypeLibDesc> lib);

 private:
  HRESULT SetAddressFile(rv::com::DispatchCall& c);
  HRESULT Entry(rv::com::DispatchCall& c);
  HRESULT ShowEditor(rv::com::DispatchCall& c);
  HRESULT Close(rv::com::DispatchCall& c);
  // Writes the entries; on failure they stay unsaved (NeedsClose).
  bool SaveEntries();

  std::string m_name;  // empty until AddressFile is set
  std::string m_path;
  std::vector<std::string> m_entries;
  bool m_unsaved = false;
  // Why the named file could not be read as a book (empty when it could, or is missing): the
  // editor says so, and its OK then replaces the file.
  std::string m_loadProblem;
  bool m_editing = false;  // ShowEditor is running
};
