// The contents of a module's resources: names, typed structures and their byte formats.
//
// A module carries one resource blob (see resources.h for how it gets there). The blob is a
// directory of (type, name) -> bytes. Types and names are 16-bit numbers or strings; string
// names compare without case, as on Windows. The bytes of each resource are in one of the
// formats below, all little-endian:
//
//   blob:        "RVRS", u16 format 1, u16 0, u32 count, u32 total size, then per entry
//                u32 type, u32 name, u32 data offset, u32 data size (a type or name below
//                0x10000 is its number; otherwise 0x80000000 | offset of a zero-terminated
//                string), then the strings, then the data, each resource 8-byte aligned.
//   STRING:      a block of 16 strings (block n holds ids 16*(n-1) .. 16*(n-1)+15), each a
//                u16 byte length and the bytes; length 0 means "no string".
//   ACCELERATOR: 8 bytes per entry (u16 flags, u16 key, u16 command, u16 0); the last entry
//                carries the flag 0x80.
//   BITMAP:      a device-independent bitmap without file header: BITMAPINFOHEADER (40
//                bytes), the colour table for 8 bits per pixel, rows bottom-up, each padded
//                to 4 bytes.
//   GROUP_ICON:  u16 count, then per image u16 width, u16 height, u16 bits, u16 ICON id.
//   ICON:        "RVIC", u16 width, u16 height, then width*height u32 pixels 0xAARRGGBB,
//                top row first.
//   DIALOG, MENU: the encodings written by EncodeDialog / EncodeMenu (strings as u16 length,
//                bytes, zero).
//   VERSION:     see version.h.
//   Other types (WAVE, TYPELIB, ...): the bytes as declared.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

// Menu item flags as the resources carry them.
constexpr UINT MF_STRING = 0x0000;
constexpr UINT MF_ENABLED = 0x0000;
constexpr UINT MF_UNCHECKED = 0x0000;
constexpr UINT MF_GRAYED = 0x0001;
constexpr UINT MF_DISABLED = 0x0002;
constexpr UINT MF_BITMAP = 0x0004;
constexpr UINT MF_CHECKED = 0x0008;
constexpr UINT MF_POPUP = 0x0010;
constexpr UINT MF_MENUBARBREAK = 0x0020;
constexpr UINT MF_MENUBREAK = 0x0040;
constexpr UINT MF_HILITE = 0x0080;
constexpr UINT MF_OWNERDRAW = 0x0100;
constexpr UINT MF_SEPARATOR = 0x0800;
constexpr UINT MF_DEFAULT = 0x1000;
constexpr UINT MF_HELP = 0x4000;
constexpr UINT MF_RIGHTJUSTIFY = 0x4000;

// Accelerator entries.
constexpr BYTE FVIRTKEY = 0x01;
constexpr BYTE FNOINVERT = 0x02;
constexpr BYTE FSHIFT = 0x04;
constexpr BYTE FCONTROL = 0x08;
constexpr BYTE FALT = 0x10;

struct ACCEL {
  BYTE fVirt;
  WORD key;
  WORD cmd;
};
using LPACCEL = ACCEL*;

namespace rv::res {

// The predefined resource type numbers.
enum : WORD {
  kTypeCursor = 1,
  kTypeBitmap = 2,
  kTypeIcon = 3,
  kTypeMenu = 4,
  kTypeDialog = 5,
  kTypeString = 6,
  kTypeFontDir = 7,
  kTypeFont = 8,
  kTypeAccelerator = 9,
  kTypeRcData = 10,
  kTypeMessageTable = 11,
  kTypeGroupCursor = 12,
  kTypeGroupIcon = 14,
  kTypeVersion = 16,
  kTypeHtml = 23,
  kTypeManifest = 24,
};

// A resource type or name: a number 1..65535 or a string (compared without case).
class ResId {
 public:
  ResId() = default;
  ResId(WORD id) : id_(id) {}                          // NOLINT: numbers convert, as MAKEINTRESOURCE does
  ResId(std::string name) : name_(std::move(name)) {}  // NOLINT
  ResId(const char* name) : name_(name != nullptr ? name : "") {}  // NOLINT

  // From a Windows-style argument: MAKEINTRESOURCE(n), "#n" or a name. Null gives nullopt.
  static std::optional<ResId> FromArg(LPCSTR arg);

