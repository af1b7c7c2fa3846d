// The test library: a module with resources of its own and its own copy of the runtime.
#include "platform/window/resources.h"

extern "C" HMODULE RestestModuleHandle() {
  return rv::res::ModuleOfAddress(reinterpret_cast<const void*>(&RestestModuleHandle));
}

// Reads a string of the library's table from inside the library, through the registration
// its static constructor made.
extern "C" int RestestLoadString(UINT id, char* buffer, int max) {
  return LoadString(RestestModuleHandle(), id, buffer, max);
}
