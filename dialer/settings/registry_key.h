// Single values of the dialer's settings, read and written one at a time in the registry.
//
// Every key lives below HKEY_LOCAL_MACHINE and is opened with full access. Nothing stays open
// between calls: each operation opens (creating the key first when it is missing), works and
// closes. Failures never reach the caller as codes: reads fall back to the caller's default,
// writes return false, and the two failures a user should hear of get a message box
// ("Error Create App Key", "Error Close Key").
#pragma once

#include <string>

#include "platform/core/win_types.h"
#include "platform/registry/registry.h"

class CRegistryKey {
 public:
  explicit CRegistryKey(std::string keyPath);
  CRegistryKey(const CRegistryKey&) = default;
  CRegistryKey& operator=(const CRegistryKey&) = default;

  // True when the key opens with full access.
  bool KeyExists() const;
  // True when the key exists or was created now; "Error Create App Key" when it cannot be.
  bool EnsureAppKey() const;

  // A missing value, or one larger than 4 bytes, gives `def`; the stored type is not checked.
  DWORD GetDWORD(LPCSTR name, DWORD def) const;
  bool SetDWORD(LPCSTR name, DWORD value) const;
  // A missing value, or one longer than 259 characters, gives `def`.
  std::string GetString(LPCSTR name, const std::string& def) const;
  // Stored as REG_SZ with its terminating zero.
  bool SetString(LPCSTR name, const std::string& value) const;

  HKEY GetRoot() const { return m_hRoot; }
  const std::string& GetKeyPath() const { return m_strKeyPath; }

  // How keys are closed. Closing a registry handle does not fail in practice; tests replace
  // this to reach the "Error Close Key" path.
  using CloseKeyFn = LONG (*)(HKEY);
  static CloseKeyFn s_pfnCloseKey;

 private:
  // Opens the key with full access; null when it cannot be opened.
  HKEY Open() const;

  HKEY m_hRoot = HKEY_LOCAL_MACHINE;
  std::string m_strKeyPath;
};

// One section of the dialer's own settings: "Software\Corvane\" + section.
class CAppSettings : public CRegistryKey {
 public:
  explicit CAppSettings(const std::string& section);
  virtual ~CAppSettings() = default;
  CAppSettings(const CAppSettings&) = default;
  CAppSettings& operator=(const CAppSettings&) = default;
};

// The VoIP client's own key, where its installer leaves the path of its program.
class CSkypeRegistry : public CRegistryKey {
 public:
  CSkypeRegistry();
  // "SkypePath", or an empty string. Like every read, creates the key when it is missing.
  std::string GetSkypePath() const;
};
