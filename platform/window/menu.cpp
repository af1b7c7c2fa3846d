// Menus, the system menu, popups and who chooses from them.
#include "platform/window/menu.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <new>

#include "platform/core/core.h"
#include "platform/window/resources.h"
#include "platform/window/window.h"
#include "platform/window/window_internal.h"

namespace {

// A command item uses `id`; a popup item uses `sub` and keeps id 0; separators keep no text.
struct Item {
  std::string text;
  UINT id = 0;
  UINT flags = 0;  // MF_* state and kind bits, MF_DEFAULT included
  HMENU sub = nullptr;
};

struct Menu {
  // Set for menus made by CreatePopupMenu and for popups built from templates or system menus.
  bool popup = false;
  // Marks menus made by GetSystemMenu; their choices are posted as WM_SYSCOMMAND instead of
  // WM_COMMAND.
  bool system = false;
  std::vector<Item> items;
};

struct Table {
  // One lock guards every field of the table, menus and choices alike.
  std::mutex lock;
  std::map<ULONG_PTR, Menu> menus;
  // Handles are counter values, stepped by 4 from this base by NewLocked; a destroyed menu's value
  // is not handed out again.
  ULONG_PTR next = 0x6D000000;
  std::map<HWND, HMENU> systemMenus;
  // Who chooses, what is queued and what happened.
  std::shared_ptr<rv::menu::Chooser> chooser;
  // Command ids handed out one per TrackPopupMenuEx, in order, from QueueChoices or the
  // environment.
  std::deque<UINT> queued;
  bool environmentRead = false;
  // The newest popups, at most 1000, kept by AddRecord.
  std::deque<rv::menu::Record> records;
};

Table& T() {
  // Built in static storage by placement new and never destroyed, so menus stay usable from other
  // objects' destructors at exit.
  alignas(Table) static unsigned char storage[sizeof(Table)];
  static Table* table = new (storage) Table();
  return *table;
}

// Only these bits are stored with an item; others in the caller's flags, such as MF_BYPOSITION,
// are dropped.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_MENUBARBREAK | MF_MENUBREAK |
                            MF_OWNERDRAW | MF_BITMAP | MF_SEPARATOR | MF_POPUP | MF_HELP | MF_DEFAULT;

HMENU ToMenu(ULONG_PTR v) { return reinterpret_cast<HMENU>(v); }
ULONG_PTR Key(HMENU m) { return reinterpret_cast<ULONG_PTR>(m); }

Menu* FindLocked(HMENU menu) {
  auto it = T().menus.find(Key(menu));
  return it == T().menus.end() ? nullptr : &it->second;
}

HMENU NewLocked(bool popup) {
  Table& t = T();
  // The counter is advanced first, so the first handle is the base plus 4.
  t.next += 4;
  Menu m;
  m.popup = popup;
  t.menus.emplace(t.next, std::move(m));
  return ToMenu(t.next);
}

void DestroyLocked(HMENU menu) {
  Menu* m = FindLocked(menu);
  if (!m) return;
  // Submenu handles are collected before the erase, which invalidates `m`; each is then destroyed
  // with its own submenus.
  std::vector<HMENU> subs;
  for (auto& i : m->items)
    if (i.sub) subs.push_back(i.sub);
  T().menus.erase(Key(menu));
  for (HMENU s : subs) DestroyLocked(s);
}

// The menu and position of an item addressed by command (searching popups, depth first) or
// by position.
struct Where {
  Menu* menu = nullptr;
  std::size_t index = 0;
};

Where LocateByCommandLocked(Menu* m, UINT id, int depth = 0) {
  // The depth limit stops the search in menus that contain themselves. Popup items are searched
  // into, never matched; separators never match; the first match depth first wins.
  if (!m || depth > 32) return {};
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.sub) {
      Where w = LocateByCommandLocked(FindLocked(it.sub), id, depth + 1);
      if (w.menu) return w;
    } else if (!(it.flags & MF_SEPARATOR) && it.id == id) {
      return {m, i};
    }
  }
  return {};
}

Where LocateLocked(HMENU menu, UINT item, UINT flags) {
  Menu* m = FindLocked(menu);
  if (!m) return {};
  // By position only the menu's own items count; by command its popups are searched too.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return {};
    return {m, item};
  }
  return LocateByCommandLocked(m, item);
}

