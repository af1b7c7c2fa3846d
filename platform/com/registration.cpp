// Self-registration: the keys of classes and type libraries under HKEY_CLASSES_ROOT.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/com/reg_util.h"
#include "platform/com/server.h"
#include "platform/com/typelib.h"
#include "platform/process/module.h"

namespace rv::com {

namespace {

// Lowercase hex with no prefix or leading zeros, so 0x409 gives "409" and 10 gives "a"; the
// version and locale key names below use this form.
std::string Hex(unsigned v) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%x", v);
  return buf;
}

// Each part is in hex, so major 1, minor 10 gives "1.a"; this differs from the decimal "1.10" that
// RegisterTypeLib writes as the interfaces' Version value.
std::string VersionKey(WORD major, WORD minor) { return Hex(major) + "." + Hex(minor); }

// Cuts at the last backslash, so "Z:\app\calc.dll" gives "Z:\app"; a path with no backslash gives
// an empty string, which then becomes an empty HELPDIR.
std::string Folder(const std::string& windowsPath) {
  std::size_t cut = windowsPath.find_last_of('\\');
  return cut == std::string::npos ? std::string() : windowsPath.substr(0, cut);
}

// Accepts 1 to 8 hex digits in either case, the shape Hex(lcid) makes, so UnRegisterTypeLib can
// tell locale subkeys apart from FLAGS and HELPDIR, which both contain non-hex letters.
bool IsLcidKey(const std::string& name) {
  if (name.empty() || name.size() > 8) return false;
  return name.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
}

// Compares ASCII without regard to case, byte by byte; the cast to unsigned char keeps tolower
// away from negative char values.
bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Starts at MAX_PATH and doubles the buffer while the result fills it exactly, since a cut-short
// name comes back with n equal to the buffer size; 0 means failure and gives an empty string.
std::string ModuleWindowsPath(HMODULE module) {
  std::vector<char> buf(MAX_PATH);
  for (;;) {
    DWORD n = GetModuleFileName(module, buf.data(), static_cast<DWORD>(buf.size()));
    if (n == 0) return {};
    if (n < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() * 2);  // cut short: try again with more room
  }
}

// Every write goes into results instead of stopping at the first failure, so each key is
// attempted; any failed write then gives SELFREG_E_CLASS.
HRESULT RegisterServerClass(REFCLSID clsid, const ClassRegistration& reg, LPCSTR modulePath) {
  if (modulePath == nullptr) return E_POINTER;
  const std::string path = modulePath;
  const std::string id = GuidToString(clsid);
  const std::string key = "CLSID\\" + id;
  std::vector<LONG> results;
  auto set = [&](const std::string& k, std::optional<std::string> value, const char* name = nullptr,
                 std::optional<std::string> named = std::nullopt) {
    results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, k, value, name, named));
  };

  set(key, reg.name);
  // An empty threadingModel writes InprocServer32 without a ThreadingModel value.
  if (reg.threadingModel.empty()) {
    set(key + "\\InprocServer32", path);
  } else {
    set(key + "\\InprocServer32", path, "ThreadingModel", reg.threadingModel);
  }
  if (!reg.progId.empty()) set(key + "\\ProgID", reg.progId);
  if (!reg.versionIndependentProgId.empty()) {
    set(key + "\\VersionIndependentProgID", reg.versionIndependentProgId);
  }
  // std::nullopt creates the key with no default value; Control and Insertable are empty marker
  // keys.
  if (reg.control) set(key + "\\Control", std::nullopt);
  if (reg.insertable) set(key + "\\Insertable", std::nullopt);
  // The bits are written in decimal under MiscStatus\1, so miscStatus 0x20081 gives "131201".
  if (reg.miscStatus) {
    set(key + "\\MiscStatus", std::string("0"));
    set(key + "\\MiscStatus\\1", std::to_string(*reg.miscStatus));
  }
  // Path and resource id joined by a comma, so bitmap 1 gives "Z:\app\calc.dll,1".
  if (reg.toolboxBitmap != 0) {
    set(key + "\\ToolboxBitmap32", path + "," + std::to_string(reg.toolboxBitmap));
  }
  if (!IsEqualGUID(reg.typeLib, GUID_NULL)) {
    set(key + "\\TypeLib", GuidToString(reg.typeLib));
    if (!reg.version.empty()) set(key + "\\Version", reg.version);
  }
  // The ProgID's CLSID value points back at this class; UnregisterServerClass checks it before
  // deleting the ProgID.
  if (!reg.progId.empty()) {
    set(reg.progId, reg.name);
    set(reg.progId + "\\CLSID", id);
  }
  if (!reg.versionIndependentProgId.empty()) {
    set(reg.versionIndependentProgId, reg.name);
    set(reg.versionIndependentProgId + "\\CLSID", id);
    // CurVer is written only when both ProgIDs are given.
    if (!reg.progId.empty()) set(reg.versionIndependentProgId + "\\CurVer", reg.progId);
  }
  for (LONG e : results) {
    if (e != ERROR_SUCCESS) return SELFREG_E_CLASS;
  }
  return S_OK;
}

