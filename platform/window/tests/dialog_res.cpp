// Resources of the dialog tests: templates, menus and accelerators shaped like a tray program's.
#include "platform/window/tests/dialog_fixture.h"

using namespace rv::res;
using namespace rv::res::dialog_fixture;

// Registers the resources the tests load by id: dialogs 143 and 200, menus 129 and 135,
// accelerator table 146, icon 130 and bitmap 157. control_test.cpp checks bitmap 157 for its 238 x
// 1 size.
RV_RESOURCES(set) {
  // A tuning dialog: default Close button, a Clear button, a scroll bar between labels.
  DialogTemplate tuner;
  tuner.style = kPopup | kCaption | kSysMenu | 0x80 /* DS_MODALFRAME */ | 0x40 /* DS_SETFONT */;
  tuner.cx = 237;
  tuner.cy = 195;
  tuner.caption = "Tuner";
  tuner.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  // Close uses id 1 and is the default push button. The picture names its image by the number 130,
  // the icon registered below, through a WORD rather than a string.
  tuner.items = {
      Control("Button", "Close", kClose, 89, 174, 50, 14, kChild | kVisible | kTabStop | 0x1 /* BS_DEFPUSHBUTTON */),
      Control("Button", "Volume Threshold", kGroup, 7, 26, 223, 54, kChild | kVisible | 0x7 /* BS_GROUPBOX */),
      Control("Static", "2", kLow, 13, 36, 10, 10, kChild | kVisible),
      Control("ScrollBar", "", kBar, 13, 49, 209, 10, kChild | kVisible | kTabStop),
      Control("Static", "00", kValue, 105, 66, 20, 12, kChild | kVisible | 0x1 /* SS_CENTER */),
      Control("Button", "Clear", kClear, 175, 140, 45, 14, kChild | kVisible | kTabStop),
      Control("Static", WORD{130}, kPicture, 7, 7, 20, 20, kChild | kVisible | 0x3 /* SS_ICON */),
  };
  set.Dialog(kTunerDialog, tuner);

  // A form: an edit for a number, a text edit, a check box, OK and Cancel; menu 129.
  DialogTemplate form;
  form.style = kPopup | kCaption | kSysMenu | 0x40;
  form.cx = 200;
  form.cy = 100;
  // Refers by number to menu 129, defined below.
  form.menu = WORD{129};
  form.caption = "Form";
  form.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  // OK and Cancel take the fixed ids 1 and 2. The hosted item uses a brace-wrapped GUID as its
  // class name instead of a standard control class.
  form.items = {
      Control("Edit", "", kNumber, 7, 7, 60, 12, kChild | kVisible | kTabStop | 0x80 /* ES_AUTOHSCROLL */),
      Control("Edit", "", kName, 7, 25, 120, 12, kChild | kVisible | kTabStop),
      Control("Button", "Lock", kLock, 7, 43, 60, 10, kChild | kVisible | kTabStop | 0x3 /* BS_AUTOCHECKBOX */),
      Control("Button", "OK", 1, 90, 80, 50, 14, kChild | kVisible | kTabStop | 0x1),
      Control("Button", "Cancel", 2, 143, 80, 50, 14, kChild | kVisible | kTabStop),
      Control("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}", "", kHosted, 150, 7, 20, 20, kChild | kVisible),
  };
  set.Dialog(kFormDialog, form);

  // The shortcut texts after each tab match table 146: Ctrl+C gives 32793, Ctrl+X gives 1 and F6
  // gives 32792. Microphone starts checked and About starts grayed.
  set.Menu(129, MenuTemplate{{
                    Popup("&File", {Item("C&lose\tCtrl+C", 32793), Separator(), Item("E&xit\tCtrl+X", 1)}),
                    Popup("&Tools", {Popup("Settings", {Item("Auto Tuning", 32785), Item("Manual Tuning\tF6", 32792)}),
                                     Item("Microphone", 32788, MF_CHECKED), Item("Remote Control", 32773)}),
                    Popup("&Help", {Item("&Content", 32776), Item("A&bout", 32775, MF_GRAYED)}),
                }});
  // The tray menu is one top-level popup whose items include a nested Settings popup and a
  // separator before Exit.
  set.Menu(135, MenuTemplate{{Popup("Tray", {Item("Open", 32777), Item("Remote Control", 32790),
                                             Popup("Settings", {Item("Auto Tuning", 32789)}), Separator(),
                                             Item("Exit", 1)})}});
  // Each entry is flags, key, command. Entries with FVIRTKEY name a virtual key. The last entry
  // has none, so its key is the character 'q'.
  set.Accelerators(146, {{FVIRTKEY | FCONTROL, 'C', 32793},
                         {FVIRTKEY, 0x71 /* F2 */, 32791},
                         {FVIRTKEY, 0x73 /* F4 */, 32773},
                         {FVIRTKEY, 0x75 /* F6 */, 32792},
                         {FVIRTKEY | FCONTROL, 'X', 1},
                         {FVIRTKEY | FALT | FSHIFT, 'A', 32775},
                         {0, 'q', 40001}});
  // Two sizes of the same icon, 32 x 32 and 16 x 16, under the id the tuner's picture control
  // names.
  set.Icon(130, {SolidImage(32, 32, 0xFF2060C0), SolidImage(16, 16, 0xFF102030)});
  set.Bitmap(157, SolidImage(238, 1, 0xFF808080));
}
