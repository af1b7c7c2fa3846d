// mdRegistry: the few registry operations the lock control needs. Each returns a flag; none
// shows anything except EnsureAppKey when it cannot create the key.
#pragma once

#include <optional>
#include <string>

#include "platform/registry/registry.h"

namespace mic_lock {

inline constexpr const char* kAppKey = "Software\\Corvane\\Microphone";

bool RegKeyExists(HKEY root, const std::string& key);
// Creates the key and, for REG_SZ (1) or REG_DWORD (4), writes the value; no type (nullopt)
// or another type only creates the key.
bool RegCreateKeyValue(HKEY root, const std::string& key, std::optional<DWORD> type,
                       const std::string& valueName, const std::string& text, DWORD number);
// A value that is missing, not a REG_DWORD or not 4 bytes long reads as the default (when one
// is given) and the result is false.
bool RegGetDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD& value,
                 std::optional<DWORD> def = std::nullopt);
bool RegSetDWORD(HKEY root, const std::string& key, const std::string& valueName, DWORD value);
// Creates `key` under HKEY_LOCAL_MACHINE when it is missing; says "Error Create App Key" when
// that fails.
bool EnsureAppKey(const std::string& key);

}  // namespace mic_lock
