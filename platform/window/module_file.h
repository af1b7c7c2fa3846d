// Reading the resources of a module file from disk, without loading it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::res {

// The Linux path for a path a program may hand us (Windows or Linux form, the process
// layer's rules): "Z:\dir\X.exe" -> "/dir/X.exe", or "/dir/X" when only the binary without
// ".exe" exists. Nothing for a drive other than Z: or a network share.
std::optional<std::string> HostPathOf(const std::string& path);

// Reads the resource blob (the ".rvres" section) of the ELF module at `hostPath` into `blob`.
// Returns ERROR_SUCCESS; ERROR_FILE_NOT_FOUND / ERROR_PATH_NOT_FOUND / ERROR_ACCESS_DENIED
// when the file cannot be opened; ERROR_RESOURCE_DATA_NOT_FOUND when it is not a module with
// such a section, or when its headers point outside the file.
LONG ReadResourceSection(const std::string& hostPath, std::vector<BYTE>& blob);

}  // namespace rv::res
