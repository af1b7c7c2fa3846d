/*
 * Builds, as data, the type library describing the address book control: one hidden dispatch
 * interface and one creatable coclass that names it as its default. The resource script serializes
 * this description into the TYPELIB resource, and the module's factory and registration find it
 * through IDR_TYPELIB. A DISPID, type or parameter list changed here therefore changes what
 * IDispatch callers such as the hosts and tests meet.
 */
#include "companions/addressbook/addressbook_ids.h"

namespace addressbook {

rv::com::TypeLibDesc TypeLibrary() {
  using rv::com::MemberKind;
  rv::com::TypeLibDesc lib;
  lib.libid = LIBID_AddressBookLib;
  lib.name = "AddressBookLib";
  lib.lcid = LCID_ENGLISH_US;
  lib.flags = LIBFLAG_FCONTROL;
  lib.helpString = "Address Book ActiveX Control module";

  rv::com::InterfaceDesc dispatch;
  dispatch.iid = DIID__DAddressBook;
  dispatch.name = "_DAddressBook";
  dispatch.helpString = "Dispatch interface for the Address Book Control";
  dispatch.flags = TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FHIDDEN;
  const rv::com::ParamDesc index{"Index", VT_I4, false};
  const rv::com::ParamDesc title{"OwnerTitle", VT_BSTR, false};
  const rv::com::ParamDesc className{"OwnerClass", VT_BSTR, false};
  // Of the properties, only NeedsClose and EntryCount carry true in the sixth field; AddressFile,
  // the one the hosts set, carries false.
  dispatch.members = {
      {dispidNeedsClose, "NeedsClose", MemberKind::kProperty, VT_BOOL, {}, true, 0, ""},
      {dispidEntryCount, "EntryCount", MemberKind::kProperty, VT_I4, {}, true, 0, ""},
      {dispidAddressFile, "AddressFile", MemberKind::kProperty, VT_BSTR, {}, false, 0, ""},
      {dispidShowEditor, "ShowEditor", MemberKind::kMethod, VT_BOOL, {title, className}, false, 0, ""},
      {dispidClose, "Close", MemberKind::kMethod, VT_EMPTY, {}, false, 0, ""},
      {dispidEntry, "Entry", MemberKind::kMethod, VT_BSTR, {index}, false, 0, ""},
  };
  lib.interfaces.push_back(dispatch);

  rv::com::CoClassDesc control;
  control.clsid = CLSID_AddressBook;
  control.name = "AddressBook";
  control.helpString = "Address Book Control";
  control.flags = TYPEFLAG_FCANCREATE | TYPEFLAG_FCONTROL;
  control.interfaces = {{DIID__DAddressBook, IMPLTYPEFLAG_FDEFAULT}};
  lib.coclasses.push_back(control);
  return lib;
}

}  // namespace addressbook