// Fills `path` with the positions from `menu` down to the command. Example: a command that is the
// third item of the popup at position 1 gives {1, 2}. Each failed branch pops its own entry.
bool PathLocked(HMENU menu, UINT id, std::vector<int>& path, int depth = 0) {
  Menu* m = FindLocked(menu);
  if (!m || depth > 32) return false;
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    path.push_back(static_cast<int>(i));
    if (it.sub ? PathLocked(it.sub, id, path, depth + 1) : (!(it.flags & MF_SEPARATOR) && it.id == id)) return true;
    path.pop_back();
  }
  return false;
}

// With MF_POPUP, `item` is a submenu handle that must already exist; otherwise it is the command
// id. Text is ignored for separators, bitmaps and owner-drawn items.
bool MakeItem(UINT flags, UINT_PTR item, LPCSTR text, Item& out) {
  out = Item{};
  out.flags = flags & kStateBits;
  if (flags & MF_POPUP) {
    HMENU sub = reinterpret_cast<HMENU>(item);
    if (!FindLocked(sub)) return false;
    out.sub = sub;
  } else {
    out.id = static_cast<UINT>(item);
  }
  if (!(flags & (MF_SEPARATOR | MF_BITMAP | MF_OWNERDRAW)) && text) out.text = text;
  return true;
}

// `into` must exist. A template item with children or MF_POPUP gets a new popup menu, built
// recursively, and its id is set to 0.
void BuildLocked(HMENU into, const std::vector<rv::res::MenuItem>& items) {
  for (const auto& src : items) {
    Item it;
    it.text = src.text;
    it.flags = src.flags & kStateBits & ~MF_POPUP;
    it.id = src.id;
    if ((src.flags & MF_POPUP) || !src.items.empty()) {
      it.flags |= MF_POPUP;
      it.id = 0;
      it.sub = NewLocked(true);
      BuildLocked(it.sub, src.items);
    }
    if (it.flags & MF_SEPARATOR) it.text.clear();
    FindLocked(into)->items.push_back(std::move(it));
  }
}

std::vector<rv::menu::ItemView> SnapshotLocked(HMENU menu, int depth = 0) {
  std::vector<rv::menu::ItemView> out;
  Menu* m = FindLocked(menu);
  if (!m || depth > 32) return out;
  for (const auto& it : m->items) {
    rv::menu::ItemView v;
    v.text = it.text;
    // Popup items report id 0 whatever their stored id; the state is the full stored flags.
    v.id = it.sub ? 0 : it.id;
    v.state = it.flags;
    if (it.sub) v.items = SnapshotLocked(it.sub, depth + 1);
    out.push_back(std::move(v));
  }
  return out;
}

// Per thread, so a nested TrackPopupMenuEx on the same thread needs TPM_RECURSE while other
// threads can track at the same time.
thread_local bool t_tracking = false;

// An enabled command of the menu (searched through its popups)?
bool IsChoosable(HMENU menu, UINT id) {
  // 0 stands for no choice, so it is never choosable.
  if (id == 0) return false;
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateByCommandLocked(FindLocked(menu), id);
  return w.menu && !(w.menu->items[w.index].flags & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

bool IsSystemMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  return m && m->system;
}

// WM_INITMENUPOPUP for each popup below `menu` on the way to `id`.
void InitPath(HWND owner, HMENU menu, UINT id, bool system) {
  // The last entry of the path is the item itself, so only the popups above it get
  // WM_INITMENUPOPUP. Example: path {1, 2} sends one message for the submenu at position 1 with
  // lParam MAKELONG(1, 0), or MAKELONG(1, 1) for a system menu.
  std::vector<int> path = rv::menu::PathOf(menu, id);
  HMENU current = menu;
  for (std::size_t i = 0; i + 1 < path.size(); ++i) {
    HMENU sub = GetSubMenu(current, path[i]);
    if (!sub) return;
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub),
                static_cast<LPARAM>(MAKELONG(static_cast<WORD>(path[i]), system ? 1 : 0)));
    current = sub;
  }
}

void AddRecord(rv::menu::Record r) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.lock);
  t.records.push_back(std::move(r));
  while (t.records.size() > 1000) t.records.pop_front();
}

