/*
 * Encodes and decodes the binary forms of module resources: dialogs, menus, accelerator tables,
 * string blocks, icon groups and images, DIB bitmaps, and the blob that packs them behind a
 * directory. Every encoder writes through a Writer, and every decoder reads through a Reader. A
 * decoder checks the reader's state and returns nullopt, rather than a partial result, on a bad
 * magic value, short data or an out-of-range field. Inside templates a ResId travels as a tag byte
 * plus a number or name; in the blob directory it is a 32-bit reference.
 */
#include "platform/window/resource_format.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>

#include "platform/window/byte_io.h"

namespace rv::res {

using detail::Reader;
using detail::Writer;

namespace {

constexpr DWORD kBlobMagic = 0x53525652;    // "RVRS"
constexpr DWORD kDialogMagic = 0x4C445652;  // "RVDL"
constexpr DWORD kMenuMagic = 0x4E4D5652;    // "RVMN"
constexpr DWORD kIconMagic = 0x43495652;    // "RVIC"
constexpr WORD kBlobFormat = 1;
// Marks a blob directory reference as the offset of a NUL-terminated name. Without this bit the
// value is a numeric id.
constexpr DWORD kStringRef = 0x80000000;
// Bounds how deeply GetMenuItems nests, so deeply nested data cannot recurse without limit.
constexpr int kMaxMenuDepth = 16;
// The largest width or height accepted when encoding or decoding a bitmap.
constexpr int kMaxImageSide = 4096;

// Used for resource names, which match regardless of letter case.
bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
         });
}

// A tag byte says which form follows: 0 for no id, 1 for a 16-bit number, 2 for a string. GetResId
// reads the same layout.
void PutResId(Writer& w, const ResId& id) {
  if (id.Empty()) {
    w.U8(0);
  } else if (id.IsId()) {
    w.U8(1);
    w.U16(id.Id());
  } else {
    w.U8(2);
    w.Str(id.Name());
  }
}

ResId GetResId(Reader& r) {
  switch (r.U8()) {
    case 0:
      return {};
    case 1: {
      WORD id = r.U16();
      // A numeric id of zero marks the data as bad, since tag 0 already stands for the empty id.
      if (id == 0) r.Fail();
      return ResId(id);
    }
    case 2:
      return ResId(r.Str());
    default:
      r.Fail();
      return {};
  }
}

void PutMenuItems(Writer& w, const std::vector<MenuItem>& items) {
  w.U16(static_cast<WORD>(items.size()));
  for (const MenuItem& item : items) {
    // An item with children is always written as a popup, so its children are kept even if its
    // flags lack MF_POPUP. A popup without children writes a count of zero.
    UINT flags = item.flags | (item.items.empty() ? 0 : MF_POPUP);
    w.U32(flags);
    w.U32(item.id);
    w.Str(item.text);
    if (flags & MF_POPUP) PutMenuItems(w, item.items);
  }
}

// Reads what PutMenuItems wrote, reading children only for items flagged MF_POPUP. The loop stops
// as soon as the reader fails, so a large count on short data ends early with false.
bool GetMenuItems(Reader& r, std::vector<MenuItem>& items, int depth) {
  if (depth > kMaxMenuDepth) return false;
  WORD count = r.U16();
  for (WORD i = 0; i < count && r.ok(); ++i) {
    MenuItem item;
    item.flags = r.U32();
    item.id = r.U32();
    item.text = r.Str();
    if ((item.flags & MF_POPUP) && !GetMenuItems(r, item.items, depth + 1)) return false;
    items.push_back(std::move(item));
  }
  return r.ok();
}

}  // namespace

// ---- ResId ------------------------------------------------------------------------------------

