// Resources of the messenger stand-in's module: its type library.
#include "companions/messenger-sim/messenger_ids.h"
#include "platform/window/resource_builder.h"

RV_RESOURCES(set) {
  set.Custom("TYPELIB", messengersim::IDR_TYPELIB, rv::com::SerializeTypeLib(messengersim::TypeLibrary()));
}