void ReadEnvironmentLocked(Table& t) {
  // Set first, so TrackPopupMenuEx reads the variable only once; LoadChoicesFromEnvironment reads
  // it again and appends.
  t.environmentRead = true;
  // Comma-separated decimal ids with spaces or tabs trimmed: " 101, 102" queues 101 then 102 after
  // any ids already queued. Empty entries are skipped silently; others that are not all digits or
  // exceed 0xFFFF are reported on stderr and skipped.
  const char* list = std::getenv("RINGVALE_MENU_CHOICES");
  if (!list) return;
  std::string all(list);
  std::size_t pos = 0;
  // Runs once more for the text after the last comma; comma + 1 then passes the end.
  while (pos <= all.size()) {
    std::size_t comma = all.find(',', pos);
    if (comma == std::string::npos) comma = all.size();
    std::string item = all.substr(pos, comma - pos);
    item.erase(0, item.find_first_not_of(" \t"));
    item.erase(item.find_last_not_of(" \t") + 1);
    if (!item.empty()) {
      char* end = nullptr;
      errno = 0;
      unsigned long id = std::strtoul(item.c_str(), &end, 10);
      if (errno == 0 && *end == '\0' && id <= 0xFFFF)
        t.queued.push_back(static_cast<UINT>(id));
      else
        std::fprintf(stderr, "[Menu] RINGVALE_MENU_CHOICES: skipping \"%s\"\n", item.c_str());
    }
    pos = comma + 1;
  }
}

}  // namespace

// ---- handles ------------------------------------------------------------------------------------

HMENU CreateMenu() {
  std::lock_guard<std::mutex> lock(T().lock);
  return NewLocked(false);
}

HMENU CreatePopupMenu() {
  std::lock_guard<std::mutex> lock(T().lock);
  return NewLocked(true);
}

BOOL DestroyMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().lock);
  if (!FindLocked(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // Submenus go with the menu, and any window whose system menu it was forgets it, so
  // GetSystemMenu builds a new one.
  DestroyLocked(menu);
  for (auto it = T().systemMenus.begin(); it != T().systemMenus.end();) {
    it = it->second == menu ? T().systemMenus.erase(it) : std::next(it);
  }
  return TRUE;
}

BOOL IsMenu(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().lock);
  return FindLocked(menu) ? TRUE : FALSE;
}

HMENU LoadMenu(HINSTANCE instance, LPCSTR name) {
  // A null instance loads from the executable.
  HMODULE module = instance ? instance : rv::res::ExecutableModule();
  std::optional<rv::res::MenuTemplate> tpl = rv::res::LoadMenuTemplate(module, name);
  if (!tpl) return nullptr;
  std::lock_guard<std::mutex> lock(T().lock);
  // A loaded menu is a bar, not a popup; its popups are built by BuildLocked.
  HMENU bar = NewLocked(false);
  BuildLocked(bar, tpl->items);
  return bar;
}

// ---- items --------------------------------------------------------------------------------------

BOOL InsertMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCSTR text) {
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Item it;
  if (!MakeItem(flags & ~MF_BYPOSITION, item, text, it)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // By command, the new item goes before that command in whichever menu or popup holds it; -1
  // without MF_BYPOSITION appends instead.
  if (!(flags & MF_BYPOSITION) && position != static_cast<UINT>(-1)) {
    // Before the item with command `position`, wherever it is.
    Where w = LocateByCommandLocked(m, position);
    if (!w.menu) {
      SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
      return FALSE;
    }
    w.menu->items.insert(w.menu->items.begin() + static_cast<std::ptrdiff_t>(w.index), std::move(it));
    return TRUE;
  }
  // Positions past the end append; AppendMenu relies on this with -1.
  std::size_t at = std::min<std::size_t>(position, m->items.size());
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(it));
  return TRUE;
}

BOOL AppendMenu(HMENU menu, UINT flags, UINT_PTR item, LPCSTR text) {
  return InsertMenu(menu, static_cast<UINT>(-1), flags | MF_BYPOSITION, item, text);
}