std::optional<ResId> ResId::FromArg(LPCSTR arg) {
  if (arg == nullptr) return std::nullopt;
  // An integer resource arrives as a pointer whose value is the number.
  if (IS_INTRESOURCE(arg)) return ResId(static_cast<WORD>(reinterpret_cast<ULONG_PTR>(arg)));
  std::string s(arg);
  // "#" followed by one to five digits is a number: "#130" gives 130, while "#0" and "#70000" are
  // rejected. "#" alone and "#12a" fall through and become names.
  if (s.size() > 1 && s[0] == '#' && s.size() <= 6 &&
      std::all_of(s.begin() + 1, s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    unsigned long n = std::stoul(s.substr(1));
    if (n == 0 || n > 0xFFFF) return std::nullopt;
    return ResId(static_cast<WORD>(n));
  }
  if (s.empty()) return std::nullopt;
  return ResId(std::move(s));
}

std::string ResId::ToString() const { return IsId() ? std::to_string(id_) : name_; }

bool operator==(const ResId& a, const ResId& b) {
  // If either side is a number, they compare by number. Two names compare ignoring case, so "wave"
  // equals "WAVE".
  if (a.IsId() || b.IsId()) return a.id_ == b.id_;
  return EqualNoCase(a.name_, b.name_);
}

// Known numeric types get their usual names for messages. Other numbers print as digits, and
// string types print as themselves.
std::string TypeName(const ResId& type) {
  if (!type.IsId()) return type.Name();
  switch (type.Id()) {
    case kTypeCursor:
      return "CURSOR";
    case kTypeBitmap:
      return "BITMAP";
    case kTypeIcon:
      return "ICON";
    case kTypeMenu:
      return "MENU";
    case kTypeDialog:
      return "DIALOG";
    case kTypeString:
      return "STRING";
    case kTypeFontDir:
      return "FONTDIR";
    case kTypeFont:
      return "FONT";
    case kTypeAccelerator:
      return "ACCELERATOR";
    case kTypeRcData:
      return "RCDATA";
    case kTypeMessageTable:
      return "MESSAGETABLE";
    case kTypeGroupCursor:
      return "GROUP_CURSOR";
    case kTypeGroupIcon:
      return "GROUP_ICON";
    case kTypeVersion:
      return "VERSION";
    case kTypeHtml:
      return "HTML";
    case kTypeManifest:
      return "MANIFEST";
    default:
      return type.ToString();
  }
}

// ---- dialogs ----------------------------------------------------------------------------------

std::vector<BYTE> EncodeDialog(const DialogTemplate& d) {
  // Fields go out in a fixed order that DecodeDialog reads back exactly. Each item's creation data
  // follows a 16-bit length.
  Writer w;
  w.U32(kDialogMagic);
  w.U32(d.style);
  w.U32(d.exStyle);
  w.I16(d.x);
  w.I16(d.y);
  w.I16(d.cx);
  w.I16(d.cy);
  PutResId(w, d.menu);
  w.Str(d.windowClass);
  w.Str(d.caption);
  w.U16(d.font.pointSize);
  w.U16(d.font.weight);
  w.U8(d.font.italic);
  w.U8(d.font.charset);
  w.Str(d.font.faceName);
  w.U16(static_cast<WORD>(d.items.size()));
  for (const DialogItem& item : d.items) {
    w.Str(item.windowClass);
    PutResId(w, item.text);
    w.I32(item.id);
    w.I16(item.x);
    w.I16(item.y);
    w.I16(item.cx);
    w.I16(item.cy);
    w.U32(item.style);
    w.U32(item.exStyle);
    w.U16(static_cast<WORD>(item.creationData.size()));
    w.Bytes(item.creationData.data(), item.creationData.size());
  }
  return std::move(w.Data());
}

std::optional<DialogTemplate> DecodeDialog(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  if (r.U32() != kDialogMagic) return std::nullopt;
  DialogTemplate d;
  d.style = r.U32();
  d.exStyle = r.U32();
  d.x = r.I16();
  d.y = r.I16();
  d.cx = r.I16();
  d.cy = r.I16();
  d.menu = GetResId(r);
  d.windowClass = r.Str();
  d.caption = r.Str();
  d.font.pointSize = r.U16();
  d.font.weight = r.U16();
  d.font.italic = r.U8();
  d.font.charset = r.U8();
  d.font.faceName = r.Str();
  WORD count = r.U16();
  // The loop ends once the reader fails, and any failed read makes the whole template nullopt.
  for (WORD i = 0; i < count && r.ok(); ++i) {
    DialogItem item;
    item.windowClass = r.Str();
    item.text = GetResId(r);
    item.id = r.I32();
    item.x = r.I16();
    item.y = r.I16();
    item.cx = r.I16();
    item.cy = r.I16();
    item.style = r.U32();
    item.exStyle = r.U32();
    WORD extra = r.U16();
    // Creation data is copied only when that many bytes remain.
    if (const BYTE* p = r.Take(extra)) item.creationData.assign(p, p + extra);
    d.items.push_back(std::move(item));
  }
  if (!r.ok()) return std::nullopt;
  return d;
}

// ---- menus ------------------------------------------------------------------------------------

std::vector<BYTE> EncodeMenu(const MenuTemplate& menu) {
  Writer w;
  w.U32(kMenuMagic);
  PutMenuItems(w, menu.items);
  return std::move(w.Data());
}

std::optional<MenuTemplate> DecodeMenu(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  if (r.U32() != kMenuMagic) return std::nullopt;
  MenuTemplate menu;
  if (!GetMenuItems(r, menu.items, 0)) return std::nullopt;
  return menu;
}

// ---- accelerators -----------------------------------------------------------------------------

std::vector<BYTE> EncodeAccelerators(const std::vector<ACCEL>& table) {
  Writer w;
  for (std::size_t i = 0; i < table.size(); ++i) {
    // Only the low seven flag bits are kept, and 0x80 marks the last entry so DecodeAccelerators
    // knows where to stop. Each entry is 8 bytes: flags, key, command and a zero word.
    WORD flags = table[i].fVirt & 0x7F;
    if (i + 1 == table.size()) flags |= 0x80;
    w.U16(flags);
    w.U16(table[i].key);
    w.U16(table[i].cmd);
    w.U16(0);
  }
  return std::move(w.Data());
}

std::optional<std::vector<ACCEL>> DecodeAccelerators(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  std::vector<ACCEL> table;
  // A table that has no entry marked last, or that is cut short, decodes to nullopt. Bytes after
  // the marked entry are ignored.
  while (r.Remaining() >= 8) {
    WORD flags = r.U16();
    // Braced initialisation evaluates left to right, so the key is read before the command.
    ACCEL a{static_cast<BYTE>(flags & 0x7F), r.U16(), r.U16()};
    r.U16();
    table.push_back(a);
    if (flags & 0x80) return table;
  }
  return std::nullopt;  // no entry marked last
}

// ---- strings ----------------------------------------------------------------------------------

std::vector<BYTE> EncodeStringBlock(const StringBlock& block) {
  Writer w;
  // Each string is a 16-bit length followed by its bytes, with no terminator. An unused slot is
  // just a zero length.
  for (const std::string& s : block) {
    w.U16(static_cast<WORD>(s.size()));
    w.Bytes(s.data(), s.size());
  }
  return std::move(w.Data());
}

std::optional<StringBlock> DecodeStringBlock(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  StringBlock block;
  // Exactly 16 strings are read, and anything after the sixteenth is ignored.
  for (std::string& s : block) {
    WORD len = r.U16();
    if (const BYTE* p = r.Take(len)) s.assign(reinterpret_cast<const char*>(p), len);
  }
  if (!r.ok()) return std::nullopt;
  return block;
}

// ---- icons ------------------------------------------------------------------------------------

std::vector<BYTE> EncodeIconGroup(const std::vector<IconDirEntry>& entries) {
  Writer w;
  // A count, then four 16-bit fields per entry: width, height, bit count, and the id of the ICON
  // resource that holds the image.
  w.U16(static_cast<WORD>(entries.size()));
  for (const IconDirEntry& e : entries) {
    w.U16(e.width);
    w.U16(e.height);
    w.U16(e.bitCount);
    w.U16(e.iconId);
  }
  return std::move(w.Data());
}

std::optional<std::vector<IconDirEntry>> DecodeIconGroup(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  WORD count = r.U16();
  std::vector<IconDirEntry> entries;
  for (WORD i = 0; i < count && r.ok(); ++i) {
    IconDirEntry e;
    e.width = r.U16();
    e.height = r.U16();
    e.bitCount = r.U16();
    e.iconId = r.U16();
    entries.push_back(e);
  }
  if (!r.ok()) return std::nullopt;
  return entries;
}

std::vector<BYTE> EncodeIconImage(const Image& image) {
  Writer w;
  w.U32(kIconMagic);
  w.U16(static_cast<WORD>(image.width));
  w.U16(static_cast<WORD>(image.height));
  for (std::uint32_t px : image.pixels) w.U32(px);
  return std::move(w.Data());
}

std::optional<Image> DecodeIconImage(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  if (r.U32() != kIconMagic) return std::nullopt;
  Image image;
  image.width = r.U16();
  image.height = r.U16();
  std::size_t count = static_cast<std::size_t>(image.width) * image.height;
  // The remaining bytes must be exactly four per pixel, so a 32 by 32 image needs 4096.
  if (!r.ok() || r.Remaining() != count * 4) return std::nullopt;
  image.pixels.resize(count);
  for (std::uint32_t& px : image.pixels) px = r.U32();
  return image;
}

// ---- bitmaps ----------------------------------------------------------------------------------

std::vector<BYTE> EncodeBitmap(const Image& image, int bitCount) {
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxImageSide || image.height > kMaxImageSide ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
    return {};
  }
  if (bitCount != 8 && bitCount != 24 && bitCount != 32) return {};

  // Colours are indexed in order of first appearance, and alpha is dropped at 8 bits.
  std::vector<std::uint32_t> palette;  // 0x00RRGGBB
  std::map<std::uint32_t, BYTE> index;
  if (bitCount == 8) {
    for (std::uint32_t px : image.pixels) {
      std::uint32_t rgb = px & 0xFFFFFF;
      if (index.count(rgb) != 0) continue;
      // A 257th distinct colour makes the image unencodable.
      if (palette.size() == 256) return {};
      index[rgb] = static_cast<BYTE>(palette.size());
      palette.push_back(rgb);
    }
  }
  // Rows are padded to a multiple of four bytes. Width 5 at 8 bits gives (5 + 3) & ~3 = 8, and
  // width 3 at 24 bits gives 9 bytes, padded to 12.
  const std::size_t stride = (static_cast<std::size_t>(image.width) * bitCount / 8 + 3) & ~std::size_t{3};
  Writer w;
  w.U32(40);  // BITMAPINFOHEADER
  w.I32(image.width);
  w.I32(image.height);  // positive: bottom-up rows
  w.U16(1);
  w.U16(static_cast<WORD>(bitCount));
  w.U32(0);  // BI_RGB
  w.U32(static_cast<DWORD>(stride * image.height));
  w.I32(2835);  // 72 dpi
  w.I32(2835);
  w.U32(static_cast<DWORD>(palette.size()));
  w.U32(0);
  for (std::uint32_t rgb : palette) w.U32(rgb);  // RGBQUAD: blue, green, red, 0
  // Rows are written from the image's last row up, as a positive height requires.
  for (int y = image.height - 1; y >= 0; --y) {
    std::size_t start = w.Size();
    for (int x = 0; x < image.width; ++x) {
      std::uint32_t px = image.pixels[static_cast<std::size_t>(y) * image.width + x];
      if (bitCount == 8) {
        w.U8(index[px & 0xFFFFFF]);
      } else {
        // Bytes go out as blue, green, red and, at 32 bits, alpha: the ARGB value from its low
        // byte to its high byte.
        w.U8(static_cast<BYTE>(px));
        w.U8(static_cast<BYTE>(px >> 8));
        w.U8(static_cast<BYTE>(px >> 16));
        if (bitCount == 32) w.U8(static_cast<BYTE>(px >> 24));
      }
    }
    while (w.Size() - start < stride) w.U8(0);
  }
  return std::move(w.Data());
}

