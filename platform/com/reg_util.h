// Small registry helpers shared by the registration code (internal to the COM runtime).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/registry/registry.h"

namespace rv::com::reg {

// Creates `path` under `root` and sets its default value to `value` (when given) and the named
// value `name` = `named` (when given). Returns a registry error code.
LONG SetKey(HKEY root, const std::string& path, const std::optional<std::string>& value,
            const char* name = nullptr, const std::optional<std::string>& named = std::nullopt);
// The REG_SZ value `name` (null: default) of `path`, without its terminating zero.
std::optional<std::string> GetString(HKEY root, const std::string& path, const char* name = nullptr);
bool KeyExists(HKEY root, const std::string& path);
// Deletes `path` with everything below it. A missing key counts as success.
LONG DeleteTree(HKEY root, const std::string& path);
// Deletes `path` when it has neither subkeys nor values.
void DeleteIfEmpty(HKEY root, const std::string& path);
// The names of the direct subkeys of `path`.
std::optional<std::vector<std::string>> SubKeys(HKEY root, const std::string& path);

}  // namespace rv::com::reg
