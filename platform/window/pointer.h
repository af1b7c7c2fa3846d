// The mouse pointer and the small user32 services that go with it: the pointer position, the
// pointer shape, the system colours and the message beep.
//
// Nothing is drawn on a screen yet, so the pointer is a process-wide position that a person's
// simulated actions (tests, automation) set with SetCursorPos; programs read it back as they
// would on Windows. MessageBeep plays nothing: it records the beep, so tests can see that a
// program complained.
#pragma once

#include <vector>

#include "platform/core/win_types.h"

BOOL GetCursorPos(LPPOINT point);
BOOL SetCursorPos(int x, int y);
// Returns the previous shape.
HCURSOR SetCursor(HCURSOR cursor);
HCURSOR GetCursor();

constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_HOTLIGHT = 26;
// The classic scheme's colours; 0 for an index it does not know.
DWORD GetSysColor(int index);

// MessageBeep types are the MB_ICON* values (msgbox.h); 0xFFFFFFFF is the simple beep.
BOOL MessageBeep(UINT type);

namespace rv::pointer {
// The beeps of this process so far, oldest first.
std::vector<UINT> Beeps();
void ClearBeeps();
}  // namespace rv::pointer
