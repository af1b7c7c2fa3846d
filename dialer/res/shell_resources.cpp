// The dialer's resources for the tray icon, the launch splash and the About box, with the
// program's version block. Compiled into the dialer program (rv_add_resources).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "dialer/res/shell_ids.h"
#include "dialer/res/vendor.h"
#include "platform/window/resource_builder.h"

using namespace rv::res;
using namespace rv_ids;

namespace {

// Window and dialog style bits for the templates below, with the values of the Win32 WS_ and DS_
// flags. The first four SS_ values (centre, right, icon, bitmap) share the static control's type
// field, so they pick one kind of control rather than adding up as separate bits.
constexpr DWORD kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000;
constexpr DWORD kCaption = 0x00C00000, kSysMenu = 0x00080000, kTabStop = 0x00010000;
constexpr DWORD kModalFrame = 0x80, kSetFont = 0x40, kCenter = 0x0800;
constexpr DWORD kSsCenter = 0x1, kSsRight = 0x2, kSsIcon = 0x3, kSsBitmap = 0xE;
constexpr DWORD kSsNoPrefix = 0x80, kSsNotify = 0x100, kSsCenterImage = 0x200;
constexpr DWORD kDefPushButton = 0x1;

// A handset on a round badge: `badge` behind it, a red slash across when `crossed`.
Image Badge(int size, std::uint32_t badge, bool crossed) {
  // Every pixel starts as 0, and pixels outside the disc keep that value.
  Image image{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, 0)};
  // c is the centre in pixel coordinates and r the disc radius; for size 32 both are 15.5, so the
  // disc touches all four edges.
  const double c = (size - 1) / 2.0, r = size / 2.0 - 0.5;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const double dx = x - c, dy = y - c;
      std::uint32_t px = 0;
      // Squared distances are compared, so no square root is needed.
      if (dx * dx + dy * dy <= r * r) px = badge;
      // The handset: a bar across the upper middle with two ear pieces hanging from it.
      const double u = dx / size, v = dy / size;
      const bool bar = v > -0.22 && v < -0.08 && u > -0.32 && u < 0.32;
      const bool ears = v >= -0.08 && v < 0.12 && (std::fabs(u + 0.24) < 0.09 || std::fabs(u - 0.24) < 0.09);
      // The handset is painted only where px is already non-zero, so it is clipped to the disc.
      if (px && (bar || ears)) px = 0xFFFFFFFF;
      // The slash is the band |dx − dy| < size/12 around the diagonal from top left to bottom
      // right. It is tested after the handset, so it paints over it.
      if (crossed && px && std::fabs(dx - dy) < size / 12.0) px = 0xFFD02020;
      image.pixels[static_cast<std::size_t>(y) * size + x] = px;
    }
  }
  return image;
}

// The splash's arrow mark, pointing right.
Image Arrow(int size) {
  // Every pixel starts as the background colour, and only the triangle's pixels are overwritten.
  Image image{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, 0xFFECE9D8)};
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // This is twice the row's distance from the middle, which keeps the value integral for even
      // sizes. For size 24, row 0 gives 23 and rows 11 and 12 give 1.
      const int fromMiddle = std::abs(2 * y - (size - 1));
      // Each row's run starts at column size/4 and gets shorter away from the middle, which forms
      // a right-pointing triangle. For size 24 the middle rows fill columns 6 to 16 and row 0
      // stays empty.
      if (x >= size / 4 && x < size / 4 + (size - fromMiddle) / 2) image.pixels[static_cast<std::size_t>(y) * size + x] = 0xFF2060C0;
    }
  }
  return image;
}

// A one-pixel-high strip. It is registered at 238 wide, the same width as the separator control
// that shows it.
Image Line(int width, std::uint32_t colour) { return Image{width, 1, std::vector<std::uint32_t>(static_cast<std::size_t>(width), colour)}; }

