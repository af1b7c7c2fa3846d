// The table of drawing objects behind HFONT, HBITMAP, HICON, HCURSOR and HBRUSH handles.
#include "platform/window/gdi.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include "platform/core/core.h"
#include "platform/window/resource_builder.h"
#include "platform/window/resources.h"

namespace {

using rv::gdi::Kind;
using rv::res::Image;

// One record serves every kind; only the fields matching `kind` carry meaning.
struct Object {
  Kind kind = Kind::None;
  bool permanent = false;  // stock and shared objects survive DeleteObject / DestroyIcon
  LOGFONTA font{};
  Image image;
  LOGBRUSH brush{};
};

// The handles in `stock` and `shared` always name permanent objects, which Destroy and
// DeleteObject never erase, so these maps never point at removed entries.
struct Table {
  std::mutex lock;
  std::map<ULONG_PTR, Object> objects;
  // AddLocked adds 4 before each use, so the first handle is this value plus 4. Handles only grow,
  // stay multiples of 4, and are never reused.
  ULONG_PTR next = 0x7A000000;
  std::map<int, ULONG_PTR> stock;                 // GetStockObject index -> handle
  std::map<std::string, ULONG_PTR> shared;        // "kind:module:name" -> handle
};

// Never destroyed: controls may ask for their font while statics are torn down at exit.
Table& T() {
  // Placement new into static storage means the Table's destructor never runs, so the map and
  // mutex stay usable during exit.
  alignas(Table) static unsigned char storage[sizeof(Table)];
  static Table* table = new (storage) Table();
  return *table;
}

// The caller must hold t.lock.
ULONG_PTR AddLocked(Table& t, Object object) {
  t.next += 4;
  t.objects.emplace(t.next, std::move(object));
  return t.next;
}

// A handle is only its table key, cast; nothing is behind the pointer.
ULONG_PTR Key(HGDIOBJ h) { return reinterpret_cast<ULONG_PTR>(h); }
template <typename H>
H As(ULONG_PTR v) {
  return reinterpret_cast<H>(v);
}

// The font dialogs use when their template names none, and what a control without a font of
// its own reports: 8-point "MS Sans Serif" at 96 dots per inch (an 11-pixel character height).
LOGFONTA DefaultFont() {
  LOGFONTA f{};
  f.lfHeight = -11;
  f.lfWeight = FW_NORMAL;
  f.lfCharSet = DEFAULT_CHARSET;
  std::strcpy(f.lfFaceName, "MS Sans Serif");
  return f;
}

// Every stock object is permanent. An unknown index yields Kind::None, which GetStockObject turns
// into a null handle without adding anything.
Object StockObject(int index) {
  Object o;
  o.permanent = true;
  auto brush = [&](COLORREF c, UINT style) {
    o.kind = Kind::Brush;
    o.brush = LOGBRUSH{style, c, 0};
  };
  auto font = [&](const char* face, LONG height, LONG weight) {
    o.kind = Kind::Font;
    o.font = DefaultFont();
    std::strcpy(o.font.lfFaceName, face);
    o.font.lfHeight = height;
    o.font.lfWeight = weight;
  };
  switch (index) {
    case WHITE_BRUSH: brush(RGB(255, 255, 255), BS_SOLID); break;
    case LTGRAY_BRUSH: brush(RGB(192, 192, 192), BS_SOLID); break;
    case GRAY_BRUSH: brush(RGB(128, 128, 128), BS_SOLID); break;
    case DKGRAY_BRUSH: brush(RGB(64, 64, 64), BS_SOLID); break;
    case BLACK_BRUSH: brush(RGB(0, 0, 0), BS_SOLID); break;
    case NULL_BRUSH: brush(0, BS_NULL); break;
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
    case SYSTEM_FIXED_FONT: font("Courier", 13, FW_NORMAL); break;
    case ANSI_VAR_FONT: font("MS Sans Serif", 13, FW_NORMAL); break;
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT: font("System", 16, FW_BOLD); break;
    case DEFAULT_GUI_FONT: o.kind = Kind::Font; o.font = DefaultFont(); break;
    default: o.kind = Kind::None; break;
  }
  return o;
}

// Pictures for the stock icons and cursors: plain squares, told apart by colour.
Image StockPicture(WORD id, int size) {
  // Ids not listed below, such as 32512, get the grey default.
  std::uint32_t colour = 0xFF808080;
  switch (id) {
    case 32513: colour = 0xFFC00000; break;  // hand / stop
    case 32514: colour = 0xFF0060C0; break;  // question
    case 32515: colour = 0xFFE0C000; break;  // exclamation
    case 32516: colour = 0xFF0080FF; break;  // asterisk
    case 32649: colour = 0xFF202020; break;  // hand cursor
  }
  return rv::res::SolidImage(size, size, colour);
}

// Integer ids get a '#'; string names are upper-cased, so they match whatever their case. Icon 101
// of module value 4194304 gives "I:4194304:#101", and MakePicture then appends ":32".
std::string SharedKey(char kind, HINSTANCE module, LPCSTR name) {
  std::string key(1, kind);
  key += ':' + std::to_string(reinterpret_cast<ULONG_PTR>(module)) + ':';
  if (IS_INTRESOURCE(name))
    key += '#' + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  else {
    std::string n = name;
    std::transform(n.begin(), n.end(), n.begin(), [](unsigned char c) { return std::toupper(c); });
    key += n;
  }
  return key;
}

// Loads a picture of `kind` from a module, or a stock one for a null module.
std::optional<Image> LoadPicture(Kind kind, HINSTANCE module, LPCSTR name, int size) {
  if (name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return std::nullopt;
  }
  // A null module means the stock set. Cursors accept ids 32512 to 32515 and 32649, icons 32512 to
  // 32516; any other id or a string name fails. A size of 0 becomes 32.
  if (module == nullptr) {
    if (!IS_INTRESOURCE(name)) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return std::nullopt;
    }
    const WORD id = static_cast<WORD>(reinterpret_cast<ULONG_PTR>(name));
    const bool known = kind == Kind::Cursor ? (id >= 32512 && id <= 32515) || id == 32649
                                            : id >= 32512 && id <= 32516;
    if (!known) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return std::nullopt;
    }
    return StockPicture(id, size > 0 ? size : 32);
  }
  if (kind == Kind::Bitmap) return rv::res::LoadBitmapImage(module, name);
  if (kind == Kind::Icon) return rv::res::LoadIconImage(module, name, size > 0 ? size : 32);
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);  // modules carry no cursor resources
  return std::nullopt;
}

