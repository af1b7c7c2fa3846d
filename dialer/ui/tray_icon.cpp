#include "dialer/ui/tray_icon.h"

#include <cstring>

#include "platform/window/gdi.h"
#include "platform/window/resources.h"

CTrayIcon::CTrayIcon(UINT id, HINSTANCE resources) : m_hResources(resources) {
  std::memset(&m_nid, 0, sizeof m_nid);
  m_nid.cbSize = NOTIFYICONDATAA_V1_SIZE;
  m_nid.uID = id;
  LoadTip(id);
}

CTrayIcon::~CTrayIcon() { SetIcon(static_cast<HICON>(nullptr), ""); }

void CTrayIcon::LoadTip(UINT id) {
  // LoadString cuts to the buffer and leaves it empty when there is no such string.
  LoadString(m_hResources, id, m_nid.szTip, sizeof m_nid.szTip);
}

void CTrayIcon::SetNotificationWnd(HWND hwnd, UINT message) {
  m_nid.hWnd = hwnd;
  m_nid.uCallbackMessage = message;
}

BOOL CTrayIcon::SetIcon(UINT resourceId, LPCSTR tip) {
  HICON icon = nullptr;
  if (resourceId != 0) {
    LoadTip(resourceId);
    icon = static_cast<HICON>(LoadImage(m_hResources ? m_hResources : rv::res::ExecutableModule(),
                                        MAKEINTRESOURCE(resourceId), IMAGE_ICON, 0, 0, LR_SHARED));
  }
  if (tip) {
    std::strncpy(m_nid.szTip, tip, sizeof m_nid.szTip - 1);
    m_nid.szTip[sizeof m_nid.szTip - 1] = '\0';
  }
  return SetIcon(icon, nullptr);
}

BOOL CTrayIcon::SetIcon(HICON icon, LPCSTR tip) {
  DWORD operation;
  m_nid.uFlags = 0;
  if (icon) {
    operation = m_nid.hIcon ? NIM_MODIFY : NIM_ADD;
    m_nid.hIcon = icon;
    m_nid.uFlags |= NIF_ICON;
  } else {
    if (!m_nid.hIcon) return TRUE;  // nothing shown, nothing to remove
    operation = NIM_DELETE;
  }
  if (tip) {
    std::strncpy(m_nid.szTip, tip, sizeof m_nid.szTip - 1);
    m_nid.szTip[sizeof m_nid.szTip - 1] = '\0';
  }
  if (m_nid.szTip[0] != '\0') m_nid.uFlags |= NIF_TIP;
  if (m_nid.uCallbackMessage != 0 && m_nid.hWnd) m_nid.uFlags |= NIF_MESSAGE;

  const BOOL ok = Shell_NotifyIcon(operation, &m_nid);
  // After a removal, or when the shell refused, nothing stands in the notification area any
  // more: the next icon must be added, not changed.
  if (operation == NIM_DELETE || !ok) m_nid.hIcon = nullptr;
  return ok;
}