BOOL ModifyMenu(HMENU menu, UINT position, UINT flags, UINT_PTR item, LPCSTR text) {
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateLocked(menu, position, flags);
  if (!w.menu) {
    SetLastError(FindLocked(menu) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Item it;
  if (!MakeItem(flags & ~MF_BYPOSITION, item, text, it)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  Item& old = w.menu->items[w.index];
  // A submenu replaced by a different one, or by a plain item, is destroyed; keeping the same
  // handle keeps it alive.
  HMENU dropped = old.sub != it.sub ? old.sub : nullptr;
  it.flags |= old.flags & MF_DEFAULT;  // the default item stays the default
  old = std::move(it);
  if (dropped) DestroyLocked(dropped);
  return TRUE;
}

namespace {
// RemoveMenu leaves a removed item's submenu alive for the caller; DeleteMenu destroys it with its
// own submenus.
BOOL Remove(HMENU menu, UINT position, UINT flags, bool destroy) {
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateLocked(menu, position, flags);
  if (!w.menu) {
    SetLastError(FindLocked(menu) ? ERROR_MENU_ITEM_NOT_FOUND : ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  HMENU sub = w.menu->items[w.index].sub;
  w.menu->items.erase(w.menu->items.begin() + static_cast<std::ptrdiff_t>(w.index));
  if (destroy && sub) DestroyLocked(sub);
  return TRUE;
}
}  // namespace

BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }
BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateLocked(menu, item, flags);
  if (!w.menu) return static_cast<DWORD>(-1);
  Item& it = w.menu->items[w.index];
  DWORD previous = it.flags & MF_CHECKED;
  // Only the MF_CHECKED bit of `flags` is used, so MF_UNCHECKED (0) clears the mark; the previous
  // mark is returned.
  it.flags = (it.flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return previous;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateLocked(menu, item, flags);
  if (!w.menu) return -1;
  Item& it = w.menu->items[w.index];
  // Returns the previous gray and disabled bits, or -1 when the item is not found.
  BOOL previous = static_cast<BOOL>(it.flags & (MF_GRAYED | MF_DISABLED));
  it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateLocked(menu, item, flags);
  if (!w.menu) return static_cast<UINT>(-1);
  const Item& it = w.menu->items[w.index];
  if (it.sub) {
    Menu* sub = FindLocked(it.sub);
    // For a popup item the high byte holds its submenu's item count, capped at 255. Example: 3
    // items give 0x300 | the low flag byte | MF_POPUP.
    const UINT count = sub ? static_cast<UINT>(std::min<std::size_t>(sub->items.size(), 0xFF)) : 0;
    return (count << 8) | (it.flags & 0xFF) | MF_POPUP;
  }
  return it.flags;
}

int GetMenuString(HMENU menu, UINT item, LPSTR buffer, int max, UINT flags) {
  std::lock_guard<std::mutex> lock(T().lock);
  Where w = LocateLocked(menu, item, flags);
  if (!w.menu) {
    if (buffer && max > 0) buffer[0] = 0;
    return 0;
  }
  const std::string& text = w.menu->items[w.index].text;
  // Without a buffer the length is returned, terminator not counted.
  if (!buffer) return static_cast<int>(text.size());
  if (max <= 0) return 0;
  // Cut to max - 1 characters and terminated. Example: "&File" with max 3 gives "&F" and returns
  // 2.
  const int n = static_cast<int>(std::min<std::size_t>(text.size(), static_cast<std::size_t>(max - 1)));
  std::memcpy(buffer, text.data(), static_cast<std::size_t>(n));
  buffer[n] = 0;
  return n;
}

int GetMenuItemCount(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<std::size_t>(position)];
  // Popup items give -1, like positions outside the menu.
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  if (!m || position < 0 || static_cast<std::size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<std::size_t>(position)].sub;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  // -1 clears the default from all of this menu's items.
  if (item == static_cast<UINT>(-1)) {
    for (auto& it : m->items) it.flags &= ~MF_DEFAULT;
    return TRUE;
  }
  // The default is one of this menu's own items.
  std::size_t index = m->items.size();
  if (byPosition) {
    index = item;
  } else {
    // By command only this menu's own plain items count, and the last match wins.
    for (std::size_t i = 0; i < m->items.size(); ++i)
      if (!m->items[i].sub && !(m->items[i].flags & MF_SEPARATOR) && m->items[i].id == item) index = i;
  }
  if (index >= m->items.size()) {
    SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
    return FALSE;
  }
  for (auto& it : m->items) it.flags &= ~MF_DEFAULT;
  m->items[index].flags |= MF_DEFAULT;
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT flags) {
  constexpr UINT kUseDisabled = 0x0001;  // GMDI_USEDISABLED
  std::lock_guard<std::mutex> lock(T().lock);
  Menu* m = FindLocked(menu);
  if (!m) return static_cast<UINT>(-1);
  for (std::size_t i = 0; i < m->items.size(); ++i) {
    const Item& it = m->items[i];
    if (!(it.flags & MF_DEFAULT)) continue;
    // Stops at the first default item: disabled or grayed gives -1 unless GMDI_USEDISABLED is
    // passed; a popup asked for by command also gives -1.
    if ((it.flags & (MF_GRAYED | MF_DISABLED)) && !(flags & kUseDisabled)) return static_cast<UINT>(-1);
    return byPosition ? static_cast<UINT>(i) : (it.sub ? static_cast<UINT>(-1) : it.id);
  }
  return static_cast<UINT>(-1);
}

// ---- windows' menus -----------------------------------------------------------------------------

HMENU GetMenu(HWND hwnd) {
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = rv::window::detail::FindLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // Child windows report no menu even if one is stored.
  return (w->style & WS_CHILD) ? nullptr : w->menu;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  // The menu is checked under the menu table's lock before the window lock is taken, so the two
  // locks are not held together here.
  if (menu && !IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  std::lock_guard<std::mutex> lock(rv::kernel::Mutex());
  auto w = rv::window::detail::FindLocked(hwnd);
  if (!w || (w->style & WS_CHILD)) {
    SetLastError(w ? ERROR_INVALID_PARAMETER : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  w->menu = menu;
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return TRUE;  // nothing is drawn until a display shows the window
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
  if (!IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  const DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
  // Counts maximised windows too, so Restore is enabled when the window is minimised or maximised.
  const bool iconic = IsIconic(hwnd) || IsZoomed(hwnd);
  std::lock_guard<std::mutex> lock(T().lock);
  auto& sys = T().systemMenus;
  auto it = sys.find(hwnd);
  // Revert destroys the window's system menu and returns null; the next call without revert builds
  // a new one.
  if (revert) {
    if (it != sys.end()) {
      DestroyLocked(it->second);
      sys.erase(it);
    }
    return nullptr;
  }
  // One per window, built on the first call; its items follow the window's style and state at that
  // moment.
  if (it != sys.end()) return it->second;
  HMENU menu = NewLocked(true);
  Menu* m = FindLocked(menu);
  m->system = true;
  const bool minBox = style & WS_MINIMIZEBOX, maxBox = style & WS_MAXIMIZEBOX, sizing = style & WS_THICKFRAME;
  auto add = [&](const char* text, UINT id, UINT flags) { m->items.push_back(Item{text, id, flags, nullptr}); };
  if (minBox || maxBox) add("&Restore", SC_RESTORE, iconic ? 0 : MF_GRAYED);
  add("&Move", SC_MOVE, 0);
  if (sizing) add("&Size", SC_SIZE, 0);
  if (minBox) add("Mi&nimize", SC_MINIMIZE, 0);
  if (maxBox) add("Ma&ximize", SC_MAXIMIZE, 0);
  add("", 0, MF_SEPARATOR);
  // Close is always present and is the default item.
  add("&Close\tAlt+F4", SC_CLOSE, MF_DEFAULT);
  sys[hwnd] = menu;
  return menu;
}

// ---- popups -------------------------------------------------------------------------------------

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, TPMPARAMS*) {
  if (!IsMenu(menu)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return FALSE;
  }
  if (!IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A second popup on a thread already tracking one fails unless TPM_RECURSE is given.
  if (t_tracking && !(flags & TPM_RECURSE)) {
    SetLastError(ERROR_POPUP_ALREADY_ACTIVE);
    return FALSE;
  }
  // Restores the previous flag on every return, so nested tracking with TPM_RECURSE leaves the
  // outer popup still marked.
  struct Tracking {
    bool previous = t_tracking;
    Tracking() { t_tracking = true; }
    ~Tracking() { t_tracking = previous; }
  } tracking;

  const bool notify = !(flags & TPM_NONOTIFY);
  const bool system = IsSystemMenu(menu);
  if (notify) {
    SendMessage(owner, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
    // The owner initialises the top menu before the snapshot below, so enabling and check marks it
    // sets are what the chooser sees.
    SendMessage(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), static_cast<LPARAM>(MAKELONG(0, system ? 1 : 0)));
  }
  rv::menu::Popup popup{owner, menu, flags, POINT{x, y}, rv::menu::Snapshot(menu)};
  UINT preset = 0;
  std::shared_ptr<rv::menu::Chooser> chooser;
  {
    Table& t = T();
    std::lock_guard<std::mutex> lock(t.lock);
    // The environment's choices are queued on the first popup of the process.
    if (!t.environmentRead) ReadEnvironmentLocked(t);
    if (!t.queued.empty()) {
      preset = t.queued.front();
      t.queued.pop_front();
    }
    chooser = t.chooser;
  }
  // The chooser gets the next queued id and returns any id; without a chooser the queued id is
  // used. 0 means the popup was dismissed.
  UINT chosen = chooser ? chooser->Choose(popup, preset) : preset;
  // Checked before and after InitPath because the owner's WM_INITMENUPOPUP handlers can disable
  // the command.
  if (chosen != 0 && IsChoosable(menu, chosen)) {
    if (notify) InitPath(owner, menu, chosen, system);
    if (!IsChoosable(menu, chosen)) chosen = 0;  // the popup's initialisation disabled it
  } else {
    chosen = 0;
  }
  // Every popup is recorded with the items it showed, including dismissed ones with 0.
  AddRecord(rv::menu::Record{owner, std::move(popup.items), chosen});
  // With TPM_RETURNCMD the id is returned and no message is posted.
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
  // Posted, so the owner handles the command after TrackPopupMenuEx has returned.
  if (chosen) PostMessage(owner, system ? WM_SYSCOMMAND : WM_COMMAND, static_cast<WPARAM>(chosen), 0);
  return TRUE;
}

// The reserved argument and the rectangle are not used.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND owner, const RECT*) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

namespace rv::menu {

std::vector<ItemView> Snapshot(HMENU menu) {
  std::lock_guard<std::mutex> lock(T().lock);
  return SnapshotLocked(menu);
}

std::shared_ptr<Chooser> SetChooser(std::shared_ptr<Chooser> chooser) {
  std::lock_guard<std::mutex> lock(T().lock);
  // Returns the previous chooser; setting null leaves choices to the queue alone.
  std::swap(T().chooser, chooser);
  return chooser;
}

void QueueChoices(const std::vector<UINT>& ids) {
  std::lock_guard<std::mutex> lock(T().lock);
  T().queued.insert(T().queued.end(), ids.begin(), ids.end());
}

void ClearChoices() {
  std::lock_guard<std::mutex> lock(T().lock);
  T().queued.clear();
}

void LoadChoicesFromEnvironment() {
  std::lock_guard<std::mutex> lock(T().lock);
  ReadEnvironmentLocked(T());
}

std::vector<Record> Records() {
  std::lock_guard<std::mutex> lock(T().lock);
  return {T().records.begin(), T().records.end()};
}

void ClearRecords() {
  std::lock_guard<std::mutex> lock(T().lock);
  T().records.clear();
}

std::vector<int> PathOf(HMENU menu, UINT id) {
  std::vector<int> path;
  std::lock_guard<std::mutex> lock(T().lock);
  // An id not found anywhere gives an empty path.
  if (!PathLocked(menu, id, path)) path.clear();
  return path;
}

namespace {
bool Choose(HWND hwnd, HMENU menu, UINT id, bool system) {
  // The id must lie somewhere in the menu tree. The sequence matches a popup: WM_INITMENU,
  // WM_INITMENUPOPUP for a system menu (a popup itself), then each popup on the way to the item.
  if (!menu || PathOf(menu, id).empty()) return false;
  SendMessage(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  if (system)
    SendMessage(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), static_cast<LPARAM>(MAKELONG(0, 1)));
  InitPath(hwnd, menu, id, system);
  if (!IsChoosable(menu, id)) return false;
  // True only when the command was posted.
  return PostMessage(hwnd, system ? WM_SYSCOMMAND : WM_COMMAND, static_cast<WPARAM>(id), 0) != FALSE;
}
}  // namespace

bool ChooseCommand(HWND hwnd, UINT id) { return Choose(hwnd, GetMenu(hwnd), id, false); }

// GetSystemMenu builds the window's system menu if it has none yet.
bool ChooseSystemCommand(HWND hwnd, UINT id) { return Choose(hwnd, GetSystemMenu(hwnd, FALSE), id, true); }

// Unlike GetSystemMenu, never builds one: null when the window has none.
HMENU ExistingSystemMenu(HWND hwnd) {
  std::lock_guard<std::mutex> lock(T().lock);
  auto it = T().systemMenus.find(hwnd);
  return it == T().systemMenus.end() ? nullptr : it->second;
}

// Destroys the window's system menu, if one was built; a menu set with SetMenu is left alone.
void ForgetWindow(HWND hwnd) {
  std::lock_guard<std::mutex> lock(T().lock);
  auto it = T().systemMenus.find(hwnd);
  if (it == T().systemMenus.end()) return;
  DestroyLocked(it->second);
  T().systemMenus.erase(it);
}

}  // namespace rv::menu
