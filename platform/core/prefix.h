// Where this installation lives on disk.
//
// The prefix folder plays the role of a Windows installation: it holds the registry hive and
// the installed programs. RINGVALE_PREFIX names it; without it the prefix is
// $XDG_DATA_HOME/ringvale (or ~/.local/share/ringvale). Nothing of the runtime writes outside
// the prefix except the session folder.
#pragma once

#include <string>

namespace rv {
// The prefix folder, created (with its parents) on first use. No trailing slash.
std::string PrefixDir();
}  // namespace rv
