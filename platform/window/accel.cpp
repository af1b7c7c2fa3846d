// Keyboard state and accelerator tables.
#include "platform/window/accel.h"

#include <array>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <vector>

#include "platform/window/menu.h"
#include "platform/window/resources.h"

namespace {

// Each key's byte keeps two bits: kDown while the key is held, and kToggled, which flips on each
// fresh press. GetKeyState reports them as 0x8000 and 1.
constexpr BYTE kDown = 0x80;
constexpr BYTE kToggled = 0x01;

// t_keys holds what the calling thread's own taken keyboard messages say. g_asyncKeys is shared by
// all threads and holds the byte last written by any thread's SetKey.
thread_local std::array<BYTE, 256> t_keys{};
std::array<std::atomic<BYTE>, 256> g_asyncKeys{};

// The generic key a left/right key also moves.
int GenericOf(int vk) {
  // Only the left and right Shift, Control and Alt keys map to a generic key; every other code
  // gives -1.
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT: return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL: return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU: return VK_MENU;
  }
  return -1;
}

void SetKey(int vk, bool down) {
  if (vk < 0 || vk > 255) return;
  BYTE& k = t_keys[static_cast<std::size_t>(vk)];
  // The toggle flips only when an up key goes down, so repeated downs do not flip it. From 0x00, a
  // press gives 0x81, a repeat leaves 0x81, a release gives 0x01, and the next press gives 0x80.
  if (down && !(k & kDown)) k ^= kToggled;
  k = static_cast<BYTE>(down ? (k | kDown) : (k & ~kDown));
  g_asyncKeys[static_cast<std::size_t>(vk)].store(k);
  int generic = GenericOf(vk);
  // The generic key maps to -1 itself, so the recursion stops after one level.
  if (generic >= 0) SetKey(generic, down);
}

// Handles are the map keys. next grows by 4 before each use, so handles within one process are
// never handed out twice.
struct Tables {
  std::mutex lock;
  std::map<ULONG_PTR, std::vector<ACCEL>> tables;
  ULONG_PTR next = 0x6A000000;
};
Tables& T() {
  // The tables are built once in static storage and never destroyed, so calls made while the
  // program exits still find them.
  alignas(Tables) static unsigned char storage[sizeof(Tables)];
  static Tables* t = new (storage) Tables();
  return *t;
}

HACCEL Add(std::vector<ACCEL> entries) {
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  t.next += 4;
  t.tables.emplace(t.next, std::move(entries));
  return reinterpret_cast<HACCEL>(t.next);
}

// This reads the calling thread's state, so modifiers count as of the last keyboard message this
// thread took from its queue.
bool Down(int vk) { return GetKeyState(vk) < 0; }

// The command of the entry that `msg` matches, or -1.
int Match(const std::vector<ACCEL>& table, const MSG& msg) {
  const bool keyDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
  const bool charMsg = msg.message == WM_CHAR || msg.message == WM_SYSCHAR;
  if (!keyDown && !charMsg) return -1;
  const bool shift = Down(VK_SHIFT);
  const bool control = Down(VK_CONTROL);
  // Bit 29 of lParam also counts as Alt; PostKeyStroke sets it while Alt is held.
  const bool alt = Down(VK_MENU) || (msg.lParam & (1 << 29));
  for (const ACCEL& a : table) {
    if (a.fVirt & FVIRTKEY) {
      // A virtual-key entry needs a key-down and an exact modifier match: an entry without FSHIFT
      // does not match while Shift is down.
      if (!keyDown || a.key != msg.wParam) continue;
      if (((a.fVirt & FSHIFT) != 0) != shift || ((a.fVirt & FCONTROL) != 0) != control ||
          ((a.fVirt & FALT) != 0) != alt)
        continue;
      return a.cmd;
    }
    // A character entry: the character itself, with Alt when the entry asks for it.
    if (!charMsg || a.key != msg.wParam) continue;
    // Character entries ignore Shift and Control; only FALT must agree with whether the message is
    // WM_SYSCHAR.
    if (((a.fVirt & FALT) != 0) != (msg.message == WM_SYSCHAR)) continue;
    return a.cmd;
  }
  return -1;
}

}  // namespace

SHORT GetKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  BYTE k = t_keys[static_cast<std::size_t>(vk)];
  // A byte of 0x81 gives 0x8001, which is negative as a SHORT.
  return static_cast<SHORT>(((k & kDown) ? 0x8000 : 0) | (k & kToggled));
}

SHORT GetAsyncKeyState(int vk) {
  if (vk < 0 || vk > 255) return 0;
  return (g_asyncKeys[static_cast<std::size_t>(vk)].load() & kDown) ? static_cast<SHORT>(0x8000) : 0;
}

HACCEL LoadAccelerators(HINSTANCE instance, LPCSTR name) {
  // A null instance means the executable's own module.
  HMODULE module = instance ? instance : rv::res::ExecutableModule();
  std::optional<std::vector<ACCEL>> table = rv::res::LoadAcceleratorTable(module, name);
  if (!table) return nullptr;
  return Add(std::move(*table));
}

