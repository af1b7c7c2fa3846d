// Resources of the running modules: FindResource, LoadResource, LockResource, SizeofResource,
// LoadString, and typed loaders for the window layer.
//
// Every program and shared library of the product declares its resources in C++ (see
// resource_builder.h and rv_add_resources in cmake/Resources.cmake). At build time they are
// serialised into one blob that is placed in the module's ELF section ".rvres"; a static
// constructor of the module registers the blob under the module's HMODULE, which is the
// module's load base, as on Windows. A module that this copy of the runtime has not seen
// register (a shared library that carries its own copy of the runtime) is read from its file
// on first use, so any module's resources can be reached by its HMODULE.
//
// Resource data stays valid while its module is loaded; LockResource returns read-only bytes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/win_types.h"
#include "platform/window/resource_format.h"

// The predefined types, as MAKEINTRESOURCE values.
#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONTDIR MAKEINTRESOURCE(7)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_ACCELERATOR MAKEINTRESOURCE(9)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)
#define RT_HTML MAKEINTRESOURCE(23)
#define RT_MANIFEST MAKEINTRESOURCE(24)

// Names are MAKEINTRESOURCE(n), "#n" or strings (compared without case); a null module means
// the program's executable. Fails with NULL and ERROR_RESOURCE_DATA_NOT_FOUND (not a module, or
// a module without resources), ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND.
HRSRC FindResource(HMODULE module, LPCSTR name, LPCSTR type);
HRSRC FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
// The resource's data handle; NULL with ERROR_INVALID_HANDLE for an unknown HRSRC.
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
// Resources live as long as their module: nothing to free.
BOOL FreeResource(HGLOBAL data);

// Copies string `id` of the module's string table into `buffer`, cut to `max` - 1 characters
// and zero-terminated; returns the number of characters copied, or 0 when there is no such
// string (buffer[0] is then 0) or no buffer.
int LoadString(HINSTANCE instance, UINT id, LPSTR buffer, int max);
int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int max);

namespace rv::res {

// The load base of the module that contains `address` (NULL when no module does).
HMODULE ModuleOfAddress(const void* address);
// The running program's executable module (what GetModuleHandle(NULL) gives).
HMODULE ExecutableModule();

// Called by the static constructor rv_add_resources puts into each module: `blob` of `size`
// bytes is the module's resource blob and `anchor` any address inside the module. A blob
// that does not decode is reported on stderr and the module has no resources.
void RegisterModule(const void* anchor, const void* blob, std::size_t size);
// Called when the module is unloaded.
void UnregisterModule(const void* anchor);

// Typed loaders for the window layer; nullopt (last error set) when the resource is missing or
// its data does not decode (ERROR_INVALID_DATA).
std::optional<std::string> LoadStringText(HMODULE module, UINT id);
std::optional<DialogTemplate> LoadDialogTemplate(HMODULE module, LPCSTR name);
std::optional<MenuTemplate> LoadMenuTemplate(HMODULE module, LPCSTR name);
std::optional<std::vector<ACCEL>> LoadAcceleratorTable(HMODULE module, LPCSTR name);
// The image of icon group `name` whose width is nearest to `size` (the largest when size is 0).
std::optional<Image> LoadIconImage(HMODULE module, LPCSTR name, int size);
std::optional<Image> LoadBitmapImage(HMODULE module, LPCSTR name);

}  // namespace rv::res