DialogTemplate AboutBox() {
  DialogTemplate t;
  t.style = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
  t.cx = 254;
  t.cy = 129;
  t.caption = "About Halvic@Ringvale";
  t.font = DialogFont{8, 0, 0, 1, "MS Shell Dlg"};
  // Controls whose title is a WORD name an icon or bitmap by resource id instead of showing text.
  // The two link statics carry the notify style, so clicks on them reach the parent.
  t.items = {
      Control("Static", WORD{IDI_REMOTE_ON}, IDC_STATIC, 11, 14, 20, 20, kChild | kVisible | kSsIcon),
      Control("Static", "Halvic@Ringvale", IDC_STATIC, 40, 10, 200, 8, kChild | kVisible | kSsNoPrefix),
      Control("Static", rv_vendor::kRights, IDC_STATIC, 40, 24, 200, 8, kChild | kVisible | kSsNoPrefix),
      Control("Static", "Version ", IDC_VERSION, 40, 38, 200, 8, kChild | kVisible | kSsNoPrefix),
      Control("Static", "Dialing program using a cordless/regular phone.", IDC_STATIC, 40, 52, 200, 8,
              kChild | kVisible | kSsNoPrefix),
      Control("Button", "OK", 1, 197, 76, 50, 14, kChild | kVisible | kTabStop | kDefPushButton),
      Control("Static", WORD{IDB_SEPARATOR}, IDC_STATIC, 7, 101, 238, 1, kChild | kVisible | kSsBitmap),
      Control("Static", rv_vendor::kSupportMail, IDC_MAIL_LINK, 7, 110, 150, 12, kChild | kVisible | kSsNotify | kSsCenterImage),
      Control("Static", rv_vendor::kWebText, IDC_WEB_LINK, 167, 110, 80, 12,
              kChild | kVisible | kSsNotify | kSsRight | kSsCenterImage),
  };
  return t;
}

DialogTemplate Splash() {
  DialogTemplate t;
  t.style = kPopup | kCenter | kSetFont;  // no caption, no border
  t.cx = 185;
  t.cy = 57;
  t.font = DialogFont{8, 0, 0, 1, "MS Shell Dlg"};
  t.items = {
      Control("Static", "Launching Halvic@Ringvale ...", IDC_LAUNCHING, 3, 10, 179, 21,
              kChild | kVisible | kSsCenter | kSsCenterImage | kSsNoPrefix),
      Control("Static", "", IDC_PROGRESS, 39, 33, 128, 14, kChild | kVisible | kSsNoPrefix),
      Control("Static", WORD{IDB_SPLASH}, IDC_STATIC, 17, 31, 16, 16, kChild | kVisible | kSsBitmap),
  };
  return t;
}

}  // namespace

// The dialogs here refer to icons and bitmaps by ids from shell_ids.h, so each of those ids must
// also be registered in this block.
RV_RESOURCES(set) {
  // Each icon holds a 32 and a 16 pixel image. The off icon uses the second colour and adds the
  // slash.
  set.Icon(IDI_REMOTE_ON, {Badge(32, 0xFF2E8B3A, false), Badge(16, 0xFF2E8B3A, false)});
  set.Icon(IDI_REMOTE_OFF, {Badge(32, 0xFF7A7A7A, true), Badge(16, 0xFF7A7A7A, true)});
  set.Bitmap(IDB_SEPARATOR, Line(238, 0xFF808080));
  set.Bitmap(IDB_SPLASH, Arrow(24));
  set.Dialog(IDD_ABOUTBOX, AboutBox());
  set.Dialog(IDD_SPLASH, Splash());

  VersionInfo version;
  version.fileVersion = {2, 1, 0, 0};
  version.productVersion = {2, 1, 0, 0};
  // The string FileVersion and ProductVersion repeat the numeric versions above and are not
  // derived from them, so a version change must edit both.
  version.tables = {{0x0409, 0x04B0,
                     {{"CompanyName", rv_vendor::kCompany},
                      {"FileDescription", "Halvic@Ringvale dialer: calls from an ordinary telephone"},
                      {"FileVersion", "2.1.0"},
                      {"InternalName", "HalvicRingvale"},
                      {"LegalCopyright", rv_vendor::kRights},
                      {"OriginalFilename", "HalvicRingvale.exe"},
                      {"ProductName", "Halvic@Ringvale"},
                      {"ProductVersion", "2.1.0"}}}};
  set.Version(version);
}
