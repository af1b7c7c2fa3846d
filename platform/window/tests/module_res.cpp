// Resources of the test library, shaped like those of a control library.
#include "platform/window/tests/fixture.h"

using namespace rv::res;

namespace {
// Window style bits for the dialog and its controls, named here for the templates below.
constexpr DWORD kChild = 0x40000000, kVisible = 0x10000000, kTabStop = 0x00010000;
constexpr DWORD kPopup = 0x80000000, kCaption = 0x00C00000, kSysMenu = 0x00080000;
constexpr DWORD kSetFont = 0x40, kModalFrame = 0x80;
}  // namespace

// Adds every resource of the test library to set: strings, one dialog, two bitmaps, three custom
// blocks and a version record.
RV_RESOURCES(set) {
  set.String(1, "Sample Control");
  set.String(2, "Sample Property Page");
  set.String(200, "General");

  // The About dialog, 177 by 90 units. kSetFont in style goes with the font given below.
  DialogTemplate about;
  about.style = kPopup | kCaption | kSysMenu | kSetFont | kModalFrame;
  about.cx = 177;
  about.cy = 90;
  about.caption = "About Sample";
  about.font = DialogFont{8, 400, 0, 1, "MS Sans Serif"};
  // The third control's text is the ordinal 204, the same id as the first bitmap added below,
  // rather than a string.
  about.items = {
      Control("Button", "OK", 1, 62, 62, 50, 14, kChild | kVisible | kTabStop | 1),
      Control("Static", "About Sample", -1, 68, 18, 54, 10, kChild | kVisible),
      Control("Static", WORD{204}, -1, 21, 25, 20, 20, kChild | kVisible | 0x0E),
  };
  set.Dialog(205, about);

  set.Bitmap(204, fixture::BandedImage(40, 40), 8);
  set.Bitmap(1, fixture::BandedImage(26, 26), 24);
  set.Custom("TYPELIB", 1, fixture::TypeLibraryBytes());
  set.Custom("WAVE", 137, fixture::ToneWave(440));
  // This block is named by a string instead of a number.
  set.Custom(kTypeRcData, "Defaults", {1, 2, 3});

  VersionInfo version;
  version.fileVersion = {2, 0, 0, 0};
  version.productVersion = {2, 0, 0, 0};
  version.fileType = VFT_DLL;
  // Two string tables, keyed by language and code page; the second carries its own ProductVersion
  // text and an empty Comments value.
  version.tables = {
      {0x0409,
       0x04B0,
       {{"CompanyName", "Example Works"},
        {"FileDescription", "Sample Control Module"},
        {"FileVersion", "2, 0, 0, 0"},
        {"InternalName", "Sample"},
        {"OriginalFilename", "Sample.OCX"},
        {"ProductName", "Sample Controls"},
        {"ProductVersion", "2, 0, 0, 0"}}},
      {0x0407, 0x04E4, {{"ProductVersion", "2.0 (de)"}, {"Comments", ""}}},
  };
  set.Version(version);
}