// With the size in the key, the same icon at 16 and at 32 pixels gets two handles. A non-shared
// request always makes a new object.
ULONG_PTR MakePicture(Kind kind, HINSTANCE module, LPCSTR name, int size, bool shared) {
  Table& t = T();
  std::string key = SharedKey(kind == Kind::Bitmap ? 'B' : kind == Kind::Icon ? 'I' : 'C', module, name);
  key += ':' + std::to_string(size);
  if (shared) {
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.shared.find(key);
    if (it != t.shared.end()) return it->second;
  }
  // The lock is not held while the picture loads, so the table is checked again below. The loser
  // of a race drops its picture and returns the winner's handle.
  std::optional<Image> picture = LoadPicture(kind, module, name, size);
  // A null handle; LoadPicture has set the last error.
  if (!picture) return 0;
  Object o;
  o.kind = kind;
  o.permanent = shared;
  o.image = std::move(*picture);
  std::lock_guard<std::mutex> lock(t.lock);
  if (shared) {
    auto it = t.shared.find(key);
    if (it != t.shared.end()) return it->second;  // another thread was quicker
  }
  ULONG_PTR h = AddLocked(t, std::move(o));
  if (shared) t.shared[key] = h;
  return h;
}

// Kind::None accepts any kind. A permanent object gives TRUE but stays, so a shared handle remains
// valid for every other holder.
BOOL Destroy(ULONG_PTR h, Kind kind) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(h);
  if (it == t.objects.end() || (kind != Kind::None && it->second.kind != kind)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!it->second.permanent) t.objects.erase(it);
  return TRUE;
}

}  // namespace

HFONT CreateFontIndirect(const LOGFONTA* font) {
  if (font == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Object o;
  o.kind = Kind::Font;
  o.font = *font;
  // This forces a terminator, so later reads of the face name stay inside the array.
  o.font.lfFaceName[LF_FACESIZE - 1] = 0;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  return As<HFONT>(AddLocked(t, std::move(o)));
}

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, DWORD italic, DWORD underline,
                 DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision, DWORD quality,
                 DWORD pitchAndFamily, LPCSTR faceName) {
  LOGFONTA f{};
  f.lfHeight = height;
  f.lfWidth = width;
  f.lfEscapement = escapement;
  f.lfOrientation = orientation;
  f.lfWeight = weight;
  f.lfItalic = static_cast<BYTE>(italic ? 1 : 0);
  f.lfUnderline = static_cast<BYTE>(underline ? 1 : 0);
  f.lfStrikeOut = static_cast<BYTE>(strikeOut ? 1 : 0);
  f.lfCharSet = static_cast<BYTE>(charSet);
  f.lfOutPrecision = static_cast<BYTE>(outPrecision);
  f.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  f.lfQuality = static_cast<BYTE>(quality);
  f.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  // The zeroed struct keeps the last byte as terminator; a null face leaves the name empty.
  if (faceName != nullptr) std::strncpy(f.lfFaceName, faceName, LF_FACESIZE - 1);
  return CreateFontIndirect(&f);
}

HICON LoadIcon(HINSTANCE instance, LPCSTR name) {
  // Shared at 32 pixels: every call for the same module and name returns the same handle, and
  // DestroyIcon leaves it in place.
  return As<HICON>(MakePicture(Kind::Icon, instance, name, 32, true));
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  return As<HCURSOR>(MakePicture(Kind::Cursor, instance, name, 32, true));
}

HBITMAP LoadBitmap(HINSTANCE instance, LPCSTR name) {
  // Never shared, so each call makes a new bitmap that DeleteObject removes.
  return As<HBITMAP>(MakePicture(Kind::Bitmap, instance, name, 0, false));
}

