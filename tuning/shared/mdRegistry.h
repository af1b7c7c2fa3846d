// mdRegistry: the text values the tuning programs keep below a registry root. Failures are
// quiet: every function answers with a flag and never shows anything.
#pragma once

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace tuning {

// Creates `key` (full access) and, for REG_SZ (1) or REG_DWORD (4), writes the value; without
// a type, or with another type, it only creates the key.
bool RegCreateKeyValue(HKEY root, const std::string& key, std::optional<DWORD> type,
                       const std::string& valueName, const std::string& text, DWORD number = 0);

// Reads a REG_SZ value of at most 255 characters. The text ends at the bytes stored or at the
// first zero, whichever comes first. A missing key or value, another type or a longer text
// gives false, and then `text` becomes `def` when one is given (otherwise it is left alone).
bool RegGetString(HKEY root, const std::string& key, const std::string& valueName, std::string& text,
                  std::optional<std::string> def = std::nullopt);

// Writes `text` as REG_SZ, without a terminating zero, creating the key when it is missing.
bool RegSetString(HKEY root, const std::string& key, const std::string& valueName, const std::string& text);

}  // namespace tuning
