// Resources of the address book module: the editor dialog and the type library.
#include "companions/addressbook/addressbook_ids.h"
#include "platform/window/resource_builder.h"

using namespace rv::res;

namespace {
constexpr DWORD kWsChild = 0x40000000, kWsPopup = 0x80000000, kWsVisible = 0x10000000;
constexpr DWORD kWsCaption = 0x00C00000, kWsSysMenu = 0x00080000, kWsTabStop = 0x00010000;
constexpr DWORD kWsBorder = 0x00800000, kWsVScroll = 0x00200000;
constexpr DWORD kDsSetFont = 0x40, kDsModalFrame = 0x80;
constexpr DWORD kEsMultiline = 0x4, kEsAutoVScroll = 0x40, kEsWantReturn = 0x1000;
constexpr DWORD kBsDefPushButton = 0x1;
constexpr int kIdOk = 1, kIdCancel = 2, kIdStatic = -1;
}  // namespace

RV_RESOURCES(set) {
  DialogTemplate editor;
  editor.style = kDsModalFrame | kWsPopup | kWsCaption | kWsSysMenu | kDsSetFont;
  editor.cx = 220;
  editor.cy = 170;
  editor.caption = "Address Book";
  editor.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  editor.items = {
      Control("Static", "One entry a line: code=number or Skype name", kIdStatic, 7, 7, 206, 10,
              kWsChild | kWsVisible),
      Control("Edit", "", addressbook::IDC_ENTRIES, 7, 20, 206, 122,
              kWsChild | kWsVisible | kWsTabStop | kWsBorder | kWsVScroll | kEsMultiline |
                  kEsAutoVScroll | kEsWantReturn),
      Control("Button", "OK", kIdOk, 109, 149, 50, 14,
              kWsChild | kWsVisible | kWsTabStop | kBsDefPushButton),
      Control("Button", "Cancel", kIdCancel, 163, 149, 50, 14, kWsChild | kWsVisible | kWsTabStop),
  };
  set.Dialog(addressbook::IDD_EDITOR, editor);

  set.Custom("TYPELIB", addressbook::IDR_TYPELIB, rv::com::SerializeTypeLib(addressbook::TypeLibrary()));
}