namespace {

struct DibHeader {
  DWORD headerSize = 0;
  int width = 0;
  int height = 0;  // negative: top-down
  int bitCount = 0;
  DWORD compression = 0;
  DWORD colorsUsed = 0;
};

// Reads the 40-byte core of the header, then seeks past any longer header so the palette or bits
// come next. Width must be positive, and the height's magnitude must be nonzero and at most
// kMaxImageSide.
std::optional<DibHeader> ReadDibHeader(Reader& r) {
  DibHeader h;
  h.headerSize = r.U32();
  h.width = r.I32();
  h.height = r.I32();
  WORD planes = r.U16();
  h.bitCount = r.U16();
  h.compression = r.U32();
  r.U32();
  r.I32();
  r.I32();
  h.colorsUsed = r.U32();
  r.U32();
  if (!r.ok() || h.headerSize < 40 || planes != 1) return std::nullopt;
  if (h.bitCount != 1 && h.bitCount != 4 && h.bitCount != 8 && h.bitCount != 16 && h.bitCount != 24 &&
      h.bitCount != 32) {
    return std::nullopt;
  }
  if (h.width <= 0 || h.width > kMaxImageSide || h.height == 0 || h.height < -kMaxImageSide ||
      h.height > kMaxImageSide) {
    return std::nullopt;
  }
  r.Seek(h.headerSize);
  if (!r.ok()) return std::nullopt;
  return h;
}

}  // namespace

