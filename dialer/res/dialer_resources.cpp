// The dialer's main dialog, its menus, accelerators and strings, and the five tones. Compiled
// into the dialer program together with the shell pieces' resources (shell_resources.cpp).
#include "dialer/res/dialer_ids.h"
#include "dialer/ui/tone_waves.h"
#include "platform/window/accel.h"
#include "platform/window/resource_builder.h"

using namespace rv::res;
using namespace rv_ids;

namespace {

constexpr DWORD kPopup = 0x80000000, kChild = 0x40000000, kVisible = 0x10000000;
constexpr DWORD kCaption = 0x00C00000, kSysMenu = 0x00080000, kMinimizeBox = 0x00020000;
constexpr DWORD kBorder = 0x00800000, kVScroll = 0x00200000, kTabStop = 0x00010000;
constexpr DWORD kSetFont = 0x40;
constexpr DWORD kEsMultiline = 0x0004, kEsAutoVScroll = 0x0040, kEsAutoHScroll = 0x0080, kEsReadOnly = 0x0800;
constexpr DWORD kSsNoPrefix = 0x80;

constexpr char kDtmfClsid[] = "{C8492253-8996-4C23-BB14-011EE268A0C0}";
constexpr char kMicClsid[] = "{8C58A775-6AC9-4E5C-8CF6-8C07FAFF63D9}";
constexpr char kAddrBookClsid[] = "{EC4EAA9F-515D-4C93-BA0A-31B6B1DFE922}";

DialogTemplate MainDialog() {
  DialogTemplate t;
  t.style = kPopup | kCaption | kSysMenu | kMinimizeBox | kSetFont;
  t.cx = 280;
  t.cy = 100;
  t.menu = WORD{IDR_MAINMENU};
  t.caption = "Halvic@Ringvale";
  t.font = DialogFont{8, 0, 0, 1, "MS Shell Dlg"};
  const DWORD label = kChild | kVisible | kSsNoPrefix;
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

MenuTemplate MainMenu() {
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

RV_RESOURCES(set) {
  set.Dialog(IDD_HALVICRINGVALE_DIALOG, MainDialog());
  set.Menu(IDR_MAINMENU, MainMenu());
  set.Menu(IDR_TRAYMENU, TrayMenu());
  set.Accelerators(IDR_ACCELERATOR, {
                                        {FVIRTKEY | FCONTROL, 'C', ID_CLOSE},
                                        {FVIRTKEY, VK_F2, ID_ADDRESS_BOOK},
                                        {FVIRTKEY, VK_F4, ID_REMOTE_CONTROL},
                                        {FVIRTKEY, VK_F6, ID_MANUAL_TUNING},
                                        {FVIRTKEY | FCONTROL, 'X', ID_APP_EXIT},
                                    });
  set.String(IDS_ABOUTBOX, "&About Halvic@Ringvale...");
  set.String(IDS_SKYPE_NOT_INSTALLED, "Skype is not correctly installed");
  set.String(ID_APP_EXIT, "Exit the application");
  set.String(ID_HELP_ABOUT, "About the application");
  set.String(ID_HELP_CONTENT, "Help Content");
  set.String(ID_TRAY_OPEN, "Open");
  set.String(ID_CLOSE, "Hide the application");
  DeclareToneWaves(set);
}
