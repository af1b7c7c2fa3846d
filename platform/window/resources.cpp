/*
 * Keeps one process-wide registry that maps each module's HMODULE to its decoded resource
 * directory. The directory is filled either by RegisterModule from the module's static constructor
 * or, on the first lookup, by reading the module's file. FindResource looks names up in the
 * registry and hands out the address of the matching BlobEntry as the HRSRC. LoadResource and
 * SizeofResource turn that address back into an entry by searching every module's entry array. The
 * typed loaders call FindResource and then a resource_format decoder. One mutex guards every
 * registry access.
 */
#include "platform/window/resources.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>

#include "platform/core/core.h"
#include "platform/process/module.h"
#include "platform/process/paths.h"
#include "platform/window/module_file.h"

namespace rv::res {
namespace {

// entries point either into `owned` or into the blob handed to RegisterModule, which is not
// copied. hasResources stays false when the blob did not decode or the file could not be read;
// FindResource then fails with ERROR_RESOURCE_DATA_NOT_FOUND.
struct LoadedModule {
  std::vector<BYTE> owned;  // the blob, when it was read from the module's file
  std::vector<BlobEntry> entries;
  bool hasResources = false;
};

struct Registry {
  std::mutex mutex;
  std::map<HMODULE, std::unique_ptr<LoadedModule>> modules;
};

// Never destroyed: modules unregister from their static destructors, which run after this
// file's statics are gone when another module's copy of the runtime made the registry (shared
// libraries bind to the first definition loaded), or when the exit order puts them last.
Registry& TheRegistry() {
  alignas(Registry) static unsigned char storage[sizeof(Registry)];
  static Registry* registry = new (storage) Registry();
  return *registry;
}

// Always returns a record; a malformed blob gives one without entries. The entries point into
// `blob`, so the caller must keep those bytes alive as long as the record.
std::unique_ptr<LoadedModule> Decode(const BYTE* blob, std::size_t size) {
  auto module = std::make_unique<LoadedModule>();
  if (std::optional<std::vector<BlobEntry>> entries = DecodeBlob(blob, size)) {
    module->entries = std::move(*entries);
    module->hasResources = true;
  }
  return module;
}

// The module record for `handle`, reading the module's file when the module has not
// registered itself with this copy of the runtime. Null when `handle` is no module base.
LoadedModule* FindModuleLocked(Registry& r, HMODULE handle) {
  if (handle == nullptr) handle = ExecutableModule();
  auto it = r.modules.find(handle);
  if (it != r.modules.end()) return it->second.get();

  Dl_info info{};
  // The handle must be the exact load base that dladdr reports; an address elsewhere inside a
  // module is rejected here, and that result is not cached.
  if (dladdr(handle, &info) == 0 || info.dli_fbase != static_cast<void*>(handle)) return nullptr;
  std::string path =
      handle == ExecutableModule() ? rv::paths::ExecutablePath() : (info.dli_fname ? info.dli_fname : "");
  std::vector<BYTE> blob;
  std::unique_ptr<LoadedModule> module;
  if (!path.empty() && ReadResourceSection(path, blob) == ERROR_SUCCESS) {
    module = Decode(blob.data(), blob.size());
    module->owned = std::move(blob);  // moving a vector keeps its buffer, so entries stay valid
  } else {
    module = std::make_unique<LoadedModule>();
  }
  // A file that could not be read is cached as an empty record, so each handle's file is read at
  // most once.
  return r.modules.emplace(handle, std::move(module)).first->second.get();
}

// The entry behind an HRSRC, if it is one of ours.
const BlobEntry* EntryLocked(Registry& r, HRSRC resource) {
  // Scans the entry arrays of all modules. std::less gives a total order even for pointers into
  // unrelated arrays, which the built-in < does not promise. The offset check rejects a pointer
  // into the middle of an entry.
  const void* p = resource;
  std::less<const void*> before;
  for (const auto& [handle, module] : r.modules) {
    const BlobEntry* first = module->entries.data();
    const BlobEntry* last = first + module->entries.size();
    if (!before(p, first) && before(p, last)) {
      std::size_t offset = static_cast<const BYTE*>(p) - reinterpret_cast<const BYTE*>(first);
      if (offset % sizeof(BlobEntry) == 0) return static_cast<const BlobEntry*>(p);
    }
  }
  return nullptr;
}

// Finds a resource's bytes; false with the last error set.
bool FindData(HMODULE module, LPCSTR name, LPCSTR type, const BYTE*& data, DWORD& size) {
  // FindResource takes the registry mutex itself and the mutex is not recursive, so the lock is
  // taken only after it returns.
  HRSRC found = FindResource(module, name, type);
  if (found == nullptr) return false;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const BlobEntry* e = EntryLocked(r, found);
  if (e == nullptr) return false;
  data = e->data;
  size = e->size;
  return true;
}

// Used when a resource was found but its bytes do not decode.
template <class T>
std::optional<T> Invalid() {
  SetLastError(ERROR_INVALID_DATA);
  return std::nullopt;
}

}  // namespace

HMODULE ModuleOfAddress(const void* address) { return rv::module::ModuleFromAddress(address); }

HMODULE ExecutableModule() { return GetModuleHandle(nullptr); }

// owned stays empty here: the entries point straight into the module's own section. A damaged blob
// is still registered, so lookups report no resources instead of reading the file.
void RegisterModule(const void* anchor, const void* blob, std::size_t size) {
  HMODULE handle = ModuleOfAddress(anchor);
  if (handle == nullptr) return;
  std::unique_ptr<LoadedModule> module = Decode(static_cast<const BYTE*>(blob), size);
  if (!module->hasResources) {
    Dl_info info{};
    dladdr(anchor, &info);
    std::fprintf(stderr, "resources: the resource section of %s is damaged; the module has no resources\n",
                 info.dli_fname != nullptr && *info.dli_fname ? info.dli_fname : "the program");
  }
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  // A lookup that ran before this constructor may have read the file already; its entries may
  // be in use, so they stay.
  r.modules.emplace(handle, std::move(module));
}

// Erasing frees the record. HRSRCs into it are no longer found by EntryLocked, and data read from
// the module's file is freed.
void UnregisterModule(const void* anchor) {
  HMODULE handle = ModuleOfAddress(anchor);
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.modules.erase(handle);
}

std::optional<std::string> LoadStringText(HMODULE module, UINT id) {
  if (id > 0xFFFF) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  const BYTE* data = nullptr;
  DWORD size = 0;
  // Block (id >> 4) + 1, slot id & 15. For example, id 37 is in block 3, slot 5; block 3 holds ids
  // 32 to 47.
  if (!FindData(module, MAKEINTRESOURCE(static_cast<WORD>((id >> 4) + 1)), RT_STRING, data, size)) {
    return std::nullopt;
  }
  std::optional<StringBlock> block = DecodeStringBlock(data, size);
  if (!block) return Invalid<std::string>();
  std::string& text = (*block)[id & 15];
  // A zero-length string means the slot holds no string.
  if (text.empty()) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return std::nullopt;
  }
  return std::move(text);
}