// The CLSID tree is always deleted. Each later step puts the DeleteTree call before "&& ok", so
// the deletion still runs after an earlier failure.
HRESULT UnregisterServerClass(REFCLSID clsid, const ClassRegistration& reg) {
  const std::string id = GuidToString(clsid);
  bool ok = reg::DeleteTree(HKEY_CLASSES_ROOT, "CLSID\\" + id) == ERROR_SUCCESS;
  // A ProgID goes only while it still names this class: another class may have taken it over.
  for (const std::string* progId : {&reg.progId, &reg.versionIndependentProgId}) {
    if (progId->empty()) continue;
    std::optional<std::string> owner = reg::GetString(HKEY_CLASSES_ROOT, *progId + "\\CLSID");
    if (owner && SameText(*owner, id)) {
      ok = reg::DeleteTree(HKEY_CLASSES_ROOT, *progId) == ERROR_SUCCESS && ok;
    }
  }
  // The shared CLSID parent goes only when no class is left under it.
  reg::DeleteIfEmpty(HKEY_CLASSES_ROOT, "CLSID");
  return ok ? S_OK : SELFREG_E_CLASS;
}

// The type library comes first, so a failure there returns before any class key is written; the
// first class that fails stops the loop, and the classes before it stay registered.
HRESULT RegisterServer(HMODULE module, WORD typeLibResource, std::span<const ServerClass> classes) {
  const std::string path = ModuleWindowsPath(module);
  if (path.empty()) return E_UNEXPECTED;
  if (typeLibResource != 0) {
    std::shared_ptr<const TypeLibDesc> lib;
    if (FAILED(LoadTypeLibResource(module, typeLibResource, &lib))) return SELFREG_E_TYPELIB;
    // A library that is not the module's first one is named by "path\N".
    std::string libPath = typeLibResource == 1 ? path : path + "\\" + std::to_string(typeLibResource);
    if (FAILED(RegisterTypeLib(*lib, libPath.c_str(), Folder(path).c_str()))) return SELFREG_E_TYPELIB;
  }
  for (const ServerClass& c : classes) {
    if (FAILED(RegisterServerClass(c.clsid, c.registration, path.c_str()))) return SELFREG_E_CLASS;
  }
  return S_OK;
}

// A type library failure returns before any class is touched. After that, every class is attempted
// even when one fails, and result remembers the failure; locale 0 removes all locales.
HRESULT UnregisterServer(HMODULE module, WORD typeLibResource, std::span<const ServerClass> classes) {
  if (typeLibResource != 0) {
    std::shared_ptr<const TypeLibDesc> lib;
    if (FAILED(LoadTypeLibResource(module, typeLibResource, &lib))) return SELFREG_E_TYPELIB;
    if (FAILED(UnRegisterTypeLib(lib->libid, lib->majorVersion, lib->minorVersion, 0, SYS_WIN32))) {
      return SELFREG_E_TYPELIB;
    }
  }
  HRESULT result = S_OK;
  for (const ServerClass& c : classes) {
    if (FAILED(UnregisterServerClass(c.clsid, c.registration))) result = SELFREG_E_CLASS;
  }
  return result;
}

}  // namespace rv::com

using rv::com::GuidToString;
namespace reg = rv::com::reg;

