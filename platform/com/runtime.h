// The COM library of a process: initialisation, creating objects of registered classes, and
// the class look-up through HKEY_CLASSES_ROOT.
//
// CoCreateInstance(clsid, ...) reads CLSID\{clsid}\InprocServer32 (the module's Windows or
// Linux path), loads the module once, asks its DllGetClassObject for the class factory and
// creates the object. Modules stay loaded until CoFreeUnusedLibraries (also run when the last
// CoUninitialize of the process returns) finds that their DllCanUnloadNow allows it.
//
// Errors, as Windows reports them:
//   the calling thread has not called CoInitialize            CO_E_NOTINITIALIZED
//   no CLSID\{clsid} key, or no InprocServer32 with a path,
//     or a context without CLSCTX_INPROC_SERVER                REGDB_E_CLASSNOTREG
//   the module file is missing                                HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND)
//   the file is not a loadable module                         HRESULT_FROM_WIN32(ERROR_BAD_EXE_FORMAT)
//   the module needs a function the runtime lacks             HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND)
//   the module has no DllGetClassObject                       CO_E_ERRORINDLL
//   the module's DllGetClassObject or CreateInstance fails    that failure
//
// Apartments are not modelled beyond their bookkeeping: CoInitializeEx remembers the thread's
// model (a different one later gives RPC_E_CHANGED_MODE) and objects are called directly on
// whatever thread calls them.
#pragma once

#include <string>
#include <string_view>

#include "platform/com/interfaces.h"
#include "platform/com/object.h"

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_SERVER = 0x15;
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;
constexpr DWORD COINIT_DISABLE_OLE1DDE = 0x4;
constexpr DWORD COINIT_SPEED_OVER_MEMORY = 0x8;

// S_OK the first time on a thread, S_FALSE when already initialised (each call still needs its
// CoUninitialize).
HRESULT CoInitialize(LPVOID reserved);
HRESULT CoInitializeEx(LPVOID reserved, DWORD coinit);
void CoUninitialize();
HRESULT OleInitialize(LPVOID reserved);
void OleUninitialize();

HRESULT CoCreateInstance(REFCLSID clsid, LPUNKNOWN outer, DWORD clsctx, REFIID iid, LPVOID* ppv);
HRESULT CoGetClassObject(REFCLSID clsid, DWORD clsctx, LPVOID serverInfo, REFIID iid, LPVOID* ppv);
void CoFreeUnusedLibraries();

LPVOID CoTaskMemAlloc(SIZE_T size);
void CoTaskMemFree(LPVOID p);

// HKCR\<progid>\CLSID; CO_E_CLASSSTRING when the ProgID is not registered or its CLSID value
// is not a GUID.
HRESULT CLSIDFromProgID(LPCOLESTR progId, LPCLSID clsid);
// CLSID\{clsid}\ProgID into a CoTaskMemAlloc'd string; REGDB_E_CLASSNOTREG when missing.
HRESULT ProgIDFromCLSID(REFCLSID clsid, LPOLESTR* progId);
// The braced form, or else a ProgID; CO_E_CLASSSTRING when neither.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID clsid);
HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);  // CoTaskMemAlloc'd
inline HRESULT StringFromIID(REFIID iid, LPOLESTR* text) { return StringFromCLSID(iid, text); }

namespace rv::com {
HRESULT CLSIDFromProgID(std::string_view progId, CLSID* clsid);
// Late-bound creation by ProgID, as a script's CreateObject does: CLSIDFromProgID, then
// CoCreateInstance(CLSCTX_SERVER) for IDispatch.
HRESULT CreateObject(std::string_view progId, ComPtr<IDispatch>* object);
// The server modules loaded now (for tests and diagnostics).
std::size_t LoadedServerCount();
}  // namespace rv::com
