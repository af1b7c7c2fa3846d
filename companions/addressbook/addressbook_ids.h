// The COM identity of the address book control and the dispatch identifiers hosts call it by.
// These numbers are the control's contract with its hosts.
#pragma once

#include "platform/com/com.h"

namespace addressbook {

inline const GUID LIBID_AddressBookLib = rv::com::MakeGuid("{5B0E3C71-9A2D-4F6E-8C14-3D7A1E52B8C9}");
inline const IID DIID__DAddressBook = rv::com::MakeGuid("{5B0E3C72-9A2D-4F6E-8C14-3D7A1E52B8C9}");
inline const CLSID CLSID_AddressBook = rv::com::MakeGuid("{EC4EAA9F-515D-4C93-BA0A-31B6B1DFE922}");

inline constexpr const char* kControlProgId = "RINGVALE.AddressBookCtrl.1";

enum : DISPID {
  dispidNeedsClose = 0x6803005C,
  dispidEntryCount = 0x6803005D,
  dispidAddressFile = 0x6803005E,
  dispidShowEditor = 0x60030062,
  dispidClose = 0x60030063,
  dispidEntry = 0x60030065,
};

// Errors the control raises (the standard control error numbers).
inline constexpr HRESULT kErrBadFileName = static_cast<HRESULT>(0x800A0034);    // 52
inline constexpr HRESULT kErrPathAccess = static_cast<HRESULT>(0x800A004B);     // 75
inline constexpr HRESULT kErrBadFileFormat = static_cast<HRESULT>(0x800A0141);  // 321
inline constexpr HRESULT kErrBadIndex = static_cast<HRESULT>(0x800A017D);       // 381
inline constexpr HRESULT kErrNoFile = static_cast<HRESULT>(0x800A0035);         // 53 (no AddressFile yet)

enum : WORD { IDR_TYPELIB = 1, IDD_EDITOR = 100, IDD_ENTRY = 101 };
// Controls of the editor (IDD_EDITOR) and of its entry dialog (IDD_ENTRY).
enum : int {
  IDC_ENTRIES = 1000,  // the list box
  IDC_ADD = 1001,
  IDC_CHANGE = 1002,
  IDC_REMOVE = 1003,
  IDC_CODE = 1010,  // entry dialog: the code
  IDC_TEXT = 1011,  // entry dialog: the number or Skype name
};

// The type library as the module stores it in "TYPELIB" 1.
rv::com::TypeLibDesc TypeLibrary();

}  // namespace addressbook
