// The dialer's main dialog, its menus, accelerators and strings, and the five tones. Compiled
// into the dialer program together with the shell pieces' resources (shell_resources.cpp).
#include <cstdint>
#include <vector>

#include "dialer/res/dialer_ids.h"
#include "dialer/ui/tone_waves.h"
#include "platform/window/accel.h"
#include "platform/window/resource_builder.h"

using namespace rv::res;
using namespace rv_ids;

namespace {

// Style flags combined in the templates below; kSetFont makes the dialog use the template's font.
constexpr DWORD kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000;
constexpr DWORD kCaption = 0x00C00000, kSysMenu = 0x00080000, kMinimizeBox = 0x00020000;
constexpr DWORD kBorder = 0x00800000, kVScroll = 0x00200000, kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kEsMultiline = 0x0004, kEsAutoVScroll = 0x0040, kEsAutoHScroll = 0x0080, kEsReadOnly = 0x0800;
constexpr DWORD kSsNoPrefix = 0x80;
constexpr DWORD kModalFrame = 0x80, kSsCenter = 0x1, kSsRight = 0x2;
constexpr DWORD kBsDefPushButton = 0x1, kBsGroupBox = 0x7, kSbsHorz = 0x0;

// Each hosted control is created from its class id string as the item's window class; the control
// tests use the same three strings.
constexpr char kDtmfClsid[] = "{C8492253-8996-4C23-BB14-011EE268A0C0}";
constexpr char kMicClsid[] = "{8C58A775-6AC9-4E5C-8CF6-8C07FAFF63D9}";
constexpr char kAddrBookClsid[] = "{EC4EAA9F-515D-4C93-BA0A-31B6B1DFE922}";

DialogTemplate MainDialog() {
  DialogTemplate t;
  t.style = kPopup | kCaption | kSysMenu | kMinimizeBox | kSetFont;
  t.cx = 280;
  t.cy = 100;
  // The main menu is named in the template, so it comes with the dialog.
  t.menu = WORD{IDR_MAINMENU};
  t.caption = "Halvic@Ringvale";
  t.font = DialogFont{8, 0, 0, 1, "MS Shell Dlg"};
  const DWORD label = kChild | kVisible | kSsNoPrefix;
  // Positions and sizes are in dialog units. Items with id -1 are labels the code never addresses;
  // the log edit lacks kVisible.
  t.items = {
      Control("Static", "Dialed Number", -1, 7, 7, 60, 8, label),
      Control("Edit", "", IDC_DIALED, 70, 5, 120, 12, kChild | kVisible | kBorder | kTabStop | kEsAutoHScroll | kEsReadOnly),
      Control("Static", "Skype Status", IDC_SKYPE_STATUS, 196, 7, 78, 8, label),
      Control("Static", "Call Status", IDC_CALL_STATUS, 196, 19, 78, 8, label),
      Control("Static", "No Skype API", IDC_API_STATUS, 196, 31, 78, 8, label),
      Control("Static", "To Call - Press # after the phone number.", -1, 7, 24, 185, 8, label),
      Control("Static", "To Accept an incoming call - Press any numeric key. To Reject - Press *2.", -1, 7, 36, 185,
              16, label),
      Control("Static", "To End a call at all times - Press *#.", -1, 7, 56, 185, 8, label),
      // The activity log is kept but never shown.
      Control("Edit", "", IDC_LOG, 7, 68, 266, 26, kChild | kBorder | kVScroll | kEsMultiline | kEsAutoVScroll | kEsReadOnly),
      Control(kDtmfClsid, "", IDC_DTMF, 196, 44, 20, 20, kChild | kVisible | kTabStop),
      Control(kMicClsid, "", IDC_MIC, 222, 44, 20, 20, kChild | kVisible | kTabStop),
      Control(kAddrBookClsid, "", IDC_ADDRBOOK, 248, 44, 20, 20, kChild | kVisible | kTabStop),
  };
  return t;
}

DialogTemplate KeysTuner() {
  DialogTemplate t;
  // kModalFrame gives the tuner a dialog frame; it has no minimize box, unlike the main dialog.
  t.style = kPopup | kCaption | kSysMenu | kModalFrame | kSetFont;
  t.cx = 237;
  t.cy = 195;
  t.caption = "Phone Keys Tuner";
  t.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  const DWORD text = kChild | kVisible | kSsNoPrefix;
  // The Close button's id 1 is IDOK's value, and kBsDefPushButton makes it the default button.
  t.items = {
      Control("Button", "Close", 1, 89, 174, 50, 14, kChild | kVisible | kTabStop | kBsDefPushButton),
      Control("Static", "Please press your phone keys to make sure they reflect in the Detection window below.", -1, 14,
              7, 203, 16, text),
      Control("Button", "Volume Threshold", IDC_TUNER_THRESHOLD_GROUP, 7, 26, 223, 54, kChild | kVisible | kBsGroupBox),
      Control("Static", "2", IDC_TUNER_MIN, 13, 36, 10, 10, text),
      Control("Static", "100", IDC_TUNER_MAX, 206, 36, 17, 10, text | kSsRight),
      Control("ScrollBar", "", IDC_TUNER_BAR, 13, 49, 209, 10, kChild | kVisible | kTabStop | kSbsHorz),
      Control("Static", "00", IDC_TUNER_THRESHOLD, 105, 66, 20, 12, text | kSsCenter),
      Control("Button", "Detection", IDC_TUNER_DETECTION_GROUP, 7, 87, 223, 75, kChild | kVisible | kBsGroupBox),
      Control("Static", "If numbers are missing when dialed, lower your Threshold volume.", -1, 13, 97, 211, 11, text),
      Control("Static", "If you see repetitive keys strokes, increase your Threshold volume.", -1, 13, 107, 211, 11,
              text),
      Control("Static", "", IDC_TUNER_DETECTION, 7, 121, 223, 15, text),
      Control("Static", "0", IDC_TUNER_COUNT, 17, 142, 16, 12, text | kSsCenter),
      Control("Static", "Total Keys Detected", -1, 37, 145, 80, 9, text),
      Control("Button", "Clear", IDC_TUNER_CLEAR, 175, 140, 45, 14, kChild | kVisible | kTabStop),
  };
  return t;
}

// The tuner's icon: a telephone keypad, three keys across and four down.
Image Keypad(int size) {
  // Every pixel starts at 0; only the key squares are painted.
  Image image{size, size, std::vector<std::uint32_t>(static_cast<std::size_t>(size) * size, 0)};
  // For size 32, cell is 8, key is 5 and left is 4, giving keys at x 4, 12 and 20 and y 0, 8, 16
  // and 24. For size 16, cell is 4, key is 2 and left is 2. key never drops below 1, even when
  // cell is 1.
  const int cell = size / 4, key = cell * 2 / 3 > 0 ? cell * 2 / 3 : 1;
  const int left = (size - 3 * cell) / 2;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 3; ++col)
      for (int y = 0; y < key; ++y)
        for (int x = 0; x < key; ++x) {
          const int px = left + col * cell + x, py = row * cell + y;
          // The bounds check keeps any size's squares inside the image.
          if (px < size && py < size) image.pixels[static_cast<std::size_t>(py) * size + px] = 0xFF2060C0;
        }
  return image;
}

