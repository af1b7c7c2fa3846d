// Resources of the address book module: the editor and entry dialogs and the type library.
#include "companions/addressbook/addressbook_ids.h"
#include "platform/window/resource_builder.h"

using namespace rv::res;

namespace {
// Standard Win32 style bits, written as numbers so this file needs only the resource builder.
constexpr DWORD kWsChild = 0x40000000, kWsPopup = 0x80000000, kWsVisible = 0x10000000;
constexpr DWORD kWsCaption = 0x00C00000, kWsSysMenu = 0x00080000, kWsTabStop = 0x00010000;
constexpr DWORD kWsBorder = 0x00800000, kWsVScroll = 0x00200000;
constexpr DWORD kDsSetFont = 0x40, kDsModalFrame = 0x80;
constexpr DWORD kEsAutoHScroll = 0x80;
constexpr DWORD kLbsNotify = 0x1, kLbsUseTabStops = 0x80, kLbsNoIntegralHeight = 0x100;
constexpr DWORD kBsDefPushButton = 0x1;
// kIdOk and kIdCancel equal IDOK and IDCANCEL, so Enter and Escape reach the OK and Cancel
// buttons.
constexpr int kIdOk = 1, kIdCancel = 2, kIdStatic = -1;
}  // namespace

RV_RESOURCES(set) {
  // One font for both dialogs, applied because each style includes kDsSetFont.
  const DialogFont font{8, 0, 0, 1, "MS Sans Serif"};

  // The editor: one row per entry, "code<tab>number or name", in code order.
  DialogTemplate editor;
  editor.style = kDsModalFrame | kWsPopup | kWsCaption | kWsSysMenu | kDsSetFont;
  editor.cx = 250;
  editor.cy = 170;
  editor.caption = "Address Book";
  editor.font = font;
  // kLbsUseTabStops lines up the "code<tab>text" rows in columns, kLbsNotify sends selection and
  // double-click notifications, and kLbsNoIntegralHeight keeps the list at exactly 143 units
  // instead of trimming it to whole rows.
  editor.items = {
      Control("Static", "Speed-dial codes and the numbers or Skype names they call:", kIdStatic, 7, 7, 236, 10,
              kWsChild | kWsVisible),
      Control("ListBox", "", addressbook::IDC_ENTRIES, 7, 20, 180, 143,
              kWsChild | kWsVisible | kWsTabStop | kWsBorder | kWsVScroll | kLbsNotify | kLbsUseTabStops |
                  kLbsNoIntegralHeight),
      Control("Button", "&Add...", addressbook::IDC_ADD, 193, 20, 50, 14, kWsChild | kWsVisible | kWsTabStop),
      Control("Button", "&Change...", addressbook::IDC_CHANGE, 193, 38, 50, 14, kWsChild | kWsVisible | kWsTabStop),
      Control("Button", "&Remove", addressbook::IDC_REMOVE, 193, 56, 50, 14, kWsChild | kWsVisible | kWsTabStop),
      Control("Button", "OK", kIdOk, 193, 131, 50, 14, kWsChild | kWsVisible | kWsTabStop | kBsDefPushButton),
      Control("Button", "Cancel", kIdCancel, 193, 149, 50, 14, kWsChild | kWsVisible | kWsTabStop),
  };
  set.Dialog(addressbook::IDD_EDITOR, editor);

  // One entry: its code and what that code calls.
  DialogTemplate entry;
  entry.style = kDsModalFrame | kWsPopup | kWsCaption | kWsSysMenu | kDsSetFont;
  entry.cx = 200;
  entry.cy = 80;
  entry.caption = "Address Book Entry";
  entry.font = font;
  // Each label comes just before its edit, so the ampersand mnemonics move focus into that edit;
  // kEsAutoHScroll lets text run past the box's width.
  entry.items = {
      Control("Static", "&Code (1 to 9999):", kIdStatic, 7, 9, 80, 8, kWsChild | kWsVisible),
      Control("Edit", "", addressbook::IDC_CODE, 90, 7, 40, 12,
              kWsChild | kWsVisible | kWsTabStop | kWsBorder | kEsAutoHScroll),
      Control("Static", "&Number or Skype name:", kIdStatic, 7, 27, 80, 8, kWsChild | kWsVisible),
      Control("Edit", "", addressbook::IDC_TEXT, 90, 25, 103, 12,
              kWsChild | kWsVisible | kWsTabStop | kWsBorder | kEsAutoHScroll),
      Control("Button", "OK", kIdOk, 89, 59, 50, 14, kWsChild | kWsVisible | kWsTabStop | kBsDefPushButton),
      Control("Button", "Cancel", kIdCancel, 143, 59, 50, 14, kWsChild | kWsVisible | kWsTabStop),
  };
  set.Dialog(addressbook::IDD_ENTRY, entry);

  // Embeds the serialized type library under the same IDR_TYPELIB that the module's factory and
  // registration read.
  set.Custom("TYPELIB", addressbook::IDR_TYPELIB, rv::com::SerializeTypeLib(addressbook::TypeLibrary()));
}