std::optional<DialogTemplate> LoadDialogTemplate(HMODULE module, LPCSTR name) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!FindData(module, name, RT_DIALOG, data, size)) return std::nullopt;
  std::optional<DialogTemplate> dialog = DecodeDialog(data, size);
  return dialog ? dialog : Invalid<DialogTemplate>();
}

std::optional<MenuTemplate> LoadMenuTemplate(HMODULE module, LPCSTR name) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!FindData(module, name, RT_MENU, data, size)) return std::nullopt;
  std::optional<MenuTemplate> menu = DecodeMenu(data, size);
  return menu ? menu : Invalid<MenuTemplate>();
}

std::optional<std::vector<ACCEL>> LoadAcceleratorTable(HMODULE module, LPCSTR name) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!FindData(module, name, RT_ACCELERATOR, data, size)) return std::nullopt;
  std::optional<std::vector<ACCEL>> table = DecodeAccelerators(data, size);
  return table ? table : Invalid<std::vector<ACCEL>>();
}

std::optional<Image> LoadIconImage(HMODULE module, LPCSTR name, int size) {
  const BYTE* data = nullptr;
  DWORD length = 0;
  if (!FindData(module, name, RT_GROUP_ICON, data, length)) return std::nullopt;
  std::optional<std::vector<IconDirEntry>> group = DecodeIconGroup(data, length);
  if (!group || group->empty()) return Invalid<Image>();
  // With size 0 the negated width makes min_element pick the widest image. Otherwise it picks the
  // nearest width, and ties go to the first listed entry. For example, with size 24 and widths 16
  // then 32, both are 8 away and 16 wins.
  auto distance = [size](const IconDirEntry& e) {
    return size == 0 ? -int{e.width} : std::abs(e.width - size);
  };
  const IconDirEntry& best = *std::min_element(
      group->begin(), group->end(), [&](const auto& a, const auto& b) { return distance(a) < distance(b); });
  // The group only names the ICON resource by number; the pixels are in that separate RT_ICON
  // resource.
  if (!FindData(module, MAKEINTRESOURCE(best.iconId), RT_ICON, data, length)) return std::nullopt;
  std::optional<Image> image = DecodeIconImage(data, length);
  return image ? image : Invalid<Image>();
}