std::optional<BitmapInfo> DecodeBitmapInfo(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  std::optional<DibHeader> h = ReadDibHeader(r);
  if (!h) return std::nullopt;
  // For 8 bits or fewer, an unset colour count means 2 to the power of the bit count: 4 bits with
  // colorsUsed 0 gives 16. Above 8 bits it is colorsUsed as stored.
  DWORD colours = h->bitCount <= 8 ? (h->colorsUsed != 0 ? h->colorsUsed : 1u << h->bitCount) : h->colorsUsed;
  return BitmapInfo{h->width, h->height < 0 ? -h->height : h->height, h->bitCount, h->headerSize, colours};
}

std::optional<Image> DecodeBitmap(const BYTE* data, std::size_t size) {
  Reader r(data, size);
  std::optional<DibHeader> h = ReadDibHeader(r);
  // Only uncompressed 8, 24 and 32-bit images are decoded, although ReadDibHeader accepts more bit
  // counts.
  if (!h || h->compression != 0) return std::nullopt;
  if (h->bitCount != 8 && h->bitCount != 24 && h->bitCount != 32) return std::nullopt;

  std::vector<std::uint32_t> palette;
  if (h->bitCount == 8) {
    // A zero count means a full 256 entries, and every palette colour is made opaque.
    DWORD colors = h->colorsUsed == 0 ? 256 : h->colorsUsed;
    if (colors > 256) return std::nullopt;
    for (DWORD i = 0; i < colors; ++i) palette.push_back(0xFF000000u | (r.U32() & 0xFFFFFF));
  }
  const bool topDown = h->height < 0;
  Image image;
  image.width = h->width;
  image.height = topDown ? -h->height : h->height;
  const std::size_t stride = (static_cast<std::size_t>(image.width) * h->bitCount / 8 + 3) & ~std::size_t{3};
  // Every row must be present, so a short bit area rejects the image.
  const BYTE* bits = r.Take(stride * image.height);
  if (bits == nullptr) return std::nullopt;

  image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
  for (int row = 0; row < image.height; ++row) {
    const BYTE* src = bits + stride * row;
    // A positive height stores the bottom row first, so stored row 0 becomes the image's last row.
    int y = topDown ? row : image.height - 1 - row;
    std::uint32_t* dst = &image.pixels[static_cast<std::size_t>(y) * image.width];
    for (int x = 0; x < image.width; ++x) {
      if (h->bitCount == 8) {
        BYTE i = src[x];
        // An index past the end of the palette rejects the whole image.
        if (i >= palette.size()) return std::nullopt;
        dst[x] = palette[i];
      } else {
        const BYTE* p = src + x * (h->bitCount / 8);
        // Only 32-bit pixels carry alpha; 24-bit pixels are opaque.
        std::uint32_t alpha = h->bitCount == 32 ? p[3] : 0xFF;
        dst[x] = (alpha << 24) | (static_cast<std::uint32_t>(p[2]) << 16) | (p[1] << 8) | p[0];
      }
    }
  }
  return image;
}

