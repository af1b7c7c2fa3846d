// Resources of running modules: this test program and the test library both declare theirs
// through rv_add_resources (program_res.cpp, module_res.cpp), and the tests find them again
// with the Windows calls and the typed loaders.
#include "platform/window/resources.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "platform/core/core.h"
#include "platform/window/tests/fixture.h"

// Both come from the test library. The first gives its module handle for lookups from here; the
// second calls LoadString from inside that library.
extern "C" HMODULE RestestModuleHandle();
extern "C" int RestestLoadString(UINT id, char* buffer, int max);

namespace {

using namespace rv::res;

// Each row loads into a buffer filled with 'X', so the STREQ checks also prove a terminator was
// written. Id 1 with max 5 copies "Exit" (4 characters) plus the zero. Max 1 leaves room only for
// the zero and returns 0. Id 0x10000 does not fit a 16-bit id and is not found.
TEST(LoadString, CopiesCutsAndReportsMissingStrings) {
  struct Case {
    UINT id;
    int max;
    int expected;
    const char* text;
    DWORD error;  // checked when nothing was copied
  } cases[] = {
      {57603, 100, 37, "The helper is not correctly installed", 0},
      {32775, 100, 21, "About the application", 0},
      {1, 5, 4, "Exit", 0},  // cut to max - 1 and terminated
      {15, 100, 17, "Last of block one", 0},
      {16, 100, 18, "First of block two", 0},
      {57603, 1, 0, "", 0},
      {2, 100, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},      // its block exists, the string does not
      {40000, 100, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},  // no such block
      {0x10000, 100, 0, "", ERROR_RESOURCE_NAME_NOT_FOUND},
  };
  for (const Case& c : cases) {
    char buffer[128];
    std::memset(buffer, 'X', sizeof buffer);
    // Cleared before each call, so an error code left by an earlier row cannot satisfy this row's
    // check.
    SetLastError(0);
    EXPECT_EQ(LoadString(nullptr, c.id, buffer, c.max), c.expected) << c.id;
    EXPECT_STREQ(buffer, c.text) << c.id;
    if (c.error != 0) {
      EXPECT_EQ(GetLastError(), c.error) << c.id;
    }
  }
  // Max 0 returns 0 and leaves the buffer as it was; a null buffer with a size also returns 0.
  char buffer[4] = "abc";
  EXPECT_EQ(LoadStringA(nullptr, 1, buffer, 0), 0);
  EXPECT_STREQ(buffer, "abc");  // no room: nothing written
  EXPECT_EQ(LoadString(nullptr, 1, nullptr, 10), 0);
}

// A null module means the executable. Names and types match as numbers, as "#number" strings, and
// as text without regard to case: "#137" equals 137, "wave" equals "WAVE", and "#10" equals
// RT_RCDATA. Dialog 205 lives only in the library and dialog 102 only in the program, so each
// module sees just its own. An address that is no module base, and a module with no resources,
// give ERROR_RESOURCE_DATA_NOT_FOUND rather than a name or type error.
TEST(FindResource, NamesAndTypesByNumberStringAndHash) {
  HMODULE self = ExecutableModule();
  HMODULE lib = RestestModuleHandle();
  struct Case {
    HMODULE module;
    LPCSTR name;
    LPCSTR type;
    DWORD error;  // 0: found
  } cases[] = {
      {nullptr, MAKEINTRESOURCE(137), "WAVE", 0},
      {self, "#137", "wave", 0},
      {self, MAKEINTRESOURCE(102), RT_DIALOG, 0},
      {self, MAKEINTRESOURCE(1), RT_VERSION, 0},
      {self, MAKEINTRESOURCE(130), RT_GROUP_ICON, 0},
      {self, MAKEINTRESOURCE(138), "WAVE", ERROR_RESOURCE_NAME_NOT_FOUND},
      {self, MAKEINTRESOURCE(137), "SOUND", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {self, MAKEINTRESOURCE(205), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},  // the library's
      {lib, MAKEINTRESOURCE(205), RT_DIALOG, 0},
      {lib, "defaults", RT_RCDATA, 0},
      {lib, "DEFAULTS", "#10", 0},
      {lib, MAKEINTRESOURCE(1), "TypeLib", 0},
      {lib, MAKEINTRESOURCE(102), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {lib, MAKEINTRESOURCE(1), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {lib, nullptr, RT_MENU, ERROR_RESOURCE_NAME_NOT_FOUND},
      // Not a module base, and a module (the C library) without resources.
      {reinterpret_cast<HMODULE>(0x1000), MAKEINTRESOURCE(1), RT_VERSION, ERROR_RESOURCE_DATA_NOT_FOUND},
      {ModuleOfAddress(reinterpret_cast<const void*>(&std::fopen)), MAKEINTRESOURCE(1), RT_VERSION,
       ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  // The rows hold pointers and handles that do not print usefully, so failure messages name the
  // row index.
  int row = 0;
  for (const Case& c : cases) {
    SetLastError(0);
    HRSRC found = FindResource(c.module, c.name, c.type);
    if (c.error == 0) {
      EXPECT_NE(found, nullptr) << "row " << row;
    } else {
      EXPECT_EQ(found, nullptr) << "row " << row;
      EXPECT_EQ(GetLastError(), c.error) << "row " << row;
    }
    ++row;
  }
}

TEST(LoadResource, GivesTheDeclaredBytes) {
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCE(137), "WAVE");
  ASSERT_NE(found, nullptr);
  // SizeofResource must equal the declared length exactly, and LockResource must give the same
  // bytes, so a padded or altered copy would fail.
  HGLOBAL loaded = LoadResource(nullptr, found);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(loaded));
  std::vector<BYTE> expected = fixture::ToneWave(350);
  ASSERT_EQ(SizeofResource(nullptr, found), expected.size());
  EXPECT_EQ(std::vector<BYTE>(bytes, bytes + expected.size()), expected);
  // The first four bytes show the blob is kept as the RIFF data that ToneWave produced.
  EXPECT_EQ(std::memcmp(bytes, "RIFF", 4), 0);

  // The library's WAVE is its own, found from here by the library's handle.
  HMODULE lib = RestestModuleHandle();
  // Same id and type as the program's WAVE, yet built from 440 rather than 350, so the handle
  // alone chooses the module.
  HRSRC libWave = FindResource(lib, MAKEINTRESOURCE(137), "WAVE");
  ASSERT_NE(libWave, nullptr);
  std::vector<BYTE> libExpected = fixture::ToneWave(440);
  ASSERT_EQ(SizeofResource(lib, libWave), libExpected.size());
  const BYTE* libBytes = static_cast<const BYTE*>(LockResource(LoadResource(lib, libWave)));
  EXPECT_EQ(std::vector<BYTE>(libBytes, libBytes + libExpected.size()), libExpected);

  // The address of a local vector was never returned by FindResource. Both LoadResource and
  // SizeofResource must refuse it, leaving ERROR_INVALID_HANDLE.
  HRSRC bogus = reinterpret_cast<HRSRC>(&expected);
  SetLastError(0);
  EXPECT_EQ(LoadResource(nullptr, bogus), nullptr);
  EXPECT_EQ(SizeofResource(nullptr, bogus), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(LoadString, LibraryStringsFromInsideAndOutsideTheLibrary) {
  char buffer[64];
  // Inside the library, a string id resolves against the library's own table ("General", 7
  // characters). From outside, the library's handle reaches its string 2 (20 characters).
  EXPECT_EQ(RestestLoadString(200, buffer, sizeof buffer), 7);
  EXPECT_STREQ(buffer, "General");
  EXPECT_EQ(LoadString(RestestModuleHandle(), 2, buffer, sizeof buffer), 20);
  EXPECT_STREQ(buffer, "Sample Property Page");
}

TEST(FindResource, ModuleUnknownToThisRuntimeIsReadFromItsFile) {
  // A module whose constructor registered with another copy of the runtime (a plug-in that
  // carries its own) looks, from here, like this one once its registration is gone.
  HMODULE lib = RestestModuleHandle();
  // After unregistering, lookups by the library's handle must still succeed by reading the
  // module's file. String 1 is loaded through the library's own call for the same reason.
  UnregisterModule(lib);
  HRSRC found = FindResource(lib, MAKEINTRESOURCE(137), "WAVE");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(SizeofResource(lib, found), fixture::ToneWave(440).size());
  char buffer[64];
  EXPECT_EQ(RestestLoadString(1, buffer, sizeof buffer), 14);
  EXPECT_STREQ(buffer, "Sample Control");
}

TEST(TypedResources, DialogTemplateWithItsControls) {
  // Everything program_res.cpp declared must come back, including font, menu reference and
  // creation data. The second half loads the library's dialog through its handle.
  std::optional<DialogTemplate> main = LoadDialogTemplate(nullptr, MAKEINTRESOURCE(102));
  ASSERT_TRUE(main);
  EXPECT_EQ(main->caption, "Sample Program");
  EXPECT_EQ(main->style, 0x80C80000u);
  EXPECT_EQ(main->cx, 280);
  EXPECT_EQ(main->cy, 100);
  EXPECT_EQ(main->menu, ResId(WORD{129}));
  EXPECT_EQ(main->font.pointSize, 8);
  EXPECT_EQ(main->font.faceName, "MS Sans Serif");
  ASSERT_EQ(main->items.size(), 2u);
  EXPECT_EQ(main->items[0].windowClass, "Edit");
  EXPECT_EQ(main->items[0].id, 1015);
  EXPECT_EQ(main->items[0].style, 0x50810800u);
  EXPECT_EQ(main->items[1].windowClass, "{0A1B2C3D-4E5F-4061-8293-A4B5C6D7E8F9}");
  EXPECT_EQ(main->items[1].creationData, (std::vector<BYTE>{0xDE, 0xAD}));

  std::optional<DialogTemplate> about = LoadDialogTemplate(RestestModuleHandle(), MAKEINTRESOURCE(205));
  ASSERT_TRUE(about);
  EXPECT_EQ(about->caption, "About Sample");
  ASSERT_EQ(about->items.size(), 3u);
  const DialogItem& ok = about->items[0];
  EXPECT_EQ(ok.text, ResId("OK"));
  EXPECT_EQ(ok.id, 1);
  EXPECT_EQ(ok.x, 62);
  EXPECT_EQ(ok.y, 62);
  EXPECT_EQ(ok.cx, 50);
  EXPECT_EQ(ok.cy, 14);
  // The id reads back signed, so a control declared with -1 compares equal to -1.
  EXPECT_EQ(about->items[1].id, -1);
  EXPECT_EQ(about->items[2].text, ResId(WORD{204}));  // the picture is a bitmap number

  SetLastError(0);
  // A missing dialog gives an empty optional and sets ERROR_RESOURCE_NAME_NOT_FOUND.
  EXPECT_FALSE(LoadDialogTemplate(nullptr, MAKEINTRESOURCE(999)));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
}

TEST(TypedResources, MenuAndAccelerators) {
  // The nesting must survive decoding. Popups keep MF_POPUP and their children, a separator has
  // exactly MF_SEPARATOR, and checked or grayed items keep those flags.
  std::optional<MenuTemplate> menu = LoadMenuTemplate(nullptr, MAKEINTRESOURCE(129));
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->items.size(), 3u);
  const MenuItem& file = menu->items[0];
  EXPECT_EQ(file.text, "&File");
  EXPECT_TRUE(file.flags & MF_POPUP);
  ASSERT_EQ(file.items.size(), 3u);
  EXPECT_EQ(file.items[0].text, "C&lose\tCtrl+C");
  EXPECT_EQ(file.items[0].id, 32793u);
  EXPECT_EQ(file.items[1].flags, MF_SEPARATOR);
  const MenuItem& settings = menu->items[1].items[0];
  EXPECT_EQ(settings.text, "Settings");
  ASSERT_EQ(settings.items.size(), 2u);
  EXPECT_EQ(settings.items[1].id, 32792u);
  EXPECT_EQ(menu->items[1].items[1].flags, MF_CHECKED);
  EXPECT_EQ(menu->items[2].items[1].flags, MF_GRAYED);

  // Decoded entries keep their declared order; the fifth is Ctrl+X for command 1.
  std::optional<std::vector<ACCEL>> table = LoadAcceleratorTable(nullptr, MAKEINTRESOURCE(146));
  ASSERT_TRUE(table);
  ASSERT_EQ(table->size(), 5u);
  EXPECT_EQ((*table)[0].fVirt, FVIRTKEY | FCONTROL);
  EXPECT_EQ((*table)[0].key, 'C');
  EXPECT_EQ((*table)[0].cmd, 32793);
  EXPECT_EQ((*table)[4].cmd, 1);
  EXPECT_EQ((*table)[4].fVirt, FVIRTKEY | FCONTROL);  // the end mark is not a flag of the entry
  // Windows' layout: 8 bytes per entry, the last marked with 0x80.
  HRSRC raw = FindResource(nullptr, MAKEINTRESOURCE(146), RT_ACCELERATOR);
  // Five entries of 8 bytes make 40. The fifth entry starts at 4 x 8 = 32, and its first byte is
  // fVirt with the end mark added.
  ASSERT_EQ(SizeofResource(nullptr, raw), 40u);
  const BYTE* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, raw)));
  EXPECT_EQ(bytes[32], FVIRTKEY | FCONTROL | 0x80);
}

TEST(TypedResources, IconsAndBitmaps) {
  // Asking for 16 picks the 16 x 16 image of group 130 (first pixel 0xFF102030), and 0 gives the
  // 32 x 32 one with 1024 pixels. Group 131 has only a 32 x 32 image, yet a request for 16 still
  // returns it.
  std::optional<Image> small = LoadIconImage(nullptr, MAKEINTRESOURCE(130), 16);
  ASSERT_TRUE(small);
  EXPECT_EQ(small->width, 16);
  EXPECT_EQ(small->pixels.front(), 0xFF102030u);
  std::optional<Image> large = LoadIconImage(nullptr, MAKEINTRESOURCE(130), 0);
  ASSERT_TRUE(large);
  EXPECT_EQ(large->width, 32);
  EXPECT_EQ(large->pixels.size(), 32u * 32u);
  EXPECT_EQ(LoadIconImage(nullptr, MAKEINTRESOURCE(131), 16)->pixels.front(), 0xFF808080u);

  HMODULE lib = RestestModuleHandle();
  // Library bitmaps 204 (40 x 40) and 1 (26 x 26) must decode to exactly BandedImage of the same
  // side.
  for (auto [id, side] : {std::pair{204, 40}, std::pair{1, 26}}) {
    std::optional<Image> bitmap = LoadBitmapImage(lib, MAKEINTRESOURCE(static_cast<WORD>(id)));
    ASSERT_TRUE(bitmap) << id;
    Image expected = fixture::BandedImage(side, side);
    EXPECT_EQ(bitmap->width, expected.width);
    EXPECT_EQ(bitmap->height, expected.height);
    EXPECT_EQ(bitmap->pixels, expected.pixels) << "bitmap " << id;
  }
  // Bitmap 204 is stored with 256 colours, as a toolbox picture would be.
  HRSRC raw = FindResource(lib, MAKEINTRESOURCE(204), RT_BITMAP);
  // Reads the raw header of bitmap 204, which has 8 bits per pixel. The equal pixels above
  // therefore show its palette was expanded to the same 32-bit values.
  std::optional<BitmapInfo> info = DecodeBitmapInfo(
      static_cast<const BYTE*>(LockResource(LoadResource(lib, raw))), SizeofResource(lib, raw));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->bitCount, 8);
}

}  // namespace
