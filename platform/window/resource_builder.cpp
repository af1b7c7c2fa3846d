/*
 * Implements ResourceSet, which gathers a module's resources from RV_RESOURCES blocks. Each
 * resource is encoded at once with the resource_format encoders, and each mistake is recorded as a
 * message instead of a resource. Strings are kept apart as (id, text) pairs and are only grouped
 * into 16-entry blocks when Resources() is called. Small helpers build dialog items, menu items,
 * solid images and WAVE data. A static list collects the declarer functions that the RV_RESOURCES
 * macro registers from static initialisers.
 */
#include "platform/window/resource_builder.h"

#include <algorithm>
#include <map>

#include "platform/window/byte_io.h"

namespace rv::res {

void ResourceSet::Add(ResId type, ResId name, std::vector<BYTE> data) {
  // Every resource needs both a type and a name. Duplicates are found with ResId equality, so two
  // names that differ only in letter case clash.
  if (type.Empty() || name.Empty()) {
    errors_.push_back("a " + TypeName(type) + " resource without a name (numbers start at 1)");
    return;
  }
  for (const Resource& r : resources_) {
    if (r.type == type && r.name == name) {
      errors_.push_back(TypeName(type) + " " + name.ToString() + " is declared twice");
      return;
    }
  }
  resources_.push_back(Resource{std::move(type), std::move(name), std::move(data)});
}

ResourceSet& ResourceSet::String(UINT id, std::string text) {
  // Only the first failing check records an error, and the string is then dropped.
  if (id > 0xFFFF) {
    errors_.push_back("string id " + std::to_string(id) + " is above 65535");
  } else if (text.empty() || text.size() > 0xFFFF) {
    errors_.push_back("string " + std::to_string(id) + " must hold 1 to 65535 characters");
  } else if (std::any_of(strings_.begin(), strings_.end(), [id](const auto& s) { return s.first == id; })) {
    errors_.push_back("string " + std::to_string(id) + " is declared twice");
  } else {
    strings_.emplace_back(id, std::move(text));
  }
  return *this;
}

ResourceSet& ResourceSet::Dialog(ResId name, const DialogTemplate& dialog) {
  Add(kTypeDialog, std::move(name), EncodeDialog(dialog));
  return *this;
}

ResourceSet& ResourceSet::Menu(ResId name, const MenuTemplate& menu) {
  Add(kTypeMenu, std::move(name), EncodeMenu(menu));
  return *this;
}

ResourceSet& ResourceSet::Accelerators(ResId name, const std::vector<ACCEL>& table) {
  if (table.empty())
    errors_.push_back("accelerator table " + name.ToString() + " is empty");
  else
    Add(kTypeAccelerator, std::move(name), EncodeAccelerators(table));
  return *this;
}

ResourceSet& ResourceSet::Icon(ResId name, const std::vector<Image>& images) {
  std::vector<IconDirEntry> entries;
  for (const Image& image : images) {
    if (image.width <= 0 || image.height <= 0 || image.width > 256 || image.height > 256 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * image.height) {
      errors_.push_back("icon " + name.ToString() + " has an image of a wrong size");
      return *this;
    }
    // Icon image ids come from one counter for the whole set, so a second icon's images continue
    // after the first icon's ids. Each directory entry records 32 bits per pixel.
    WORD id = nextIconId_++;
    entries.push_back({static_cast<WORD>(image.width), static_cast<WORD>(image.height), 32, id});
    Add(kTypeIcon, id, EncodeIconImage(image));
  }
  if (entries.empty())
    errors_.push_back("icon " + name.ToString() + " has no image");
  else
    Add(kTypeGroupIcon, std::move(name), EncodeIconGroup(entries));
  return *this;
}

ResourceSet& ResourceSet::Bitmap(ResId name, const Image& image, int bitCount) {
  std::vector<BYTE> dib = EncodeBitmap(image, bitCount);
  // EncodeBitmap returns no bytes for a bad size, an unsupported bitCount, or more than 256
  // colours at 8 bits.
  if (dib.empty())
    errors_.push_back("bitmap " + name.ToString() + " cannot be stored with " + std::to_string(bitCount) +
                      " bits per pixel");
  else
    Add(kTypeBitmap, std::move(name), std::move(dib));
  return *this;
}

ResourceSet& ResourceSet::Version(const VersionInfo& info) {
  // The name is always 1, so a second Version call is reported as declared twice.
  Add(kTypeVersion, WORD{1}, EncodeVersion(info));
  return *this;
}

ResourceSet& ResourceSet::Custom(ResId type, ResId name, std::vector<BYTE> data) {
  Add(std::move(type), std::move(name), std::move(data));
  return *this;
}

std::vector<Resource> ResourceSet::Resources() const {
  std::vector<Resource> all = resources_;
  std::map<WORD, StringBlock> blocks;
  // The block number is id / 16 + 1 and the slot is id % 16: id 57603 lands in block 3601, slot 3.
  // Unset slots stay empty, and the map emits blocks in ascending order after all other resources.
  for (const auto& [id, text] : strings_) blocks[static_cast<WORD>((id >> 4) + 1)][id & 15] = text;
  for (const auto& [block, texts] : blocks)
    all.push_back(Resource{kTypeString, block, EncodeStringBlock(texts)});
  return all;
}

DialogItem Control(std::string windowClass, ResId text, int id, SHORT x, SHORT y, SHORT cx, SHORT cy,
                   DWORD style, DWORD exStyle) {
  DialogItem item;
  item.windowClass = std::move(windowClass);
  item.text = std::move(text);
  item.id = id;
  item.x = x;
  item.y = y;
  item.cx = cx;
  item.cy = cy;
  item.style = style;
  item.exStyle = exStyle;
  return item;
}

MenuItem Item(std::string text, UINT id, UINT flags) { return MenuItem{std::move(text), id, flags, {}}; }

MenuItem Separator() { return MenuItem{"", 0, MF_SEPARATOR, {}}; }

MenuItem Popup(std::string text, std::vector<MenuItem> items, UINT flags) {
  // MF_POPUP is always added, even when the item list is empty.
  return MenuItem{std::move(text), 0, flags | MF_POPUP, std::move(items)};
}

Image SolidImage(int width, int height, std::uint32_t argb) {
  return Image{width, height, std::vector<std::uint32_t>(static_cast<std::size_t>(width) * height, argb)};
}

std::vector<BYTE> MakeWave(DWORD sampleRate, WORD bitsPerSample, WORD channels,
                           const std::vector<BYTE>& samples) {
  detail::Writer w;
  const WORD blockAlign = static_cast<WORD>(channels * bitsPerSample / 8);
  w.Bytes("RIFF", 4);
  // The RIFF size counts "WAVE", the fmt chunk's header and body (8 + 16), the data chunk header
  // and the padded samples. For 8000 Hz, 8-bit mono with 101 samples, this gives 4 + 8 + 16 + 8 +
  // 101 + 1 = 138, a block alignment of 1 and a byte rate of 8000.
  w.U32(static_cast<DWORD>(4 + 8 + 16 + 8 + samples.size() + samples.size() % 2));
  w.Bytes("WAVE", 4);
  w.Bytes("fmt ", 4);
  w.U32(16);
  w.U16(1);  // PCM
  w.U16(channels);
  w.U32(sampleRate);
  w.U32(sampleRate * blockAlign);
  w.U16(blockAlign);
  w.U16(bitsPerSample);
  w.Bytes("data", 4);
  w.U32(static_cast<DWORD>(samples.size()));
  w.Bytes(samples.data(), samples.size());
  if (samples.size() % 2 != 0) w.U8(0);  // chunks are padded to even sizes
  return std::move(w.Data());
}

namespace {
std::vector<Declarer>& DeclarerList() {
  // A function-local static is built on first use, so declarers registered from other files'
  // static initialisers never find the list unconstructed.
  static std::vector<Declarer> declarers;
  return declarers;
}
}  // namespace

int RegisterDeclarer(Declarer declarer) {
  DeclarerList().push_back(declarer);
  // The return value only lets the RV_RESOURCES macro call this from a static int's initialiser.
  return 0;
}

const std::vector<Declarer>& Declarers() { return DeclarerList(); }

}  // namespace rv::res
