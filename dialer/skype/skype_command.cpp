/*
 * Sends one text command to the client's API window. A synchronous discover broadcast goes first,
 * then WM_COPYDATA from the dialer's own window.
 */
#include "dialer/skype/skype_command.h"

#include <vector>

#include "platform/window/window.h"

bool CSkypeCommand::Init(UINT discoverMsg, HWND apiWindow, HWND ownWindow) {
  m_nDiscoverMsg = discoverMsg;
  m_hApiWnd = apiWindow;
  m_hOwnWnd = ownWindow;
  return m_nDiscoverMsg != 0 && m_hApiWnd != nullptr && m_hOwnWnd != nullptr;
}

bool CSkypeCommand::Send(const std::string& text) {
  // SendMessage to HWND_BROADCAST waits for every top-level window. A zero result stops the
  // command before anything is sent, even for empty text.
  if (SendMessage(HWND_BROADCAST, m_nDiscoverMsg, reinterpret_cast<WPARAM>(m_hOwnWnd), 0) == 0) return false;
  if (m_hApiWnd == nullptr) return false;
  if (text.empty()) return false;

  std::vector<char> bytes(text.begin(), text.end());
  bytes.push_back('\0');
  COPYDATASTRUCT cds{};
  cds.dwData = 0;
  cds.cbData = static_cast<DWORD>(bytes.size());
  cds.lpData = bytes.data();
  if (SendMessage(m_hApiWnd, WM_COPYDATA, reinterpret_cast<WPARAM>(m_hOwnWnd), reinterpret_cast<LPARAM>(&cds)) != 0)
    return true;
  m_hApiWnd = nullptr;
  return false;
}
