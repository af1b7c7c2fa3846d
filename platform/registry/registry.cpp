// Handles, roots, access rights and the Windows rules of the Reg* calls, on top of the hive.
//
// One mutex serialises every call of the process: the hive has one database connection, and
// the handle table and the hive switch must change together. Between processes the hive's own
// transactions do the work.
#include "platform/registry/registry.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "platform/core/prefix.h"
#include "platform/registry/hive.h"

using rv::registry::detail::Hive;
using rv::registry::detail::KeyId;
using rv::registry::detail::KeyInfo;
using rv::registry::detail::ValueRec;

namespace {

constexpr size_t kMaxKeyNameChars = 255;
constexpr size_t kMaxValueNameChars = 16383;

// Standard and generic rights as any Windows access mask carries them.
constexpr REGSAM kDelete = 0x00010000;
constexpr REGSAM kWriteDac = 0x00040000;
constexpr REGSAM kWriteOwner = 0x00080000;
constexpr REGSAM kMaximumAllowed = 0x02000000;
constexpr REGSAM kGenericAll = 0x10000000;
constexpr REGSAM kGenericExecute = 0x20000000;
constexpr REGSAM kGenericWrite = 0x40000000;
constexpr REGSAM kGenericRead = 0x80000000;

// Rights that change a key or its values; refused under a read-only machine root.
constexpr REGSAM kWriteRights =
    KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | kDelete | kWriteDac | kWriteOwner;

struct OpenKey {
  KeyId id = 0;
  REGSAM access = 0;
  bool machine = false;  // below HKEY_LOCAL_MACHINE (HKEY_CLASSES_ROOT included)
};

struct State {
  std::mutex mu;
  std::unique_ptr<Hive> hive;
  std::string path;  // empty: the prefix's hive, resolved at first use
  int lockTimeoutMs = 5000;
  int machineReadOnly = -1;  // -1: not decided yet, the environment decides at first use
  std::unordered_map<ULONG_PTR, OpenKey> handles;
  // Handle values are never reused, so a handle closed twice or kept after a hive switch is
  // reported invalid instead of reaching some other key. They stay well below the roots.
  ULONG_PTR nextHandle = 0x1000;
};

State& St() {
  static State s;
  return s;
}

bool MachineReadOnly(State& s) {
  if (s.machineReadOnly < 0) {
    const char* env = std::getenv("RINGVALE_HKLM_READONLY");
    s.machineReadOnly = (env && std::strcmp(env, "1") == 0) ? 1 : 0;
  }
  return s.machineReadOnly == 1;
}

LONG EnsureHive(State& s) {
  if (s.hive) return ERROR_SUCCESS;
  std::string path = s.path.empty() ? rv::PrefixDir() + "/registry.db" : s.path;
  return Hive::Open(path, s.lockTimeoutMs, &s.hive);
}

bool IsRoot(HKEY key) {
  auto v = reinterpret_cast<ULONG_PTR>(key);
  return v >= 0x80000000u && v <= 0x80000060u;
}

// Generic rights and MAXIMUM_ALLOWED become key rights; the view flags of 64-bit Windows mean
// nothing here.
REGSAM MapAccess(REGSAM sam, bool machineReadOnly) {
  REGSAM out = sam & ~(KEY_WOW64_64KEY | KEY_WOW64_32KEY | kGenericRead | kGenericWrite |
                       kGenericExecute | kGenericAll | kMaximumAllowed);
  if (sam & (kGenericRead | kGenericExecute)) out |= KEY_READ;
  if (sam & kGenericWrite) out |= KEY_WRITE;
  if (sam & kGenericAll) out |= KEY_ALL_ACCESS;
  if (sam & kMaximumAllowed) out |= machineReadOnly ? KEY_READ : KEY_ALL_ACCESS;
  return out;
}

// Resolves a handle or a root. Needs the hive for roots; checks that the key still exists.
LONG Resolve(State& s, HKEY key, OpenKey* out) {
  if (IsRoot(key)) {
    if (LONG e = EnsureHive(s); e != ERROR_SUCCESS) return e;
    if (key == HKEY_LOCAL_MACHINE) *out = {s.hive->MachineRoot(), KEY_ALL_ACCESS, true};
    else if (key == HKEY_CLASSES_ROOT) *out = {s.hive->ClassesKey(), KEY_ALL_ACCESS, true};
    else if (key == HKEY_CURRENT_USER) *out = {s.hive->UserRoot(), KEY_ALL_ACCESS, false};
    else return ERROR_INVALID_HANDLE;  // HKEY_USERS, performance data ...: not kept here
    if (out->machine && MachineReadOnly(s)) out->access &= ~kWriteRights;
    return ERROR_SUCCESS;
  }
  auto it = s.handles.find(reinterpret_cast<ULONG_PTR>(key));
  if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
  *out = it->second;
  return ERROR_SUCCESS;
}

// Checks inside a transaction that the handle's key was not deleted meanwhile (by this or
// another process).
LONG CheckAlive(Hive& hive, const OpenKey& k) {
  bool exists = false;
  if (LONG e = hive.Exists(k.id, &exists); e != ERROR_SUCCESS) return e;
  return exists ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Splits "a\b\c" into its names. Empty or NULL is the key itself. A leading backslash or an
// empty name inside the path is refused; one trailing backslash is tolerated.
LONG SplitPath(LPCSTR subKey, std::vector<std::string_view>* parts) {
  parts->clear();
  if (!subKey || !*subKey) return ERROR_SUCCESS;
  std::string_view path(subKey);
  if (path.front() == '\\') return ERROR_BAD_PATHNAME;
  if (path.back() == '\\') path.remove_suffix(1);
  size_t start = 0;
  while (true) {
    size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty()) return ERROR_BAD_PATHNAME;
    if (part.size() > kMaxKeyNameChars) return ERROR_INVALID_PARAMETER;
    parts->push_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return ERROR_SUCCESS;
}

HKEY NewHandle(State& s, const OpenKey& k) {
  ULONG_PTR v = s.nextHandle;
  s.nextHandle += 4;
  s.handles.emplace(v, k);
  return reinterpret_cast<HKEY>(v);
}

void ToFileTime(std::uint64_t t, PFILETIME ft) {
  ft->dwLowDateTime = static_cast<DWORD>(t & 0xFFFFFFFFu);
  ft->dwHighDateTime = static_cast<DWORD>(t >> 32);
}

// Copies a name into a caller's buffer counted in characters including the terminating zero.
// On success *cch is the length without the zero; when it does not fit, *cch is left as given.
LONG CopyName(const std::string& name, LPSTR buf, LPDWORD cch) {
  if (name.size() + 1 > *cch) return ERROR_MORE_DATA;
  std::memcpy(buf, name.c_str(), name.size() + 1);
  *cch = static_cast<DWORD>(name.size());
  return ERROR_SUCCESS;
}

// Copies value data following the buffer rules of RegQueryValueEx: no buffer reports the size;
// a buffer too small gives ERROR_MORE_DATA with the size needed.
LONG CopyData(const std::vector<BYTE>& data, LPBYTE buf, LPDWORD cb) {
  if (!cb) return ERROR_SUCCESS;
  DWORD need = static_cast<DWORD>(data.size());
  if (!buf) {
    *cb = need;
    return ERROR_SUCCESS;
  }
  if (need > *cb) {
    *cb = need;
    return ERROR_MORE_DATA;
  }
  if (need) std::memcpy(buf, data.data(), need);
  *cb = need;
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyEx(HKEY key, LPCSTR subKey, DWORD options, REGSAM sam, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey base;
  if (LONG e = Resolve(s, key, &base); e != ERROR_SUCCESS) return e;
  std::vector<std::string_view> parts;
  if (LONG e = SplitPath(subKey, &parts); e != ERROR_SUCCESS) return e;
  Hive::Txn txn(*s.hive, false);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, base); e != ERROR_SUCCESS) return e;
  KeyId found = 0;
  size_t matched = 0;
  if (LONG e = s.hive->Walk(base.id, parts, &found, &matched); e != ERROR_SUCCESS) return e;
  if (matched != parts.size()) return ERROR_FILE_NOT_FOUND;
  REGSAM access = MapAccess(sam, base.machine && MachineReadOnly(s));
  if (base.machine && MachineReadOnly(s) && (access & kWriteRights)) return ERROR_ACCESS_DENIED;
  *result = NewHandle(s, {found, access, base.machine});
  return ERROR_SUCCESS;
}

LONG RegCreateKeyEx(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR keyClass, DWORD options,
                    REGSAM sam, LPSECURITY_ATTRIBUTES sa, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  // Volatile keys are kept like the others: nothing here outlives a restart of the machine
  // differently from anything else. Links and backup semantics are not offered.
  if (options & ~REG_OPTION_VOLATILE) return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey base;
  if (LONG e = Resolve(s, key, &base); e != ERROR_SUCCESS) return e;
  std::vector<std::string_view> parts;
  if (LONG e = SplitPath(subKey, &parts); e != ERROR_SUCCESS) return e;
  bool readOnly = base.machine && MachineReadOnly(s);
  REGSAM access = MapAccess(sam, readOnly);

  // Most calls find the key already there: look first without taking the write lock.
  KeyId found = 0;
  size_t matched = 0;
  {
    Hive::Txn txn(*s.hive, false);
    if (txn.status() != ERROR_SUCCESS) return txn.status();
    if (LONG e = CheckAlive(*s.hive, base); e != ERROR_SUCCESS) return e;
    if (LONG e = s.hive->Walk(base.id, parts, &found, &matched); e != ERROR_SUCCESS) return e;
  }
  if (matched == parts.size()) {
    if (readOnly && (access & kWriteRights)) return ERROR_ACCESS_DENIED;
    *result = NewHandle(s, {found, access, base.machine});
    if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  }
  if (readOnly || !(base.access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
  // The machine root holds only the system's own top keys; nothing new goes directly there.
  if (found == s.hive->MachineRoot()) return ERROR_ACCESS_DENIED;

  Hive::Txn txn(*s.hive, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, base); e != ERROR_SUCCESS) return e;
  // Walk again under the write lock: another process may have created part of the path.
  if (LONG e = s.hive->Walk(base.id, parts, &found, &matched); e != ERROR_SUCCESS) return e;
  bool created = matched < parts.size();
  if (created && found == s.hive->MachineRoot()) return ERROR_ACCESS_DENIED;
  std::string_view cls = keyClass ? std::string_view(keyClass) : std::string_view();
  for (size_t i = matched; i < parts.size(); ++i) {
    // The class string belongs to the key the caller named, not to the keys on the way.
    std::string_view thisClass = i + 1 == parts.size() ? cls : std::string_view();
    if (LONG e = s.hive->CreateChild(found, parts[i], thisClass, &found); e != ERROR_SUCCESS)
      return e;
  }
  if (LONG e = txn.Commit(); e != ERROR_SUCCESS) return e;
  *result = NewHandle(s, {found, access, base.machine});
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegQueryValueEx(HKEY key, LPCSTR valueName, LPDWORD reserved, LPDWORD type, LPBYTE data,
                     LPDWORD cbData) {
  if (reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey k;
  if (LONG e = Resolve(s, key, &k); e != ERROR_SUCCESS) return e;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Hive::Txn txn(*s.hive, false);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, k); e != ERROR_SUCCESS) return e;
  ValueRec rec;
  bool found = false;
  if (LONG e = s.hive->GetValue(k.id, valueName ? valueName : "", &rec, &found);
      e != ERROR_SUCCESS)
    return e;
  if (!found) return ERROR_FILE_NOT_FOUND;
  if (type) *type = rec.type;
  return CopyData(rec.data, data, cbData);
}

LONG RegSetValueEx(HKEY key, LPCSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                   DWORD cbData) {
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  std::string_view name = valueName ? valueName : "";
  if (name.size() > kMaxValueNameChars) return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey k;
  if (LONG e = Resolve(s, key, &k); e != ERROR_SUCCESS) return e;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (k.machine && MachineReadOnly(s)) return ERROR_ACCESS_DENIED;
  Hive::Txn txn(*s.hive, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, k); e != ERROR_SUCCESS) return e;
  if (LONG e = s.hive->SetValue(k.id, name, type, data, cbData); e != ERROR_SUCCESS) return e;
  return txn.Commit();
}

LONG RegCloseKey(HKEY key) {
  if (IsRoot(key)) return ERROR_SUCCESS;
  State& s = St();
  std::lock_guard lock(s.mu);
  return s.handles.erase(reinterpret_cast<ULONG_PTR>(key)) ? ERROR_SUCCESS
                                                           : ERROR_INVALID_HANDLE;
}

LONG RegDeleteKey(HKEY key, LPCSTR subKey) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey base;
  if (LONG e = Resolve(s, key, &base); e != ERROR_SUCCESS) return e;
  std::vector<std::string_view> parts;
  if (LONG e = SplitPath(subKey, &parts); e != ERROR_SUCCESS) return e;
  // Deleting the handle's own key needs the right to delete through that handle.
  if (parts.empty() && !(base.access & kDelete)) return ERROR_ACCESS_DENIED;
  if (base.machine && MachineReadOnly(s)) return ERROR_ACCESS_DENIED;
  Hive::Txn txn(*s.hive, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, base); e != ERROR_SUCCESS) return e;
  KeyId target = 0;
  size_t matched = 0;
  if (LONG e = s.hive->Walk(base.id, parts, &target, &matched); e != ERROR_SUCCESS) return e;
  if (matched != parts.size()) return ERROR_FILE_NOT_FOUND;
  // The roots, the system's top keys below the machine root and the class registrations that
  // HKEY_CLASSES_ROOT shows stay.
  KeyId parent = 0;
  if (LONG e = s.hive->Parent(target, &parent); e != ERROR_SUCCESS) return e;
  if (parent == 0 || parent == s.hive->MachineRoot() || target == s.hive->ClassesKey())
    return ERROR_ACCESS_DENIED;
  bool hasChildren = false;
  if (LONG e = s.hive->HasChildren(target, &hasChildren); e != ERROR_SUCCESS) return e;
  if (hasChildren) return ERROR_ACCESS_DENIED;  // the NT rule: children first
  if (LONG e = s.hive->DeleteKey(target); e != ERROR_SUCCESS) return e;
  return txn.Commit();
}

