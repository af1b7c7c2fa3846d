// Windows names outside, Linux names inside.
//
// Programs see Windows paths: the drive Z: is the Linux root, so the Linux file
// /opt/x/MainApp is Z:\opt\x\MainApp.exe to them. A program's name always ends
// in ".exe" even when the Linux binary has no extension; going back, "X.exe" names the file
// X.exe when it exists and the file X otherwise. Other drive letters and network shares do
// not exist here.
//
// Every call that takes a path from a program accepts both forms: Windows paths (with Z:,
// rooted "\dir", or relative, with '\' or '/') and plain Linux paths.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/core/win_types.h"

namespace rv::paths {

// Windows (or Linux) path -> Linux path. Relative paths stay relative; "Z:" alone is "/".
// Nothing for another drive letter or a network share ("\\server\share").
std::optional<std::string> ToLinux(std::string_view path);

// Linux path -> Windows path: "/opt/x" -> "Z:\opt\x". Relative paths keep their form with '\'.
std::string ToWindows(std::string_view linuxPath);

// The name a program file has for Windows programs: ToWindows plus ".exe" unless the name
// already ends in ".exe" (any case).
std::string ProgramToWindows(std::string_view linuxPath);

// The program file a Linux path names, by the ".exe" rule above: the path itself when it is
// a regular file, else for a name ending in ".exe" that name without the extension when that
// is a regular file. Empty when there is none.
std::string FindProgramFile(std::string_view linuxPath);

// Linux path of the running program's file.
std::string ExecutablePath();

// True when the last component of the path ends in ".ext" (case does not matter).
bool HasExtension(std::string_view path, std::string_view ext);

}  // namespace rv::paths

// The current folder in Windows form ("Z:\home\me"). Returns the length without the NUL; when
// the buffer is too small, nothing is copied and the result is the size needed including the NUL.
DWORD GetCurrentDirectory(DWORD bufferLength, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR path);
inline DWORD GetCurrentDirectoryA(DWORD n, LPSTR b) { return GetCurrentDirectory(n, b); }
inline BOOL SetCurrentDirectoryA(LPCSTR p) { return SetCurrentDirectory(p); }