// A null helpDir becomes an empty HELPDIR, and the description is helpString or else name. Locale
// 0x409 gives the key "409\win32", and FLAGS is decimal. Every write is attempted, and any failure
// gives TYPE_E_REGISTRYACCESS.
HRESULT RegisterTypeLib(const rv::com::TypeLibDesc& lib, LPCSTR path, LPCSTR helpDir) {
  if (path == nullptr) return E_INVALIDARG;
  const std::string libid = GuidToString(lib.libid);
  const std::string version = rv::com::VersionKey(lib.majorVersion, lib.minorVersion);
  const std::string base = "TypeLib\\" + libid + "\\" + version;
  std::vector<LONG> results;
  results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, base,
                                lib.helpString.empty() ? lib.name : lib.helpString));
  results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, base + "\\" + rv::com::Hex(lib.lcid) + "\\win32",
                                std::string(path)));
  results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, base + "\\FLAGS", std::to_string(lib.flags)));
  results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, base + "\\HELPDIR",
                                std::string(helpDir != nullptr ? helpDir : "")));
  const std::string libVersion =
      std::to_string(lib.majorVersion) + "." + std::to_string(lib.minorVersion);
  for (const rv::com::InterfaceDesc& i : lib.interfaces) {
    // Interfaces that are neither dispatchable, dual nor oleautomation get no Interface key.
    if (!(i.flags & (TYPEFLAG_FDISPATCHABLE | TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION))) continue;
    const std::string key = "Interface\\" + GuidToString(i.iid);
    // Pure dispatch interfaces go through the dispatch marshaler, the others through the
    // type-library one; both names are written, as Windows does.
    const std::string stub = GuidToString((i.flags & TYPEFLAG_FDUAL) ? CLSID_PSOAInterface : CLSID_PSDispatch);
    results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, key, i.name));
    results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid", stub));
    results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, key + "\\ProxyStubClsid32", stub));
    // Version is decimal, e.g. "1.10", and UnRegisterTypeLib compares it against the same decimal
    // form.
    results.push_back(reg::SetKey(HKEY_CLASSES_ROOT, key + "\\TypeLib", libid, "Version", libVersion));
  }
  for (LONG e : results) {
    if (e != ERROR_SUCCESS) return TYPE_E_REGISTRYACCESS;
  }
  return S_OK;
}

// The SYSKIND argument is ignored. A missing version key gives TYPE_E_REGISTRYACCESS before
// anything is deleted.
HRESULT UnRegisterTypeLib(REFGUID libidGuid, WORD major, WORD minor, LCID lcid, SYSKIND) {
  const std::string libid = GuidToString(libidGuid);
  const std::string libKey = "TypeLib\\" + libid;
  const std::string base = libKey + "\\" + rv::com::VersionKey(major, minor);
  if (!reg::KeyExists(HKEY_CLASSES_ROOT, base)) return TYPE_E_REGISTRYACCESS;
  bool ok = true;
  // Locale 0 stands for the library whatever its locale; another locale removes only its own.
  std::optional<std::vector<std::string>> children = reg::SubKeys(HKEY_CLASSES_ROOT, base);
  if (!children) return TYPE_E_REGISTRYACCESS;
  // Counts locale keys that stay; the version key and its interfaces go only when this count is
  // zero.
  int lcidKeysLeft = 0;
  for (const std::string& child : *children) {
    if (!rv::com::IsLcidKey(child)) continue;
    // Locale 0x409 matches "409" in any case, and locale 0 matches every locale key.
    if (lcid == 0 || rv::com::SameText(child, rv::com::Hex(lcid))) {
      ok = reg::DeleteTree(HKEY_CLASSES_ROOT, base + "\\" + child) == ERROR_SUCCESS && ok;
    } else {
      ++lcidKeysLeft;
    }
  }
  if (lcidKeysLeft == 0) {
    ok = reg::DeleteTree(HKEY_CLASSES_ROOT, base) == ERROR_SUCCESS && ok;
    // The interfaces this version of the library described.
    const std::string libVersion = std::to_string(major) + "." + std::to_string(minor);
    // Scans every interface in HKEY_CLASSES_ROOT and deletes those whose TypeLib names this libid
    // with this version, or with no Version value at all.
    if (std::optional<std::vector<std::string>> ifaces = reg::SubKeys(HKEY_CLASSES_ROOT, "Interface")) {
      for (const std::string& iid : *ifaces) {
        const std::string key = "Interface\\" + iid;
        std::optional<std::string> owner = reg::GetString(HKEY_CLASSES_ROOT, key + "\\TypeLib");
        std::optional<std::string> ver = reg::GetString(HKEY_CLASSES_ROOT, key + "\\TypeLib", "Version");
        if (owner && rv::com::SameText(*owner, libid) && (!ver || *ver == libVersion)) {
          ok = reg::DeleteTree(HKEY_CLASSES_ROOT, key) == ERROR_SUCCESS && ok;
        }
      }
    }
    // Each shared parent goes only when empty, so libKey stays while other versions remain, and
    // TypeLib stays while libKey does.
    reg::DeleteIfEmpty(HKEY_CLASSES_ROOT, "Interface");
    reg::DeleteIfEmpty(HKEY_CLASSES_ROOT, libKey);
    reg::DeleteIfEmpty(HKEY_CLASSES_ROOT, "TypeLib");
  }
  return ok ? S_OK : TYPE_E_REGISTRYACCESS;
}
