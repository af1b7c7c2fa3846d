// A text dump of a registry subtree, for comparing the hive before and after.
#pragma once

#include <string>

#include "platform/registry/registry.h"

namespace rv::comtest {
// Every key below root\path (names, values with type and bytes), one line each, in
// enumeration order. Empty when the key does not exist.
std::string DumpTree(HKEY root, const std::string& path);
}  // namespace rv::comtest
