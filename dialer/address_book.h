// The dialer's side of the address book: the copy of its entries, and the expansion of a
// dialled key string into a call target.
//
// The entries live in the address book control; the dialer keeps a copy, refreshed at start-up
// and after each use of the editor, and never reads the control's file itself. Code k dialled
// on the telephone selects entry k (counting from 1).
#pragma once

#include <string>
#include <vector>

#include "dialer/addr_book_control.h"
#include "platform/core/win_types.h"

// What opening the editor needs from the window that owns it (the main dialog).
class IAddressBookOwner {
 public:
  virtual ~IAddressBookOwner() = default;
  virtual std::string GetOwnerTitle() = 0;
  // The owner window's class name (at most 255 characters); false when it cannot be read.
  virtual bool GetOwnerClassName(std::string* className) = 0;
  // The auto-hide timer must not hide the window while the user edits.
  virtual void StopAutoHide() = 0;
  // Arms it again for `seconds` (the owner does so only while its window is shown).
  virtual void RearmAutoHide(UINT seconds) = 0;
};

// The call target for a dialled key string:
//  - its leading decimal number k ("12*3" -> 12, "#5" -> 0, "007" -> 7, clamped to 32 bits)
//    selects entries[k - 1] when 0 < k <= entries.size() and that entry is not empty;
//  - a target of only decimal digits, longer than 3, not starting with "00", gets "+" in front.
std::string ExpandDialString(const std::vector<std::string>& entries, const std::string& dialled);

class CAddressBook {
 public:
  explicit CAddressBook(C_AddrBook control) : m_ctlAddrBook(control) {}

  // Start-up: names the file ("Halvic@Ringvale.adr") and reads the entries.
  void LoadAddressBook();
  // Copies the control's entries. On a failed call: "Error AdressBook update", false, and the
  // list keeps its new size with the entries read so far.
  bool ReloadAddressBook();
  // The "Address Book" command: shows the control's editor, then reloads.
  void OpenAddressBook(IAddressBookOwner& owner);
  std::string ExpandDialString(const std::string& dialled) const {
    return ::ExpandDialString(AddressBookEntries, dialled);
  }
  // At exit: closes the control when it says something is left to close or save. False when a
  // call failed, so that the caller may try once more.
  bool CloseAddressBookAtExit();

  // Element k-1 holds the text of entry k: a number or a name; empty when no entry stands there.
  std::vector<std::string> AddressBookEntries;

 private:
  C_AddrBook m_ctlAddrBook;
};
