// Modules on top of the dynamic loader: HMODULE is the load base, and a small table keeps the
// loader handles LoadLibrary got for each base.
#include "platform/process/module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/process/paths.h"

namespace {

// dli_fbase is the load base of the object that holds the address; an address in no loaded object
// gives null.
void* BaseOf(const void* address) {
  Dl_info info{};
  if (address == nullptr || ::dladdr(address, &info) == 0) return nullptr;
  return info.dli_fbase;
}

void* MainBase() {
  // The program headers are mapped inside the main program's image.
  static void* base = BaseOf(reinterpret_cast<const void*>(::getauxval(AT_PHDR)));
  return base;
}

HMODULE AsModule(void* base) { return reinterpret_cast<HMODULE>(base); }
void* AsBase(HMODULE module) { return reinterpret_cast<void*>(module); }

// Loader handles taken by LoadLibrary (and counting GetModuleHandleEx), by base; one entry per
// reference, released one at a time by FreeLibrary.
std::mutex g_mutex;
std::map<void*, std::vector<void*>> g_loaded;

// A value counts as a module only when it is exactly the start of a loaded image, so an address
// inside a module is refused.
bool IsModuleBase(void* base) { return base != nullptr && BaseOf(base) == base; }

// Functions of the system libraries that programs may look up by name.
std::map<std::string, FARPROC>& SystemFunctions() {
  // Guarded by g_mutex, like g_loaded.
  static std::map<std::string, FARPROC> functions;
  return functions;
}

std::string ToLower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The Linux file names a library name stands for, most literal first.
std::vector<std::string> LibraryFileNames(const std::string& base) {
  // Examples: "foo.dll" gives foo.dll, foo.so, libfoo.so; "foo" gives foo, foo.so, libfoo.so;
  // "foo.bin" gives only foo.bin.
  std::vector<std::string> names{base};
  std::string stem;
  if (rv::paths::HasExtension(base, ".dll") || rv::paths::HasExtension(base, ".ocx")) {
    stem = base.substr(0, base.size() - 4);
  } else if (base.find('.') == std::string::npos) {
    stem = base;
  }
  if (!stem.empty()) {
    names.push_back(stem + ".so");
    names.push_back("lib" + stem + ".so");
  }
  return names;
}

// Callers map these names to the main program's module, without looking for any file.
bool IsSystemLibrary(std::string name) {
  name = ToLower(std::move(name));
  if (rv::paths::HasExtension(name, ".dll")) name.resize(name.size() - 4);
  for (const char* system : {"kernel32", "user32", "gdi32", "advapi32", "shell32", "comctl32", "ole32", "oleaut32",
                             "winmm", "version"})
    if (name == system) return true;
  return false;
}

struct SplitPath {
  std::string folder;  // with its trailing '/', or empty
  std::string name;
};

bool SplitLibraryPath(LPCSTR fileName, SplitPath* out) {
  if (fileName == nullptr || *fileName == '\0') return false;
  const auto mapped = rv::paths::ToLinux(fileName);
  if (!mapped || mapped->empty()) return false;
  const std::size_t slash = mapped->rfind('/');
  // Example: "/a/b/c.so" gives folder "/a/b/" and name "c.so"; a path that ends in '/' has an
  // empty name and fails.
  out->folder = slash == std::string::npos ? "" : mapped->substr(0, slash + 1);
  out->name = slash == std::string::npos ? *mapped : mapped->substr(slash + 1);
  return !out->name.empty();
}

bool IsFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string RealPath(const char* path) {
  char resolved[PATH_MAX];
  // If the path cannot be resolved, it is returned as given.
  return ::realpath(path, resolved) ? std::string(resolved) : std::string(path);
}

std::string ModulePath(void* base) {
  // The main program is reported by its Windows program path, and the loader's name for it is not
  // used.
  if (base == MainBase()) return rv::paths::ProgramToWindows(rv::paths::ExecutablePath());
  Dl_info info{};
  if (::dladdr(base, &info) == 0 || info.dli_fname == nullptr) return {};
  return rv::paths::ToWindows(RealPath(info.dli_fname));
}

void* BaseOfHandle(void* handle) {
  link_map* map = nullptr;
  if (::dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return nullptr;
  // The dynamic section lies inside the image, so it names the image's base.
  return BaseOf(map->l_ld);
}

// Takes one loader reference on an already loaded module.
void* Reference(void* base) {
  // dlopen(nullptr) refers to the main program. RTLD_NOLOAD adds a reference only to an object
  // already loaded and gives null otherwise, so nothing new is loaded.
  if (base == MainBase()) return ::dlopen(nullptr, RTLD_NOW);
  Dl_info info{};
  if (::dladdr(base, &info) == 0 || info.dli_fname == nullptr) return nullptr;
  return ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
}

void Remember(void* base, void* handle) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_loaded[base].push_back(handle);
}

struct FindByName {
  std::vector<std::string> names;  // lower case file names
  std::string folder;              // real folder with '/', or empty for any
  void* found = nullptr;
};

int VisitModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<FindByName*>(data);
  std::string path = (info->dlpi_name && *info->dlpi_name) ? info->dlpi_name : "";
  void* base = nullptr;
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    if (info->dlpi_phdr[i].p_type == PT_LOAD) {
      // The first loadable segment lies inside the image, so its address gives the image's base.
      base = BaseOf(reinterpret_cast<const void*>(info->dlpi_addr + info->dlpi_phdr[i].p_vaddr));
      break;
    }
  }
  if (base == nullptr) return 0;
  // An entry without a name is kept only when it is the main program.
  if (path.empty()) {
    if (base != MainBase()) return 0;
    path = rv::paths::ExecutablePath();
  }
  const std::string real = RealPath(path.c_str());
  const std::size_t slash = real.rfind('/');
  const std::string name = ToLower(real.substr(slash + 1));
  if (!search->folder.empty() && real.substr(0, slash + 1) != search->folder) return 0;
  for (const auto& candidate : search->names) {
    // The main program also matches the name with ".exe" added, so looking up "app.exe" finds a
    // program file called "app".
    if (candidate == name || (base == MainBase() && candidate == name + ".exe")) {
      search->found = base;
      // Returning nonzero stops dl_iterate_phdr, so the first matching object wins.
      return 1;
    }
  }
  return 0;
}

}  // namespace

