// Resources of the test server: its type library.
#include "platform/com/tests/accumulator.h"
#include "platform/window/resource_builder.h"

RV_RESOURCES(set) {
  set.Custom("TYPELIB", 1, rv::com::SerializeTypeLib(rv::comtest::AccumulatorLibrary()));
  set.String(1, "Accumulator Control");
}
