// The dialer's icon in the notification area: one shell notify-icon record, added by the
// first SetIcon that carries an icon, changed by later ones and removed when the object goes.
//
// The record's id is also the resource id of the tray menu and of the default tooltip string.
// A failed add or change leaves the record without an icon, so the next SetIcon with an icon
// adds it afresh; nothing is re-added on its own.
#pragma once

#include <string>

#include "platform/window/notify_icon.h"

class CTrayIcon {
 public:
  // Loads the tooltip from string resource `id` of `resources` (null: the program).
  explicit CTrayIcon(UINT id, HINSTANCE resources = nullptr);
  virtual ~CTrayIcon();
  CTrayIcon(const CTrayIcon&) = delete;
  CTrayIcon& operator=(const CTrayIcon&) = delete;

  // Where the icon's mouse messages go: `message` to `hwnd` (wParam the id, lParam the mouse
  // message). A null window sends nothing.
  void SetNotificationWnd(HWND hwnd, UINT message);

  // Icon resource `resourceId` (0: no icon, which removes it) with its string as tooltip,
  // replaced by `tip` when one is given.
  BOOL SetIcon(UINT resourceId, LPCSTR tip = nullptr);
  // Shows, changes (`icon` not null) or removes (null) the icon; `tip` (optional) replaces the
  // tooltip. Returns what the shell returned, or TRUE when there was nothing to remove.
  BOOL SetIcon(HICON icon, LPCSTR tip);

  const NOTIFYICONDATA& Data() const { return m_nid; }

 private:
  void LoadTip(UINT id);

  NOTIFYICONDATA m_nid{};
  HINSTANCE m_hResources = nullptr;
};
