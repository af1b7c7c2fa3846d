// Resources of the test program, shaped like those of a dialog program.
#include "platform/window/tests/fixture.h"

using namespace rv::res;

// Strings 15 and 16 sit on either side of a 16-string block boundary, so LoadString must look in
// two blocks. Ids 1 and 15 share the first block, which is why id 2 in resources_test finds a
// block but no string.
RV_RESOURCES(set) {
  set.String(1, "Exit the application");
  set.String(15, "Last of block one");
  set.String(16, "First of block two");
  set.String(32775, "About the application");
  set.String(57603, "The helper is not correctly installed");

  DialogTemplate main;
  main.style = 0x80C80000;  // popup, caption, system menu
  main.cx = 280;
  main.cy = 100;
  // Refers to menu 129 declared below; the dialog test reads it back as ResId(WORD{129}).
  main.menu = WORD{129};
  main.caption = "Sample Program";
  main.font = DialogFont{8, 0, 0, 1, "MS Sans Serif"};
  main.items = {
      Control("Edit", "", 1015, 7, 7, 120, 12, 0x50810800),
      Control("{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}", "", 1014, 200, 3, 20, 20, 0x50010000),
  };
  // Two bytes of creation data on the second control only, checked byte for byte when the dialog
  // is loaded again.
  main.items[1].creationData = {0xDE, 0xAD};
  set.Dialog(102, main);

  set.Menu(
      129,
      MenuTemplate{{
          Popup("&File", {Item("C&lose\tCtrl+C", 32793), Separator(), Item("E&xit\tCtrl+X", 1)}),
          Popup("&Tools", {Popup("Settings", {Item("Options", 32785), Item("Advanced\tF6", 32792)}),
                           Item("Microphone", 32788, MF_CHECKED)}),
          Popup("&Help", {Item("&Content", 32776), Item("A&bout", 32775, MF_GRAYED)}),
      }});
  // The Ctrl+C and Ctrl+X entries carry the Close and Exit command ids of menu 129.
  set.Accelerators(146, {{FVIRTKEY | FCONTROL, 'C', 32793},
                         {FVIRTKEY, 0x71, 32791},
                         {FVIRTKEY, 0x73, 32773},
                         {FVIRTKEY, 0x75, 32792},
                         {FVIRTKEY | FCONTROL, 'X', 1}});
  // Two sizes in one group, so LoadIconImage can be asked for 16 or for the default 32; icon 131
  // has only one size.
  set.Icon(130, {SolidImage(32, 32, 0xFF2060C0), SolidImage(16, 16, 0xFF102030)});
  set.Icon(131, {SolidImage(32, 32, 0xFF808080)});
  // The library's WAVE 137 is ToneWave(440), so the two modules' resources with the same id can be
  // told apart by their size and bytes.
  set.Custom("WAVE", 137, fixture::ToneWave(350));

  VersionInfo version;
  version.fileVersion = {2, 1, 0, 0};
  version.productVersion = {2, 1, 0, 0};
  version.tables = {{0x0409, 0x04B0, {{"ProductName", "Sample Program"}, {"ProductVersion", "2.1.0"}}}};
  // version_test reads this back from the program's file: file version words 0x00020001 and 0, and
  // a string table under 040904b0.
  set.Version(version);
}
