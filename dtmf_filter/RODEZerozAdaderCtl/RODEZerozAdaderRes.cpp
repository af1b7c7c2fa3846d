// Resources of the Tonesift module: type names, pictures, the property page and About box
// templates, the type library and the version block.
#include <cmath>

#include "dtmf_filter/RODEZerozAdaderCtl/RODEZerozAdaderIds.h"
#include "platform/window/resource_builder.h"

using namespace rv::res;

namespace {

// Template and control styles (winuser.h numbers).
constexpr DWORD kWsChild = 0x40000000, kWsPopup = 0x80000000, kWsVisible = 0x10000000;
// Style bits for the two dialog templates below; DS_SETFONT makes each template's font field apply
// to its controls.
constexpr DWORD kWsCaption = 0x00C00000, kWsSysMenu = 0x00080000, kWsTabStop = 0x00010000;
constexpr DWORD kWsGroup = 0x00020000;
constexpr DWORD kDsSetFont = 0x40, kDsModalFrame = 0x80;
constexpr DWORD kSsLeft = 0x0, kSsCenter = 0x1, kSsBitmap = 0xE;
constexpr DWORD kBsDefPushButton = 0x1;
// kIdStatic is the usual identifier for labels no code addresses; kIdOk equals IDOK, so the OK
// button closes the About box with that result, and the tests find it by IDOK.
constexpr int kIdStatic = -1;
constexpr int kIdOk = 1;

// A telephone keypad in a frame: the face of the control (and, smaller, its toolbox picture).
Image Keypad(int size) {
  Image image;
  image.width = size;
  image.height = size;
  // Pixels are stored as opaque ARGB, row by row; every pixel starts as grey before the frame and
  // keys are drawn over it.
  image.pixels.assign(static_cast<std::size_t>(size) * size, 0xFFC0C0C0);  // button face grey
  // put ignores coordinates outside the square, so no frame or key can write past the pixel
  // vector.
  auto put = [&](int x, int y, std::uint32_t argb) {
    if (x >= 0 && y >= 0 && x < size && y < size) image.pixels[static_cast<std::size_t>(y) * size + x] = argb;
  };
  // A raised frame: white along the top and left edges, dark grey along the bottom and right.
  for (int i = 0; i < size; ++i) {
    put(i, 0, 0xFFFFFFFF);
    put(0, i, 0xFFFFFFFF);
    put(i, size - 1, 0xFF808080);
    put(size - 1, i, 0xFF808080);
  }
  // Four rows of three keys, the top row green (the tones rise) and the rest dark blue.
  const int cell = (size - 4) / 4;
  for (int row = 0; row < 4; ++row) {
    for (int col = 0; col < 3; ++col) {
      // The column offset multiplies before dividing; for size 26 this gives x0 = 3, 10, 17 (22/3
      // = 7, 44/3 = 14) with keys 5 pixels wide.
      const int x0 = 2 + col * (size - 4) / 3 + 1;
      const int y0 = 2 + row * cell + 1;
      for (int y = y0; y < y0 + cell - 2; ++y) {
        for (int x = x0; x < x0 + (size - 4) / 3 - 2; ++x) put(x, y, row == 0 ? 0xFF008000 : 0xFF000080);
      }
    }
  }
  return image;
}

}  // namespace

RV_RESOURCES(set) {
  set.String(tonesift::IDS_RODEZEROZADADER, "RODEZerozAdader Control");
  set.String(tonesift::IDS_RODEZEROZADADER_PPG, "RODEZerozAdader Property Page");
  set.String(tonesift::IDS_RODEZEROZADADER_PPG_CAPTION, "General");

  // The toolbox picture is 26 pixels square and the face 40; both are stored at 8 bits per pixel,
  // which the test reads back as 256 colours.
  set.Bitmap(tonesift::IDB_RODEZEROZADADER, Keypad(26), 8);
  set.Bitmap(tonesift::IDB_FACE, Keypad(40), 8);

  DialogTemplate page;
  // A child window with no caption, so the host's property frame holds the page and supplies its
  // title.
  page.style = kWsChild | kDsSetFont;
  page.cx = 250;
  page.cy = 62;
  page.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  page.items = {Control("Static", "No available properties ", kIdStatic, 7, 20, 229, 16,
                        kWsChild | kWsVisible | kWsGroup | kSsCenter)};
  set.Dialog(tonesift::IDD_PROPPAGE_RODEZEROZADADER, page);

  DialogTemplate about;
  about.style = kDsModalFrame | kWsPopup | kWsCaption | kWsSysMenu | kDsSetFont;
  about.cx = 177;
  about.cy = 90;
  about.caption = "Audio Filter";
  about.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  about.items = {
      Control("Button", "OK", kIdOk, 62, 62, 50, 14, kWsChild | kWsVisible | kWsTabStop | kBsDefPushButton),
      Control("Static", "Audio Filter", kIdStatic, 68, 18, 54, 10, kWsChild | kWsVisible | kWsGroup | kSsLeft),
      Control("Static", ResId(WORD{tonesift::IDB_FACE}), kIdStatic, 21, 25, 0, 0,
              kWsChild | kWsVisible | kSsBitmap),
  };
  set.Dialog(tonesift::IDD_ABOUTBOX_RODEZEROZADADER, about);

  // The type library goes into custom resource "TYPELIB" 1, from which registration and the class
  // factory load it.
  set.Custom("TYPELIB", tonesift::IDR_TYPELIB, rv::com::SerializeTypeLib(tonesift::TypeLibrary()));

  VersionInfo version;
  version.fileVersion = {2, 0, 0, 0};
  version.productVersion = {2, 0, 0, 0};
  version.fileType = VFT_DLL;
  // The empty OLESelfRegister entry marks the module as one that registers itself through
  // DllRegisterServer.
  VersionInfo::StringTable table;
  table.values = {
      {"CompanyName", "Corvane"},
      {"FileDescription", "DTMF Audio Filter ActiveX Control Module"},
      {"FileVersion", "2.0.0"},
      {"InternalName", "Tonesift"},
      {"LegalCopyright", "Copyright (C) Corvane"},
      {"OriginalFilename", "Tonesift.OCX"},
      {"ProductName", "AudioFilter ActiveX Control Module"},
      {"ProductVersion", "2.0.0"},
      {"OLESelfRegister", ""},
      {"Comments", "DTMF Audio Filter ActiveX Component"},
  };
  version.tables.push_back(table);
  set.Version(version);
}
