// Shell_NotifyIcon on the session's shared notification area.
#include "platform/window/notify_icon.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/session/session.h"

namespace {

// The notification area of a process that runs without a session.
std::mutex g_lock;
// The notification area used when no session is connected. It is allocated once and never deleted,
// so it stays usable by code that runs during static destruction. Callers take g_lock before
// touching it.
std::vector<rv::notify::Icon>& LocalIcons() {
  static auto* icons = new std::vector<rv::notify::Icon>;
  return *icons;
}

// Turns a handle into the 64-bit integer kept in session records. The same conversion serves icon
// handles, and rv::notify::Icons reverses it.
std::uint64_t Key(HWND h) { return static_cast<std::uint64_t>(reinterpret_cast<ULONG_PTR>(h)); }

}  // namespace

BOOL Shell_NotifyIcon(DWORD message, PNOTIFYICONDATAA data) {
  // Only the two accepted record sizes pass. message is unsigned, so this single upper bound
  // rejects every value except NIM_ADD, NIM_MODIFY and NIM_DELETE.
  if (!data || (data->cbSize != NOTIFYICONDATAA_V1_SIZE && data->cbSize != sizeof(NOTIFYICONDATAA)) ||
      message > NIM_DELETE) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  rv::session::TrayIcon icon;
  icon.hwnd = Key(data->hWnd);
  icon.id = data->uID;
  icon.pid = static_cast<DWORD>(getpid());
  icon.callbackMessage = data->uCallbackMessage;
  icon.icon = Key(reinterpret_cast<HWND>(data->hIcon));
  // At most 63 characters, even from a tip that fills all 64 bytes without a terminating zero.
  icon.tip.assign(data->szTip, strnlen(data->szTip, sizeof data->szTip - 1));
  // Fields whose flag is clear are zeroed, so NIM_ADD stores zero, null or an empty tip for them.
  // NIM_MODIFY also passes the flags on, so only the flagged fields change.
  const bool setMessage = data->uFlags & NIF_MESSAGE, setIcon = data->uFlags & NIF_ICON, setTip = data->uFlags & NIF_TIP;
  if (!setMessage) icon.callbackMessage = 0;
  if (!setIcon) icon.icon = 0;
  if (!setTip) icon.tip.clear();

  // With a session, every process shares the session's area. Without one, the process-local list
  // below is used instead.
  if (rv::session::Connected()) {
    switch (message) {
      case NIM_ADD:
        return rv::session::AddTrayIcon(icon) ? TRUE : FALSE;
      case NIM_MODIFY:
        return rv::session::ModifyTrayIcon(icon, setMessage, setIcon, setTip) ? TRUE : FALSE;
      default:
        return rv::session::RemoveTrayIcon(icon.hwnd, icon.id) ? TRUE : FALSE;
    }
  }
  std::lock_guard<std::mutex> lock(g_lock);
  auto& icons = LocalIcons();
  // An icon is found by its window and id together, so the same id on another window is a
  // different icon.
  auto it = std::find_if(icons.begin(), icons.end(), [&](auto& i) { return Key(i.hwnd) == icon.hwnd && i.id == icon.id; });
  switch (message) {
    case NIM_ADD:
      if (it != icons.end()) return FALSE;
      // The local list keeps the caller's handles themselves, not their integer keys.
      icons.push_back({data->hWnd, icon.id, icon.pid, icon.callbackMessage, data->hIcon, icon.tip});
      return TRUE;
    case NIM_MODIFY:
      if (it == icons.end()) return FALSE;
      if (setMessage) it->callbackMessage = icon.callbackMessage;
      if (setIcon) it->icon = data->hIcon;
      if (setTip) it->tip = icon.tip;
      return TRUE;
    // Only NIM_DELETE reaches here, because larger messages were rejected above.
    default:
      if (it == icons.end()) return FALSE;
      icons.erase(it);
      return TRUE;
  }
}

namespace rv::notify {
// Session icons come back with integer handles and are turned back into HWND and HICON. The local
// list is returned as a copy taken under the lock.
std::vector<Icon> Icons() {
  std::vector<Icon> out;
  if (rv::session::Connected()) {
    for (auto& i : rv::session::TrayIcons())
      out.push_back({reinterpret_cast<HWND>(static_cast<ULONG_PTR>(i.hwnd)), i.id, i.pid, i.callbackMessage,
                     reinterpret_cast<HICON>(static_cast<ULONG_PTR>(i.icon)), i.tip});
    return out;
  }
  std::lock_guard<std::mutex> lock(g_lock);
  return LocalIcons();
}
}  // namespace rv::notify