namespace rv::module {
HMODULE ModuleFromAddress(const void* address) { return AsModule(BaseOf(address)); }

void RegisterSystemFunction(const char* name, FARPROC function) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // A null function removes the name, so the lookup falls back to the program's own symbols.
  if (function)
    SystemFunctions()[name] = function;
  else
    SystemFunctions().erase(name);
}
}  // namespace rv::module

HMODULE GetModuleHandle(LPCSTR moduleName) {
  if (moduleName == nullptr) return AsModule(MainBase());
  SplitPath split;
  if (!SplitLibraryPath(moduleName, &split)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A system library named without a folder stands for the main program's module.
  if (split.folder.empty() && IsSystemLibrary(split.name)) return AsModule(MainBase());
  FindByName search;
  for (const auto& n : LibraryFileNames(split.name)) search.names.push_back(ToLower(n));
  if (!split.folder.empty()) {
    search.folder = RealPath(split.folder.c_str());
    // realpath drops the trailing slash, and one is added back so it compares equal to the folder
    // part VisitModule cuts from each path.
    if (search.folder.back() != '/') search.folder += '/';
  }
  ::dl_iterate_phdr(VisitModule, &search);
  if (search.found == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return AsModule(search.found);
}

BOOL GetModuleHandleEx(DWORD flags, LPCSTR moduleName, HMODULE* module) {
  if (module == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  void* base;
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    // With this flag, moduleName is an address inside the module, not a name.
    base = BaseOf(moduleName);
    if (base == nullptr) {
      SetLastError(ERROR_MOD_NOT_FOUND);
      return FALSE;
    }
  } else {
    base = AsBase(GetModuleHandle(moduleName));
    if (base == nullptr) return FALSE;
  }
  // With UNCHANGED_REFCOUNT or PIN no reference is taken. Otherwise one loader reference is
  // stored, so a later FreeLibrary releases it.
  if (!(flags & (GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT | GET_MODULE_HANDLE_EX_FLAG_PIN))) {
    if (void* handle = Reference(base)) Remember(base, handle);
  }
  *module = AsModule(base);
  return TRUE;
}

HMODULE LoadLibrary(LPCSTR fileName) {
  SplitPath split;
  if (!SplitLibraryPath(fileName, &split)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (split.folder.empty() && IsSystemLibrary(split.name)) return AsModule(MainBase());
  const std::vector<std::string> names = LibraryFileNames(split.name);
  std::vector<std::string> candidates;
  if (!split.folder.empty()) {
    for (const auto& n : names) candidates.push_back(split.folder + n);
  } else {
    const std::string exe = rv::paths::ExecutablePath();
    const std::string exeFolder = exe.substr(0, exe.rfind('/') + 1);
    // The names are tried beside the program first, then in the current folder, each in
    // LibraryFileNames order.
    for (const std::string& folder : {exeFolder, std::string("./")})
      for (const auto& n : names) candidates.push_back(folder + n);
  }
  void* handle = nullptr;
  bool fileFound = false;
  std::string missingDependency;
  for (const auto& path : candidates) {
    if (!IsFile(path)) continue;
    fileFound = true;
    handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle) break;
    const char* why = ::dlerror();
    // This error means the file exists but a library it needs cannot be opened; it turns the
    // result into ERROR_MOD_NOT_FOUND instead of ERROR_BAD_EXE_FORMAT.
    if (why && std::strstr(why, "cannot open shared object file")) missingDependency = why;
  }
  if (!handle && !fileFound && split.folder.empty()) {
    // Not beside the program nor here: let the system's loader search for it.
    for (const auto& n : names) {
      handle = ::dlopen(n.c_str(), RTLD_NOW | RTLD_LOCAL);
      if (handle) break;
    }
  }
  if (!handle) {
    SetLastError(fileFound && missingDependency.empty() ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // A handle whose image base cannot be found is closed again, so it does not leak.
  void* base = BaseOfHandle(handle);
  if (base == nullptr) {
    ::dlclose(handle);
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Loading the same base twice stores two handles, and each FreeLibrary releases one of them.
  Remember(base, handle);
  return AsModule(base);
}

BOOL FreeLibrary(HMODULE module) {
  void* base = AsBase(module);
  void* handle = nullptr;
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_loaded.find(base);
    if (it != g_loaded.end()) {
      // The last handle stored is the first one released.
      handle = it->second.back();
      it->second.pop_back();
      if (it->second.empty()) g_loaded.erase(it);
    }
  }
  if (handle) {
    ::dlclose(handle);
    return TRUE;
  }
  // A module with no stored reference, such as one from GetModuleHandle or a system library name,
  // is still freed with success.
  if (IsModuleBase(base)) return TRUE;
  SetLastError(ERROR_INVALID_HANDLE);
  return FALSE;
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  // A null module means the main program.
  void* base = module ? AsBase(module) : MainBase();
  if (!IsModuleBase(base)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Lookups by ordinal are not supported and fail as not found.
  if (procName == nullptr || IS_INTRESOURCE(procName)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  // Registered system functions come before the main program's own symbols.
  if (base == MainBase()) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = SystemFunctions().find(procName);
    if (it != SystemFunctions().end()) return it->second;
  }
  void* handle = Reference(base);
  if (handle == nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // Reference adds only to an object that is already loaded, so closing this temporary handle
  // leaves the module loaded.
  void* symbol = ::dlsym(handle, procName);
  ::dlclose(handle);
  // dlsym also searches the libraries the module uses; only the module's own exports count.
  if (symbol == nullptr || BaseOf(symbol) != base) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD nSize) {
  void* base = module ? AsBase(module) : MainBase();
  if (!IsModuleBase(base)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string path = ModulePath(base);
  if (path.empty()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  // These checks run in order: an unknown module comes first, then a zero size, then a null
  // buffer.
  if (nSize == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  if (fileName == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The whole path fits only with room for its NUL too. Example: a 5-character path needs nSize 6;
  // with nSize 5, five characters are copied without a NUL and 5 is returned.
  if (path.size() < nSize) {
    std::memcpy(fileName, path.c_str(), path.size() + 1);
    return static_cast<DWORD>(path.size());
  }
  // Windows XP: as much as fits, no terminating NUL, and no error.
  std::memcpy(fileName, path.data(), nSize);
  SetLastError(ERROR_SUCCESS);
  return nSize;
}