// ---- the blob ---------------------------------------------------------------------------------

std::vector<BYTE> EncodeBlob(const std::vector<Resource>& resources) {
  // Layout: a 16-byte header (magic, format, a zero word, count, total size), then a 16-byte
  // directory entry per resource (type, name, offset, length). The names of string ids follow,
  // then each resource's data starting on an 8-byte boundary.
  Writer w;
  w.U32(kBlobMagic);
  w.U16(kBlobFormat);
  w.U16(0);
  w.U32(static_cast<DWORD>(resources.size()));
  // The total size is only known at the end, so its position is remembered and patched later.
  const std::size_t totalAt = w.Size();
  w.U32(0);
  const std::size_t dirAt = w.Size();
  for (std::size_t i = 0; i < resources.size(); ++i) {
    // Directory entries are reserved as zeros and filled once the names and data have their
    // offsets.
    for (int f = 0; f < 4; ++f) w.U32(0);
  }
  // A number is stored as itself. A name is appended NUL-terminated and referenced by its offset
  // with kStringRef set.
  auto ref = [&](const ResId& id) -> DWORD {
    if (id.IsId()) return id.Id();
    DWORD at = static_cast<DWORD>(w.Size()) | kStringRef;
    w.Bytes(id.Name().data(), id.Name().size());
    w.U8(0);
    return at;
  };
  std::vector<std::pair<DWORD, DWORD>> names;
  for (const Resource& res : resources) names.emplace_back(ref(res.type), ref(res.name));
  for (std::size_t i = 0; i < resources.size(); ++i) {
    w.Align(8);
    std::size_t at = dirAt + i * 16;
    w.PatchU32(at, names[i].first);
    w.PatchU32(at + 4, names[i].second);
    w.PatchU32(at + 8, static_cast<DWORD>(w.Size()));
    w.PatchU32(at + 12, static_cast<DWORD>(resources[i].data.size()));
    w.Bytes(resources[i].data.data(), resources[i].data.size());
  }
  w.Align(8);
  w.PatchU32(totalAt, static_cast<DWORD>(w.Size()));
  return std::move(w.Data());
}

