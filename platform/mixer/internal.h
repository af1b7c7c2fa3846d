// Pieces shared by the files of this folder; not for callers outside it.
#pragma once

#include "platform/core/win_types.h"

namespace rv::mixer {
// Posts a notification through the installed poster (see SetPoster).
void Post(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
}  // namespace rv::mixer