LONG RegDeleteValue(HKEY key, LPCSTR valueName) {
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey k;
  if (LONG e = Resolve(s, key, &k); e != ERROR_SUCCESS) return e;
  if (!(k.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (k.machine && MachineReadOnly(s)) return ERROR_ACCESS_DENIED;
  Hive::Txn txn(*s.hive, true);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, k); e != ERROR_SUCCESS) return e;
  bool found = false;
  if (LONG e = s.hive->DeleteValue(k.id, valueName ? valueName : "", &found); e != ERROR_SUCCESS)
    return e;
  if (!found) return ERROR_FILE_NOT_FOUND;
  return txn.Commit();
}

LONG RegEnumKeyEx(HKEY key, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD reserved,
                  LPSTR keyClass, LPDWORD cchClass, PFILETIME lastWriteTime) {
  if (!name || !cchName || reserved || (keyClass && !cchClass)) return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey k;
  if (LONG e = Resolve(s, key, &k); e != ERROR_SUCCESS) return e;
  if (!(k.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  Hive::Txn txn(*s.hive, false);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, k); e != ERROR_SUCCESS) return e;
  KeyInfo info;
  bool found = false;
  if (LONG e = s.hive->ChildAt(k.id, index, &info, &found); e != ERROR_SUCCESS) return e;
  if (!found) return ERROR_NO_MORE_ITEMS;
  if (LONG e = CopyName(info.name, name, cchName); e != ERROR_SUCCESS) return e;
  if (keyClass) {
    if (LONG e = CopyName(info.keyClass, keyClass, cchClass); e != ERROR_SUCCESS) return e;
  } else if (cchClass) {
    *cchClass = static_cast<DWORD>(info.keyClass.size());
  }
  if (lastWriteTime) ToFileTime(info.written, lastWriteTime);
  return ERROR_SUCCESS;
}

