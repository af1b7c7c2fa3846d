// One command to the VoIP client: built from the link's current state, sent once, dropped.
//
// Every send is preceded by a fresh discover broadcast. The client answers each broadcast with
// an attach message, so a dialer that was never attached, or whose client restarted, learns
// the API window again before the command leaves.
#pragma once

#include <string>

#include "platform/core/win_types.h"

class CSkypeCommand {
 public:
  CSkypeCommand() = default;

  // Keeps the three values; true only when all of them are set. A command is built and sent
  // only after Init succeeded.
  bool Init(UINT discoverMsg, HWND apiWindow, HWND ownWindow);

  // Discover broadcast, then WM_COPYDATA with the text (and its zero) to the API window.
  // False when the broadcast is answered with 0, there is no API window, the text is empty,
  // or the client refuses the text (the API window is then forgotten by this object).
  bool Send(const std::string& text);

  HWND GetApiWindow() const { return m_hApiWnd; }

 private:
  UINT m_nDiscoverMsg = 0;
  HWND m_hApiWnd = nullptr;
  HWND m_hOwnWnd = nullptr;
};