HANDLE LoadImage(HINSTANCE instance, LPCSTR name, UINT type, int cx, int, UINT flags) {
  if (flags & LR_LOADFROMFILE) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return nullptr;
  }
  // The width alone sets the square size of icons and cursors; the height argument is ignored.
  const bool shared = flags & LR_SHARED;
  switch (type) {
    case IMAGE_BITMAP: return reinterpret_cast<HANDLE>(MakePicture(Kind::Bitmap, instance, name, 0, shared));
    case IMAGE_ICON: return reinterpret_cast<HANDLE>(MakePicture(Kind::Icon, instance, name, cx > 0 ? cx : 32, shared));
    case IMAGE_CURSOR:
      return reinterpret_cast<HANDLE>(MakePicture(Kind::Cursor, instance, name, cx > 0 ? cx : 32, shared));
  }
  SetLastError(ERROR_INVALID_PARAMETER);
  return nullptr;
}

BOOL DestroyIcon(HICON icon) { return Destroy(Key(icon), Kind::Icon); }
BOOL DestroyCursor(HCURSOR cursor) { return Destroy(Key(cursor), Kind::Cursor); }

HICON CopyIcon(HICON icon) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(Key(icon));
  if (it == t.objects.end() || it->second.kind != Kind::Icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  Object copy = it->second;
  // A copy is never permanent, even of a shared icon, so DestroyIcon on the copy really removes
  // it.
  copy.permanent = false;
  return As<HICON>(AddLocked(t, std::move(copy)));
}

HBRUSH CreateSolidBrush(COLORREF colour) {
  Object o;
  o.kind = Kind::Brush;
  // The high byte of the colour is dropped.
  o.brush = LOGBRUSH{BS_SOLID, colour & 0x00FFFFFF, 0};
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  return As<HBRUSH>(AddLocked(t, std::move(o)));
}

// Each stock object is made on its first request and cached by index, so later calls return the
// same handle.
HGDIOBJ GetStockObject(int index) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.stock.find(index);
  if (it != t.stock.end()) return reinterpret_cast<HGDIOBJ>(it->second);
  Object o = StockObject(index);
  if (o.kind == Kind::None) return nullptr;
  ULONG_PTR h = AddLocked(t, std::move(o));
  t.stock[index] = h;
  return reinterpret_cast<HGDIOBJ>(h);
}

int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(Key(object));
  if (it == t.objects.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const Object& o = it->second;
  // A null buffer asks only for the size. Otherwise min(size, whole) bytes are copied, and a
  // negative size copies none. Asking 20 bytes of a font copies and returns 20.
  auto copy = [&](const void* what, int whole) {
    if (buffer == nullptr) return whole;
    const int n = std::max(0, std::min(size, whole));
    std::memcpy(buffer, what, static_cast<std::size_t>(n));
    return n;
  };
  switch (o.kind) {
    case Kind::Font: return copy(&o.font, static_cast<int>(sizeof(LOGFONTA)));
    case Kind::Brush: return copy(&o.brush, static_cast<int>(sizeof(LOGBRUSH)));
    case Kind::Bitmap:
    case Kind::Icon:
    case Kind::Cursor: {
      // A 32-bits-per-pixel description: a 32 x 32 icon reports 128 bytes per row.
      BITMAP bm{0, o.image.width, o.image.height, o.image.width * 4, 1, 32, nullptr};
      return copy(&bm, static_cast<int>(sizeof(BITMAP)));
    }
    case Kind::None: break;
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return 0;
}

BOOL DeleteObject(HGDIOBJ object) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(Key(object));
  // Icons and cursors are not GDI objects: they go with DestroyIcon / DestroyCursor.
  if (it == t.objects.end() || it->second.kind == Kind::Icon || it->second.kind == Kind::Cursor) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Stock and shared objects give TRUE but are kept.
  if (!it->second.permanent) t.objects.erase(it);
  return TRUE;
}

namespace rv::gdi {

Kind KindOf(HGDIOBJ object) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(Key(object));
  // An unknown or deleted handle gives Kind::None.
  return it == t.objects.end() ? Kind::None : it->second.kind;
}

std::optional<rv::res::Image> ImageOf(HGDIOBJ object) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.objects.find(Key(object));
  if (it == t.objects.end()) return std::nullopt;
  const Kind k = it->second.kind;
  if (k != Kind::Bitmap && k != Kind::Icon && k != Kind::Cursor) return std::nullopt;
  // This returns a copy made while the lock is held.
  return it->second.image;
}

std::optional<LOGFONTA> FontOf(HFONT font) {
  // A null font is the default font, as for a control without a font of its own.
  if (font == nullptr) return DefaultFont();
  LOGFONTA f{};
  // A brush or picture copies a different size and fails here. The kind check below also turns
  // away any non-font whose size happened to match.
  if (GetObject(font, sizeof f, &f) != static_cast<int>(sizeof f)) return std::nullopt;
  if (KindOf(font) != Kind::Font) return std::nullopt;
  return f;
}

}  // namespace rv::gdi
