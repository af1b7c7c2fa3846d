/*
 * Tracks how many times each thread has initialised COM, and keeps one process-wide table of
 * loaded server modules behind a recursive mutex. CoGetClassObject reads the class's
 * InprocServer32 path from HKEY_CLASSES_ROOT. LoadServer then maps that path to Linux and loads
 * the module once, and the module's DllGetClassObject hands out the factory that CoCreateInstance
 * asks for the object. CoFreeUnusedLibraries unloads the modules whose DllCanUnloadNow returns
 * S_OK, and the last CoUninitialize in the process runs it. The ProgID and string conversions read
 * the same registry keys and return strings allocated with CoTaskMemAlloc.
 */
#include "platform/com/runtime.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/com/reg_util.h"
#include "platform/core/core.h"
#include "platform/process/module.h"
#include "platform/process/paths.h"

namespace {

// ---- apartments (bookkeeping only) ----------------------------------------------------------
struct ThreadState {
  // Nesting count of CoInitialize calls on this thread, and the apartment bit of the first of
  // them.
  int inits = 0;
  DWORD model = 0;
};
thread_local ThreadState t_com;
// Threads with inits above zero; the thread that takes it from 1 to 0 runs CoFreeUnusedLibraries.
std::atomic<int> g_initialisedThreads{0};

// ---- loaded server modules ------------------------------------------------------------------
using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
using CanUnloadNowFn = HRESULT (*)();

struct Server {
  std::string path;  // Linux path as found in the registry, mapped
  HMODULE module = nullptr;
  GetClassObjectFn getClassObject = nullptr;
  CanUnloadNowFn canUnloadNow = nullptr;
};

// Recursive because CoGetClassObject holds it while LoadServer locks it again.
std::recursive_mutex g_serversLock;
std::vector<Server> g_servers;

// Loads (once) the module at `path`; fills *server or returns the failure.
HRESULT LoadServer(const std::string& registered, Server* out) {
  std::optional<std::string> linuxPath = rv::paths::ToLinux(registered);
  if (!linuxPath) return HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND);
  std::lock_guard<std::recursive_mutex> lock(g_serversLock);
  for (const Server& s : g_servers) {
    if (s.path == *linuxPath) {
      *out = s;
      return S_OK;
    }
  }
  HMODULE module = LoadLibrary(linuxPath->c_str());
  if (module == nullptr) {
    DWORD error = GetLastError();
    // A zero last error would turn into HRESULT_FROM_WIN32(0), which is S_OK, so it is reported as
    // module not found.
    return HRESULT_FROM_WIN32(error != 0 ? static_cast<LONG>(error) : ERROR_MOD_NOT_FOUND);
  }
  Server s;
  s.path = *linuxPath;
  s.module = module;
  s.getClassObject = reinterpret_cast<GetClassObjectFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")));
  s.canUnloadNow = reinterpret_cast<CanUnloadNowFn>(reinterpret_cast<void (*)()>(GetProcAddress(module, "DllCanUnloadNow")));
  // Without DllGetClassObject the module is unloaded again; a missing DllCanUnloadNow only keeps
  // the module loaded for good.
  if (s.getClassObject == nullptr) {
    FreeLibrary(module);
    return CO_E_ERRORINDLL;
  }
  // The same file may already be loaded under another spelling of its path.
  for (const Server& other : g_servers) {
    // The new load is freed and the existing entry reused, so each module appears in the table
    // once.
    if (other.module == module) {
      FreeLibrary(module);
      *out = other;
      return S_OK;
    }
  }
  g_servers.push_back(s);
  *out = s;
  return S_OK;
}

bool ThreadInitialised() { return t_com.inits > 0; }

}  // namespace

HRESULT CoInitializeEx(LPVOID, DWORD coinit) {
  // Only the apartment-threaded bit counts, so 0x6 and 0x2 are the same model, while a later 0x0
  // gives RPC_E_CHANGED_MODE.
  const DWORD model = coinit & COINIT_APARTMENTTHREADED;
  if (t_com.inits > 0) {
    if (t_com.model != model) return RPC_E_CHANGED_MODE;
    ++t_com.inits;
    return S_FALSE;
  }
  t_com.inits = 1;
  t_com.model = model;
  g_initialisedThreads.fetch_add(1);
  return S_OK;
}

HRESULT CoInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
  // A CoUninitialize with no matching initialisation does nothing.
  if (t_com.inits == 0) return;
  if (--t_com.inits > 0) return;
  // The last apartment of the process going away lets go of the modules nobody uses.
  if (g_initialisedThreads.fetch_sub(1) == 1) CoFreeUnusedLibraries();
}

HRESULT OleInitialize(LPVOID reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }
void OleUninitialize() { CoUninitialize(); }

HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID, REFIID iid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  if (!ThreadInitialised()) return CO_E_NOTINITIALIZED;
  // Only in-process servers are served: CLSCTX_LOCAL_SERVER (0x4) alone fails, while CLSCTX_SERVER
  // (0x15) contains the bit.
  if (!(clsctx & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string key = "CLSID\\" + rv::com::GuidToString(clsid);
  if (!rv::com::reg::KeyExists(HKEY_CLASSES_ROOT, key)) return REGDB_E_CLASSNOTREG;
  std::optional<std::string> path = rv::com::reg::GetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32");
  if (!path || path->empty()) return REGDB_E_CLASSNOTREG;
  // Hold the table while asking for the factory, so that no CoFreeUnusedLibraries on another
  // thread unloads the module in between (once the factory exists, it keeps the module).
  std::lock_guard<std::recursive_mutex> lock(g_serversLock);
  Server server;
  HRESULT hr = LoadServer(*path, &server);
  if (FAILED(hr)) return hr;
  return server.getClassObject(clsid, iid, ppv);
}

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, REFIID iid, LPVOID* ppv) {
  if (ppv == nullptr) return E_POINTER;
  *ppv = nullptr;
  rv::com::ComPtr<IClassFactory> factory;
  HRESULT hr = CoGetClassObject(clsid, clsctx, nullptr, IID_IClassFactory, factory.PutVoid());
  if (FAILED(hr)) return hr;
  // The factory is released when the ComPtr goes out of scope, after CreateInstance returns.
  return factory->CreateInstance(outer, iid, ppv);
}

// Entries are erased while iterating, so the iterator comes from erase on removal and is advanced
// only otherwise.
void CoFreeUnusedLibraries() {
  std::lock_guard<std::recursive_mutex> lock(g_serversLock);
  for (auto it = g_servers.begin(); it != g_servers.end();) {
    // A module without DllCanUnloadNow never says it is unused.
    if (it->canUnloadNow != nullptr && it->canUnloadNow() == S_OK) {
      FreeLibrary(it->module);
      it = g_servers.erase(it);
    } else {
      ++it;
    }
  }
}

// Zero-size requests get one byte, so a null result always means the allocation failed.
LPVOID CoTaskMemAlloc(SIZE_T size) { return std::malloc(size == 0 ? 1 : size); }
void CoTaskMemFree(LPVOID p) { std::free(p); }

namespace {
LPOLESTR TaskString(const std::string& text) {
  std::u16string w = rv::com::Widen(text);
  // Room for the UTF-16 text plus its terminating zero, in OLECHAR units.
  auto* out = static_cast<LPOLESTR>(CoTaskMemAlloc((w.size() + 1) * sizeof(OLECHAR)));
  if (out == nullptr) return nullptr;
  std::memcpy(out, w.c_str(), (w.size() + 1) * sizeof(OLECHAR));
  return out;
}
}  // namespace

namespace rv::com {

HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid) {
  if (clsid == nullptr) return E_INVALIDARG;
  // An empty ProgID, or one longer than 255 characters, is rejected before the registry is read.
  if (progId.empty() || progId.size() > 255) return CO_E_CLASSSTRING;
  std::optional<std::string> text = reg::GetString(HKEY_CLASSES_ROOT, std::string(progId) + "\\CLSID");
  if (!text) return CO_E_CLASSSTRING;
  std::optional<GUID> g = ParseGuid(*text);
  if (!g) return CO_E_CLASSSTRING;
  *clsid = *g;
  return S_OK;
}

HRESULT CreateObject(std::string_view progId, ComPtr<IDispatch>* object) {
  if (object == nullptr) return E_POINTER;
  // Cleared first, so any failure leaves the caller with no object.
  object->Reset();
  CLSID clsid;
  HRESULT hr = CLSIDFromProgID(progId, &clsid);
  if (FAILED(hr)) return hr;
  return CoCreateInstance(clsid, nullptr, CLSCTX_SERVER, IID_IDispatch, object->PutVoid());
}

std::size_t LoadedServerCount() {
  std::lock_guard<std::recursive_mutex> lock(g_serversLock);
  return g_servers.size();
}

}  // namespace rv::com

HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid) {
  if (progId == nullptr) return E_INVALIDARG;
  return rv::com::CLSIDFromProgID(rv::com::Narrow(std::u16string_view(progId)), clsid);
}

HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId) {
  if (progId == nullptr) return E_INVALIDARG;
  *progId = nullptr;
  std::optional<std::string> text = rv::com::reg::GetString(
      HKEY_CLASSES_ROOT, "CLSID\\" + rv::com::GuidToString(clsid) + "\\ProgID");
  if (!text || text->empty()) return REGDB_E_CLASSNOTREG;
  *progId = TaskString(*text);
  return *progId != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid) {
  if (text == nullptr || clsid == nullptr) return E_INVALIDARG;
  std::string narrow = rv::com::Narrow(std::u16string_view(text));
  // A leading '{' means GUID parsing only; a malformed braced string fails and is not tried as a
  // ProgID.
  if (!narrow.empty() && narrow[0] == '{') {
    std::optional<GUID> g = rv::com::ParseGuid(narrow);
    if (!g) return CO_E_CLASSSTRING;
    *clsid = *g;
    return S_OK;
  }
  return rv::com::CLSIDFromProgID(narrow, clsid);
}

HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text) {
  if (text == nullptr) return E_INVALIDARG;
  *text = TaskString(rv::com::GuidToString(clsid));
  return *text != nullptr ? S_OK : E_OUTOFMEMORY;
}