std::optional<Image> LoadBitmapImage(HMODULE module, LPCSTR name) {
  const BYTE* data = nullptr;
  DWORD size = 0;
  if (!FindData(module, name, RT_BITMAP, data, size)) return std::nullopt;
  std::optional<Image> image = DecodeBitmap(data, size);
  return image ? image : Invalid<Image>();
}

}  // namespace rv::res

HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type) {
  using namespace rv::res;
  std::optional<ResId> wantedName = ResId::FromArg(name);
  std::optional<ResId> wantedType = ResId::FromArg(type);
  // The type is checked first, so a null type is reported as type-not-found even when the name is
  // also null.
  if (!wantedType) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return nullptr;
  }
  if (!wantedName) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  Registry& r = TheRegistry();
  // The lock is held through FindModuleLocked, including any file read, so two first lookups of
  // the same module do not both read it.
  std::lock_guard lock(r.mutex);
  LoadedModule* m = FindModuleLocked(r, module);
  if (m == nullptr || !m->hasResources) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  bool typeSeen = false;
  for (const BlobEntry& e : m->entries) {
    if (!(e.type == *wantedType)) continue;
    typeSeen = true;
    if (e.name == *wantedName) return reinterpret_cast<HRSRC>(const_cast<BlobEntry*>(&e));
  }
  // typeSeen tells "no resource of this type" apart from "the type exists but not this name".
  SetLastError(typeSeen ? ERROR_RESOURCE_NAME_NOT_FOUND : ERROR_RESOURCE_TYPE_NOT_FOUND);
  return nullptr;
}

HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) { return FindResource(module, name, type); }

HGLOBAL LoadResource(HMODULE /*module*/, HRSRC resource) {
  using namespace rv::res;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const BlobEntry* e = EntryLocked(r, resource);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The data handle is the data address itself, which is why LockResource can return it unchanged.
  // The module argument is not needed because the HRSRC alone identifies the entry.
  return reinterpret_cast<HGLOBAL>(const_cast<BYTE*>(e->data));
}

LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE /*module*/, HRSRC resource) {
  using namespace rv::res;
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  const BlobEntry* e = EntryLocked(r, resource);
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return e->size;
}

BOOL FreeResource(HGLOBAL /*data*/) { return FALSE; }

int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int max) {
  if (buffer == nullptr || max <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::optional<std::string> text = rv::res::LoadStringText(instance, id);
  if (!text) {
    // LoadStringText has already set the last error; only the terminator is written.
    buffer[0] = '\0';
    return 0;
  }
  // The copy is cut to max - 1 bytes to leave room for the zero. For example, "Hello" with max 4
  // copies "Hel" and returns 3.
  std::size_t n = std::min(text->size(), static_cast<std::size_t>(max - 1));
  std::memcpy(buffer, text->data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int max) {
  return LoadString(instance, id, buffer, max);
}
