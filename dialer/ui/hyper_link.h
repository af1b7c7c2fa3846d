// A static text control that behaves as a web link: link, visited and hover colours, an
// underline while the mouse is over it (or always, or never), a hand cursor, the URL as its
// tooltip, and a click that opens the URL.
//
// Opening: the shell's "open" verb first; when the shell cannot, the command line registered
// for ".htm" documents is run with the URL in place of its "%1".
//
// The hover timer (id 100, every 100 ms) notices the mouse leaving, because a static control
// hears no more mouse messages once the pointer has left it.
#pragma once

#include <string>

#include "platform/window/gdi.h"
#include "platform/window/window.h"

class CXHyperLink {
 public:
  static constexpr UINT_PTR kHoverTimer = 100;
  static constexpr UINT kHoverPeriod = 100;  // ms
  static constexpr COLORREF kNoColour = 0xFFFFFFFF;
  static constexpr int kToolId = 1;

  CXHyperLink();
  virtual ~CXHyperLink();
  CXHyperLink(const CXHyperLink&) = delete;
  CXHyperLink& operator=(const CXHyperLink&) = delete;

  // Takes over control `id` of `dialog` (the subclassing of a dialog's static control).
  BOOL SubclassDlgItem(int id, HWND dialog);

  void SetURL(const std::string& url);
  const std::string& GetURL() const { return m_strURL; }
  // -1: underline only while the mouse is over the link; 0: never; 1: always.
  void SetUnderline(int mode);
  int GetUnderline() const { return m_nUnderline; }
  void SetVisited(bool visited);
  bool GetVisited() const { return m_bVisited; }
  void SetColours(COLORREF link, COLORREF visited, COLORREF hover, COLORREF background = kNoColour);
  void EnableAutoSize(bool on) { m_bAdjustToFit = on; }

  // The colour the text is drawn in now.
  COLORREF TextColour() const;
  // The brush the background is painted with (null: erased in the dialog face colour and the
  // text drawn transparently).
  HBRUSH BackgroundBrush() const { return m_hBackBrush; }
  // The colour the client area is erased with: the background colour, or the dialog face.
  COLORREF BackgroundColour() const;
  bool IsOver() const { return m_bOverControl; }
  HFONT CurrentFont() const;
  HCURSOR LinkCursor() const { return m_hLinkCursor; }
  const std::string& TooltipText() const { return m_strTip; }
  HWND GetSafeHwnd() const { return m_hWnd; }

  // Opens `url` as a click does; returns the shell's (or the fallback's) result.
  static HINSTANCE GotoURL(LPCSTR url, int showCommand);

 protected:
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);

 private:
  static LRESULT LinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
  void PreSubclassWindow();
  void PositionWindow();
  void OnMouseMove();
  void OnHoverTimer();
  void OnClicked();
  void ApplyFont(HFONT font);

  HWND m_hWnd = nullptr;
  WNDPROC m_pfnSuper = nullptr;

  COLORREF m_crLinkColour = RGB(0, 0, 238);
  COLORREF m_crVisitedColour = RGB(85, 26, 139);
  COLORREF m_crHoverColour = RGB(255, 0, 0);
  COLORREF m_crBackground = kNoColour;
  HBRUSH m_hBackBrush = nullptr;
  bool m_bOverControl = false;
  bool m_bVisited = false;
  int m_nUnderline = -1;
  bool m_bAdjustToFit = true;
  std::string m_strURL;
  HFONT m_hStdFont = nullptr;
  HFONT m_hUnderlineFont = nullptr;
  HFONT m_hShown = nullptr;
  HCURSOR m_hLinkCursor = nullptr;
  bool m_bToolTip = true;
  std::string m_strTip;  // the tooltip's text for tool 1 (the whole client area)
};