MenuTemplate MainMenu() {
  // The text after \t is only shown beside the item; the keys themselves come from the accelerator
  // table.
  return MenuTemplate{{
      Popup("&File", {Item("C&lose\tCtrl+C", ID_CLOSE), Item("E&xit\tCtrl+X", ID_APP_EXIT)}),
      Popup("&Tools",
            {Popup("Settings", {Item("Auto Tuning", ID_AUTO_TUNING), Item("Manual Tuning\tF6", ID_MANUAL_TUNING),
                                Item("Audio Wizard", ID_AUDIO_WIZARD)}),
             Item("Microphone", ID_MICROPHONE), Item("Remote Control", ID_REMOTE_CONTROL),
             Item("Address Book\tF2", ID_ADDRESS_BOOK)}),
      Popup("&Help", {Item("&Content", ID_HELP_CONTENT), Item("A&bout", ID_HELP_ABOUT)}),
  }};
}

MenuTemplate TrayMenu() {
  return MenuTemplate{{
      Popup("Tray", {Item("Open Dialer", ID_TRAY_OPEN, MF_DEFAULT), Item("Remote Control", ID_TRAY_REMOTE_CONTROL),
                     Popup("Settings", {Item("Auto Tuning", ID_TRAY_AUTO_TUNING), Item("Manual Tuning", ID_MANUAL_TUNING),
                                        Item("Audio Wizard", ID_AUDIO_WIZARD)}),
                     Item("Microphone", ID_TRAY_MICROPHONE), Item("Address Book", ID_ADDRESS_BOOK),
                     Item("Help", ID_TRAY_HELP), Item("About", ID_TRAY_ABOUT), Item("Exit", ID_APP_EXIT)}),
  }};
}

}  // namespace

// Registers every resource of this file under the ids from dialer_ids.h.
RV_RESOURCES(set) {
  set.Dialog(IDD_HALVICRINGVALE_DIALOG, MainDialog());
  set.Dialog(IDD_KEYS_TUNER, KeysTuner());
  // One icon id with 32- and 16-pixel images of the same keypad.
  set.Icon(IDI_KEYS_TUNER, {Keypad(32), Keypad(16)});
  set.Menu(IDR_MAINMENU, MainMenu());
  set.Menu(IDR_TRAYMENU, TrayMenu());
  // With FVIRTKEY, 'C' and 'X' are virtual key codes, combined with Ctrl by FCONTROL. F4 has no
  // menu text showing it.
  set.Accelerators(IDR_ACCELERATOR, {
                                        {FVIRTKEY | FCONTROL, 'C', ID_CLOSE},
                                        {FVIRTKEY, VK_F2, ID_ADDRESS_BOOK},
                                        {FVIRTKEY, VK_F4, ID_REMOTE_CONTROL},
                                        {FVIRTKEY, VK_F6, ID_MANUAL_TUNING},
                                        {FVIRTKEY | FCONTROL, 'X', ID_APP_EXIT},
                                    });
  set.String(IDS_ABOUTBOX, "&About Halvic@Ringvale...");
  set.String(IDS_SKYPE_NOT_INSTALLED, "Skype is not correctly installed");
  // Status text for commands, stored under the command ids themselves.
  set.String(ID_APP_EXIT, "Exit the application");
  set.String(ID_HELP_ABOUT, "About the application");
  set.String(ID_HELP_CONTENT, "Help Content");
  set.String(ID_TRAY_OPEN, "Open");
  set.String(ID_CLOSE, "Hide the application");
  DeclareToneWaves(set);
}
