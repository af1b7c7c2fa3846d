// Keyboard state and accelerator tables.
//
// Key state: GetKeyState tells whether a key was down when the calling thread last took a
// keyboard message from its queue (WM_KEYDOWN / WM_KEYUP and their WM_SYS forms update it as
// GetMessage or PeekMessage removes them), as on Windows; GetAsyncKeyState gives the latest
// state noted by any thread. rv::keyboard::PostKeyStroke posts what a person's key stroke
// produces (modifier downs, the key down and up, modifier ups), so tests and automation type
// shortcuts the way a keyboard would.
//
// TranslateAccelerator turns a WM_KEYDOWN / WM_SYSKEYDOWN (or, for character entries, a
// WM_CHAR / WM_SYSCHAR) that matches an entry into WM_COMMAND with HIWORD(wParam) = 1, SENT
// to the window; the caller then skips TranslateMessage and DispatchMessage. When the command is
// an item of the window's menu, WM_INITMENU and WM_INITMENUPOPUP are sent first and a disabled
// or grayed item sends nothing (unless the window is minimised); a system-menu command becomes
// WM_SYSCOMMAND.
#pragma once

#include "platform/core/win_types.h"
#include "platform/window/resource_format.h"  // ACCEL, FVIRTKEY ...
#include "platform/window/window.h"

// Virtual-key codes.
constexpr WORD VK_LBUTTON = 0x01;
constexpr WORD VK_RBUTTON = 0x02;
constexpr WORD VK_CANCEL = 0x03;
constexpr WORD VK_BACK = 0x08;
constexpr WORD VK_TAB = 0x09;
constexpr WORD VK_RETURN = 0x0D;
constexpr WORD VK_SHIFT = 0x10;
constexpr WORD VK_CONTROL = 0x11;
constexpr WORD VK_MENU = 0x12;
constexpr WORD VK_PAUSE = 0x13;
constexpr WORD VK_CAPITAL = 0x14;
constexpr WORD VK_ESCAPE = 0x1B;
constexpr WORD VK_SPACE = 0x20;
constexpr WORD VK_PRIOR = 0x21;
constexpr WORD VK_NEXT = 0x22;
constexpr WORD VK_END = 0x23;
constexpr WORD VK_HOME = 0x24;
constexpr WORD VK_LEFT = 0x25;
constexpr WORD VK_UP = 0x26;
constexpr WORD VK_RIGHT = 0x27;
constexpr WORD VK_DOWN = 0x28;
constexpr WORD VK_INSERT = 0x2D;
constexpr WORD VK_DELETE = 0x2E;
constexpr WORD VK_F1 = 0x70;
constexpr WORD VK_F2 = 0x71;
constexpr WORD VK_F3 = 0x72;
constexpr WORD VK_F4 = 0x73;
constexpr WORD VK_F5 = 0x74;
constexpr WORD VK_F6 = 0x75;
constexpr WORD VK_F7 = 0x76;
constexpr WORD VK_F8 = 0x77;
constexpr WORD VK_F9 = 0x78;
constexpr WORD VK_F10 = 0x79;
constexpr WORD VK_F11 = 0x7A;
constexpr WORD VK_F12 = 0x7B;
constexpr WORD VK_LSHIFT = 0xA0;
constexpr WORD VK_RSHIFT = 0xA1;
constexpr WORD VK_LCONTROL = 0xA2;
constexpr WORD VK_RCONTROL = 0xA3;
constexpr WORD VK_LMENU = 0xA4;
constexpr WORD VK_RMENU = 0xA5;

// Negative (high bit set) while the key is down; the low bit toggles with each press.
SHORT GetKeyState(int vk);
SHORT GetAsyncKeyState(int vk);

// From an ACCELERATOR resource of the module (null: the program); NULL with the resource error.
HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name);
inline HACCEL LoadAcceleratorsA(HINSTANCE i, LPCSTR n) { return LoadAccelerators(i, n); }
HACCEL CreateAcceleratorTable(const ACCEL* entries, int count);
inline HACCEL CreateAcceleratorTableA(const ACCEL* e, int n) { return CreateAcceleratorTable(e, n); }
BOOL DestroyAcceleratorTable(HACCEL table);
// Copies up to `count` entries; with a null buffer returns the number of entries.
int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count);
// Nonzero when the message was an accelerator and its command was handled.
int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg);
inline int TranslateAcceleratorA(HWND h, HACCEL t, LPMSG m) { return TranslateAccelerator(h, t, m); }

namespace rv::keyboard {
// Posts to `hwnd` the messages of pressing `vk` with the modifiers FSHIFT / FCONTROL / FALT
// held (WM_SYSKEYDOWN / WM_SYSKEYUP while Alt is down, as on Windows).
void PostKeyStroke(HWND hwnd, WORD vk, BYTE modifiers = 0);
// Notes a keyboard message the calling thread has taken from its queue (called by the queue).
void NoteMessage(const MSG& msg);
// Forgets the calling thread's key state (tests).
void ResetState();
}  // namespace rv::keyboard