HACCEL CreateAcceleratorTable(const ACCEL* entries, int count) {
  if (!entries || count <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Add(std::vector<ACCEL>(entries, entries + count));
}

BOOL DestroyAcceleratorTable(HACCEL table) {
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  if (t.tables.erase(reinterpret_cast<ULONG_PTR>(table)) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

int CopyAcceleratorTable(HACCEL table, ACCEL* entries, int count) {
  Tables& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  auto it = t.tables.find(reinterpret_cast<ULONG_PTR>(table));
  if (it == t.tables.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  const int size = static_cast<int>(it->second.size());
  if (!entries) return size;
  // A negative count copies nothing. With 5 entries and a count of 3, three are copied and 3 is
  // returned.
  const int n = std::min(size, std::max(count, 0));
  for (int i = 0; i < n; ++i) entries[i] = it->second[static_cast<std::size_t>(i)];
  return n;
}

int TranslateAccelerator(HWND hwnd, HACCEL table, LPMSG msg) {
  if (!msg) return 0;
  std::vector<ACCEL> entries;
  {
    Tables& t = T();
    std::lock_guard<std::mutex> lock(t.lock);
    auto it = t.tables.find(reinterpret_cast<ULONG_PTR>(table));
    if (it == t.tables.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
    }
    // The entries are copied and the lock is released before any message is sent, so window
    // procedures can create or destroy tables without waiting on this mutex.
    entries = it->second;
  }
  const int found = Match(entries, *msg);
  if (found < 0) return 0;
  // The window is checked only after a match, so a message that matches nothing returns 0 for any
  // hwnd without setting an error.
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  const UINT cmd = static_cast<UINT>(found);
  const bool iconic = IsIconic(hwnd);

  HMENU bar = GetMenu(hwnd);
  std::vector<int> path = bar ? rv::menu::PathOf(bar, cmd) : std::vector<int>{};
  // A command of the window (system) menu goes out as WM_SYSCOMMAND: the standard SC_ commands,
  // and items a program added to its copy of that menu.
  if (path.empty() && (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_SYSMENU)) {
    HMENU sys = rv::menu::ExistingSystemMenu(hwnd);
    const bool inCopy = sys && !rv::menu::PathOf(sys, cmd).empty();
    // Commands from 0xF000 up go out as WM_SYSCOMMAND even when absent from the window's copy of
    // the system menu. A disabled item in that copy is swallowed, but still returns 1.
    if (inCopy || cmd >= 0xF000) {
      if (inCopy && !iconic && (GetMenuState(sys, cmd, MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED))) return 1;
      SendMessage(hwnd, WM_SYSCOMMAND, cmd, 0);
      return 1;
    }
  }
  if (!path.empty()) {
    SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    HMENU current = bar;
    // The last path element is the item's own position, so only the submenus before it get
    // WM_INITMENUPOPUP. For the path {2, 0, 5}, these are submenu 2 of the bar and then submenu 0
    // inside it.
    for (std::size_t i = 0; i + 1 < path.size(); ++i) {
      HMENU sub = GetSubMenu(current, path[i]);
      if (!sub) break;
      SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), static_cast<LPARAM>(MAKELONG(static_cast<WORD>(path[i]), 0)));
      current = sub;
    }
    const UINT state = GetMenuState(bar, cmd, MF_BYCOMMAND);
    // A state of -1 means the item is no longer found, which may happen after the init messages;
    // the command is then still sent.
    if (!iconic && state != static_cast<UINT>(-1) && (state & (MF_GRAYED | MF_DISABLED))) return 1;
  }
  SendMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(MAKELONG(static_cast<WORD>(cmd), 1)), 0);
  return 1;
}

namespace rv::keyboard {

void NoteMessage(const MSG& msg) {
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
      SetKey(static_cast<int>(msg.wParam), true);
      break;
    case WM_KEYUP:
    case WM_SYSKEYUP:
      SetKey(static_cast<int>(msg.wParam), false);
      break;
  }
}

// Only the calling thread's bytes are cleared; g_asyncKeys keeps its values.
void ResetState() { t_keys.fill(0); }

void PostKeyStroke(HWND hwnd, WORD vk, BYTE modifiers) {
  const bool alt = modifiers & FALT;
  // lParam: repeat count 1; bit 29 while Alt is held; bits 30 and 31 on release.
  auto post = [&](WORD key, bool down) {
    const bool sys = alt || key == VK_MENU;
    LPARAM l = 1;
    if (alt) l |= 1 << 29;
    // For a key-up with Alt held, lParam is 1 | 0x20000000 | 0xC0000000 = 0xE0000001.
    if (!down) l |= static_cast<LPARAM>(0xC0000000u);
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    PostMessage(hwnd, msg, key, l);
  };
  // The modifiers are released in the reverse order of pressing. Ctrl+S posts Control down, S
  // down, S up and Control up.
  if (modifiers & FCONTROL) post(VK_CONTROL, true);
  if (modifiers & FSHIFT) post(VK_SHIFT, true);
  if (alt) post(VK_MENU, true);
  post(vk, true);
  post(vk, false);
  if (alt) post(VK_MENU, false);
  if (modifiers & FSHIFT) post(VK_SHIFT, false);
  if (modifiers & FCONTROL) post(VK_CONTROL, false);
}

}  // namespace rv::keyboard
