// Modules: the main program and the shared libraries loaded into this process.
//
// An HMODULE (= HINSTANCE) is the module's load base address, the address dladdr() reports as
// dli_fbase for any address inside it, as Windows also uses the base address. So:
// - GetModuleHandle(NULL) is the main program's base; a library finds its own handle with
//   GetModuleHandleEx(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, address of something of its own).
// - The same library loaded twice has one HMODULE; LoadLibrary counts, FreeLibrary uncounts.
//
// File names: the main program is "Z:\...\Name.exe" (paths.h); a library is its real file in
// Windows form ("Z:\opt\x\libWidget.so"), which LoadLibrary accepts back unchanged.
// LoadLibrary and GetModuleHandle also accept Windows names of libraries: for "Name.dll" or
// "Name.ocx" (or "Name" without extension) the files tried are, in this order, the name as
// given, "Name.so" and "libName.so". A name without a folder is looked for in the main
// program's folder, then the current folder, then where the system's loader looks
// (LD_LIBRARY_PATH and its defaults).
//
// The Windows system libraries (kernel32, user32, gdi32, advapi32, shell32, comctl32, ole32,
// oleaut32, winmm, version, named with or without ".dll", any case) are this runtime, linked
// into the main program: GetModuleHandle and LoadLibrary give the main program's handle for
// them, and GetProcAddress on it finds the functions the runtime areas register with
// rv::module::RegisterSystemFunction, for programs that look a function up by name at run time.
#pragma once

#include "platform/core/core.h"

using FARPROC = INT_PTR (*)();

constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_PIN = 0x00000001;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT = 0x00000002;
constexpr DWORD GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS = 0x00000004;

// NULL: the main program. Otherwise a module already loaded, by file name or path (case does not
// matter); NULL and ERROR_MOD_NOT_FOUND (126) when there is none. Does not count a reference.
HMODULE GetModuleHandle(LPCSTR moduleName);
inline HMODULE GetModuleHandleA(LPCSTR n) { return GetModuleHandle(n); }
// With GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, `moduleName` is an address inside the module.
// Without GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module gets a reference, to be
// released with FreeLibrary, as from LoadLibrary.
BOOL GetModuleHandleEx(DWORD flags, LPCSTR moduleName, HMODULE* module);
inline BOOL GetModuleHandleExA(DWORD f, LPCSTR n, HMODULE* m) { return GetModuleHandleEx(f, n, m); }

// Loads a library (Windows or Linux path, name rules above) with all its symbols bound now.
// NULL on failure: ERROR_MOD_NOT_FOUND (126) when no file is found or a library it needs is
// missing, ERROR_BAD_EXE_FORMAT (193) when the file is not a loadable library.
HMODULE LoadLibrary(LPCSTR fileName);
inline HMODULE LoadLibraryA(LPCSTR f) { return LoadLibrary(f); }
// Releases one reference taken by LoadLibrary. The main program and modules this runtime did
// not load: TRUE, nothing happens. Not a module: FALSE, ERROR_INVALID_HANDLE.
BOOL FreeLibrary(HMODULE module);
// An exported function (or variable) of this module itself, never one of the libraries it
// uses. NULL and ERROR_PROC_NOT_FOUND (127) when it has none by that name (ordinals are not
// supported), ERROR_MOD_NOT_FOUND (126) when `module` is not a module. NULL is the main program.
FARPROC GetProcAddress(HMODULE module, LPCSTR procName);

// The module's file in Windows form. Buffer rule of Windows XP: the length copied without the
// NUL on success; when the path does not fit, nSize characters are copied with no NUL, the
// result is nSize and the last error ERROR_SUCCESS. nSize 0: 0 and ERROR_INSUFFICIENT_BUFFER.
// Not a module: 0 and ERROR_MOD_NOT_FOUND.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD nSize);
inline DWORD GetModuleFileNameA(HMODULE m, LPSTR f, DWORD n) { return GetModuleFileName(m, f, n); }

namespace rv::module {
// The module that holds `address` (code or data), or NULL.
HMODULE ModuleFromAddress(const void* address);
// Makes `function` findable by GetProcAddress(GetModuleHandle("user32.dll"), name) and the
// like; a second registration of a name replaces the first, and a null `function` removes it.
void RegisterSystemFunction(const char* name, FARPROC function);
}  // namespace rv::module
