// Resources of the Gainlock module: its type library.
#include "mic_lock/gainlock/GainlockIds.h"
#include "platform/window/resource_builder.h"

RV_RESOURCES(set) { set.Custom("TYPELIB", gainlock::IDR_TYPELIB, rv::com::SerializeTypeLib(gainlock::TypeLibrary())); }
