// mdWindowsVersion: which Windows this is. The tuning sequence runs on Windows 2000 and XP only.
#pragma once

#include <string>

#include "platform/process/process.h"

namespace calibra {

// Platform id, major and minor version in decimal, dotted: "2.5.1" on Windows XP.
std::string VersionKey(const OSVERSIONINFOA& info);
// The name of the key ("Windows XP"), or the key itself for a system not known by name, then
// "." and the service-pack text: "Windows XP.Service Pack 2", "Windows 98.".
std::string VersionText(const OSVERSIONINFOA& info);

// Each reads the version afresh. When it cannot be read, a box titled with the function's
// name says "Error GetVersionEx" and the answer is false (empty text).
bool IsWindowsXP();
bool IsWindows2K();
std::string WhatIsWindowsVersion();

// Where the version comes from (GetVersionExA unless replaced); returns the previous reader.
using VersionReader = BOOL (*)(LPOSVERSIONINFOA);
VersionReader SetVersionReader(VersionReader reader);

}  // namespace calibra
