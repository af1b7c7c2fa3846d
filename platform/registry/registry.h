// The registry subset the programs use, with Windows return codes and buffer rules.
//
// Storage: one SQLite hive file in the prefix (prefix/registry.db), shared safely by every
// process of the installation; or an in-memory hive for unit tests. HKEY_CLASSES_ROOT is a view
// of HKEY_LOCAL_MACHINE\Software\Classes.
//
// Rules beyond the obvious ones:
// - Every function returns its error code (never through GetLastError).
// - Handles: HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER and HKEY_CLASSES_ROOT are always open and
//   closing them is a successful no-op; other predefined keys (HKEY_USERS ...) are not kept and
//   give ERROR_INVALID_HANDLE. A closed or unknown handle gives ERROR_INVALID_HANDLE; a handle
//   whose key was deleted (here or by another process) gives ERROR_KEY_DELETED.
// - Access: each handle keeps the rights it was opened with; a call without the right it needs
//   gives ERROR_ACCESS_DENIED. Nothing new may be created directly below HKEY_LOCAL_MACHINE.
// - Names: compared without case, stored with the case they were created with; at most 255
//   characters per key name (ERROR_INVALID_PARAMETER), no leading backslash or empty name inside
//   a path (ERROR_BAD_PATHNAME). The default value is named NULL or "".
// - Data is kept byte for byte: a REG_SZ written without its terminating zero reads back without.
// - Enumeration follows creation order. When a name does not fit the caller's buffer the count is
//   left unchanged and the result is ERROR_MORE_DATA.
// - RegDeleteKey refuses a key with subkeys (ERROR_ACCESS_DENIED), as on Windows NT.
// - Hive failures come back as codes: ERROR_BADDB for a file that is not a hive or is damaged
//   (the file is never rewritten), ERROR_CANTWRITE / ERROR_CANTREAD when another process holds
//   the hive locked longer than the lock timeout or the disk refuses.
#pragma once

#include <string>

#include "platform/core/win_types.h"

using REGSAM = DWORD;

inline HKEY const HKEY_CLASSES_ROOT = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000));
inline HKEY const HKEY_CURRENT_USER = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001));
inline HKEY const HKEY_LOCAL_MACHINE = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002));
inline HKEY const HKEY_USERS = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003));

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;  // accepted and ignored: there is one view
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_EXECUTE = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_DWORD_BIG_ENDIAN = 5;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result);
LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    REGSAM sam, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition);
LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD cbData);
LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData);
LONG RegCloseKey(HKEY key);
LONG RegDeleteKey(HKEY key, LPCSTR subKey);
LONG RegDeleteValue(HKEY key, LPCSTR valueName);
LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved,
                  LPSTR keyClass, LPDWORD cchClass, PFILETIME lastWriteTime);
LONG RegEnumValue(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName,
                  LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData);

inline LONG RegOpenKeyExA(HKEY k, LPCSTR s, DWORD o, REGSAM m, PHKEY r) { return RegOpenKeyEx(k, s, o, m, r); }
inline LONG RegQueryValueExA(HKEY k, LPCSTR n, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD c) { return RegQueryValueEx(k, n, r, t, d, c); }
inline LONG RegSetValueExA(HKEY k, LPCSTR n, DWORD r, DWORD t, const BYTE* d, DWORD c) { return RegSetValueEx(k, n, r, t, d, c); }
inline LONG RegCreateKeyExA(HKEY k, LPCSTR s, DWORD r, LPSTR c, DWORD o, REGSAM m, LPSECURITY_ATTRIBUTES a, PHKEY h, LPDWORD d) { return RegCreateKeyEx(k, s, r, c, o, m, a, h, d); }
inline LONG RegDeleteKeyA(HKEY k, LPCSTR s) { return RegDeleteKey(k, s); }
inline LONG RegDeleteValueA(HKEY k, LPCSTR n) { return RegDeleteValue(k, n); }
inline LONG RegEnumKeyExA(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD r, LPSTR c, LPDWORD cc, PFILETIME t) { return RegEnumKeyEx(k, i, n, cn, r, c, cc, t); }
inline LONG RegEnumValueA(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD r, LPDWORD t, LPBYTE d, LPDWORD cd) { return RegEnumValue(k, i, n, cn, r, t, d, cd); }

namespace rv::registry {
// Unit tests: a fresh, empty hive in memory for this process (drops any open hive).
void UseMemoryHive();
// A hive file at `path` (created when missing). By default the hive is PrefixDir()/registry.db,
// opened on first use.
void UseHiveFile(const std::string& path);
// Makes HKEY_LOCAL_MACHINE (and so HKEY_CLASSES_ROOT) read-only for this process, as for an
// ordinary user on a locked-down machine: opening for write or creating gives
// ERROR_ACCESS_DENIED. The environment variable RINGVALE_HKLM_READONLY=1 sets it at start.
void SetMachineReadOnly(bool readOnly);
// How long a call waits for another process that holds the hive's write lock before it gives
// up with ERROR_CANTWRITE (or ERROR_CANTREAD). Default 5000 ms.
void SetLockTimeout(DWORD ms);
}  // namespace rv::registry