LONG RegEnumValue(HKEY key, DWORD index, LPSTR valueName, LPDWORD cchValueName,
                  LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  if (!valueName || !cchValueName || reserved || (data && !cbData))
    return ERROR_INVALID_PARAMETER;
  State& s = St();
  std::lock_guard lock(s.mu);
  OpenKey k;
  if (LONG e = Resolve(s, key, &k); e != ERROR_SUCCESS) return e;
  if (!(k.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  Hive::Txn txn(*s.hive, false);
  if (txn.status() != ERROR_SUCCESS) return txn.status();
  if (LONG e = CheckAlive(*s.hive, k); e != ERROR_SUCCESS) return e;
  ValueRec rec;
  bool found = false;
  if (LONG e = s.hive->ValueAt(k.id, index, &rec, &found); e != ERROR_SUCCESS) return e;
  if (!found) return ERROR_NO_MORE_ITEMS;
  if (type) *type = rec.type;
  LONG nameResult = CopyName(rec.name, valueName, cchValueName);
  LONG dataResult = CopyData(rec.data, data, cbData);
  return nameResult != ERROR_SUCCESS ? nameResult : dataResult;
}

namespace rv::registry {

void UseMemoryHive() {
  State& s = St();
  std::lock_guard lock(s.mu);
  s.handles.clear();
  s.hive.reset();
  s.path = ":memory:";
  // An in-memory hive always opens; should it ever fail, the next call retries and reports.
  (void)EnsureHive(s);
}

void UseHiveFile(const std::string& path) {
  State& s = St();
  std::lock_guard lock(s.mu);
  s.handles.clear();
  s.hive.reset();
  s.path = path;  // opened on first use, so that a damaged file is reported by that call
}

void SetMachineReadOnly(bool readOnly) {
  State& s = St();
  std::lock_guard lock(s.mu);
  s.machineReadOnly = readOnly ? 1 : 0;
}

void SetLockTimeout(DWORD ms) {
  State& s = St();
  std::lock_guard lock(s.mu);
  s.lockTimeoutMs = static_cast<int>(ms > 0x7FFFFFFF ? 0x7FFFFFFF : ms);
  if (s.hive) s.hive->SetLockTimeout(s.lockTimeoutMs);
}

}  // namespace rv::registry