  bool Empty() const { return id_ == 0 && name_.empty(); }
  bool IsId() const { return id_ != 0; }
  WORD Id() const { return id_; }
  const std::string& Name() const { return name_; }
  // "137", or the name.
  std::string ToString() const;

  friend bool operator==(const ResId& a, const ResId& b);

 private:
  WORD id_ = 0;
  std::string name_;
};

// "DIALOG", "STRING", ... for the predefined type numbers, else ToString().
std::string TypeName(const ResId& type);

// ---- typed contents ---------------------------------------------------------------------------

struct DialogFont {
  WORD pointSize = 0;  // 0: the template names no font
  WORD weight = 0;
  BYTE italic = 0;
  BYTE charset = 1;  // DEFAULT_CHARSET
  std::string faceName;
};

// One control of a dialog template; positions and sizes in dialog units.
struct DialogItem {
  std::string windowClass;  // "Button", "Edit", "Static", ... or "{CLSID}" for a hosted control
  ResId text;               // a caption, or a resource number (picture of an icon/bitmap static)
  int id = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  DWORD style = 0;
  DWORD exStyle = 0;
  std::vector<BYTE> creationData;  // handed to the control when it is created
};

struct DialogTemplate {
  DWORD style = 0;
  DWORD exStyle = 0;
  SHORT x = 0, y = 0, cx = 0, cy = 0;
  ResId menu;               // empty: no menu
  std::string windowClass;  // empty: the dialog class
  std::string caption;
  DialogFont font;
  std::vector<DialogItem> items;
};

struct MenuItem {
  std::string text;
  UINT id = 0;
  UINT flags = 0;               // MF_*; MF_POPUP when `items` is a submenu
  std::vector<MenuItem> items;  // the popup's items
};

struct MenuTemplate {
  std::vector<MenuItem> items;
};

// A picture as 0xAARRGGBB pixels, top row first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
};

struct IconDirEntry {
  WORD width = 0;
  WORD height = 0;
  WORD bitCount = 32;
  WORD iconId = 0;  // name of the ICON resource holding the pixels
};

using StringBlock = std::array<std::string, 16>;

std::vector<BYTE> EncodeDialog(const DialogTemplate& dialog);
std::optional<DialogTemplate> DecodeDialog(const BYTE* data, std::size_t size);
std::vector<BYTE> EncodeMenu(const MenuTemplate& menu);
std::optional<MenuTemplate> DecodeMenu(const BYTE* data, std::size_t size);
std::vector<BYTE> EncodeAccelerators(const std::vector<ACCEL>& table);
std::optional<std::vector<ACCEL>> DecodeAccelerators(const BYTE* data, std::size_t size);
std::vector<BYTE> EncodeStringBlock(const StringBlock& block);
std::optional<StringBlock> DecodeStringBlock(const BYTE* data, std::size_t size);
std::vector<BYTE> EncodeIconGroup(const std::vector<IconDirEntry>& entries);
std::optional<std::vector<IconDirEntry>> DecodeIconGroup(const BYTE* data, std::size_t size);
std::vector<BYTE> EncodeIconImage(const Image& image);
std::optional<Image> DecodeIconImage(const BYTE* data, std::size_t size);
// bitCount 8 (a colour table of the image's colours; at most 256 of them, alpha dropped),
// 24 or 32. Returns empty for an image it cannot encode.
std::vector<BYTE> EncodeBitmap(const Image& image, int bitCount);
// Uncompressed 8, 24 and 32 bits per pixel; rows bottom-up or top-down.
std::optional<Image> DecodeBitmap(const BYTE* data, std::size_t size);
// The header fields of a bitmap resource, for listings.
struct BitmapInfo {
  int width = 0;
  int height = 0;
  int bitCount = 0;
  DWORD headerSize = 0;
  DWORD colourCount = 0;  // entries of the colour table
};
std::optional<BitmapInfo> DecodeBitmapInfo(const BYTE* data, std::size_t size);

// ---- the blob ---------------------------------------------------------------------------------

struct Resource {
  ResId type;
  ResId name;
  std::vector<BYTE> data;
};

struct BlobEntry {
  ResId type;
  ResId name;
  const BYTE* data = nullptr;  // inside the blob that was decoded
  DWORD size = 0;
};

std::vector<BYTE> EncodeBlob(const std::vector<Resource>& resources);
// Checks every offset and size against `size`; nullopt for anything malformed.
std::optional<std::vector<BlobEntry>> DecodeBlob(const BYTE* blob, std::size_t size);

}  // namespace rv::res
