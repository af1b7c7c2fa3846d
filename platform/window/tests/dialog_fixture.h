// Names shared by the dialog tests' resources and the tests that use them.
#pragma once

#include "platform/window/resource_builder.h"

namespace rv::res::dialog_fixture {

constexpr DWORD kPopup = 0x80000000;
constexpr DWORD kCaption = 0x00C00000;
constexpr DWORD kSysMenu = 0x00080000;
constexpr DWORD kChild = 0x40000000;
constexpr DWORD kVisible = 0x10000000;
constexpr DWORD kTabStop = 0x00010000;

constexpr WORD kTunerDialog = 143;
constexpr int kClose = 1;
constexpr int kGroup = 1038;
constexpr int kLow = 1040;
constexpr int kBar = 1035;
constexpr int kValue = 1037;
constexpr int kClear = 1034;
constexpr int kPicture = 1060;

constexpr WORD kFormDialog = 200;
constexpr int kNumber = 1101;
constexpr int kName = 1102;
constexpr int kLock = 1103;
constexpr int kHosted = 1014;

}  // namespace rv::res::dialog_fixture