std::optional<std::vector<BlobEntry>> DecodeBlob(const BYTE* blob, std::size_t size) {
  Reader r(blob, size);
  if (r.U32() != kBlobMagic || r.U16() != kBlobFormat) return std::nullopt;
  r.U16();
  DWORD count = r.U32();
  DWORD total = r.U32();
  // Rejects a total larger than the buffer, and a count whose directory would not fit before
  // total.
  if (!r.ok() || total > size || count > (total - r.Pos()) / 16) return std::nullopt;

  auto name = [&](DWORD ref) -> std::optional<ResId> {
    if ((ref & kStringRef) == 0) {
      // Without kStringRef, the value must be an id from 1 to 65535.
      if (ref == 0 || ref > 0xFFFF) return std::nullopt;
      return ResId(static_cast<WORD>(ref));
    }
    std::size_t at = ref & ~kStringRef;
    if (at >= total) return std::nullopt;
    const BYTE* start = blob + at;
    // The name must end with a NUL before total and must not be empty.
    const BYTE* end = static_cast<const BYTE*>(std::memchr(start, 0, total - at));
    if (end == nullptr || end == start) return std::nullopt;
    return ResId(std::string(reinterpret_cast<const char*>(start), end - start));
  };

  std::vector<BlobEntry> entries;
  entries.reserve(count);
  for (DWORD i = 0; i < count; ++i) {
    DWORD typeRef = r.U32(), nameRef = r.U32(), offset = r.U32(), length = r.U32();
    std::optional<ResId> type = name(typeRef), resName = name(nameRef);
    // Each entry's data must lie inside total. Entries point into the blob rather than copying it,
    // so the blob must outlive them.
    if (!r.ok() || !type || !resName || offset > total || length > total - offset) return std::nullopt;
    entries.push_back(BlobEntry{std::move(*type), std::move(*resName), blob + offset, length});
  }
  return entries;
}

}  // namespace rv::res
