#include "dialer/ui/hyper_link.h"

#include <cstdlib>
#include <cstring>

#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/window/controls.h"
#include "platform/window/msgbox.h"
#include "platform/window/pointer.h"

namespace {

constexpr const char* kSelfProp = "CXHyperLink";

// The default value of `key` below HKEY_CLASSES_ROOT, at most 260 bytes; false when it cannot
// be read.
bool ReadClassesDefault(const std::string& key, std::string* value) {
  HKEY h = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_QUERY_VALUE, &h) != ERROR_SUCCESS) return false;
  char data[260] = {};
  DWORD size = sizeof data;
  DWORD type = 0;
  const LONG rc = RegQueryValueEx(h, nullptr, nullptr, &type, reinterpret_cast<LPBYTE>(data), &size);
  RegCloseKey(h);
  if (rc != ERROR_SUCCESS || type != REG_SZ) return false;
  data[sizeof data - 1] = '\0';
  *value = data;
  return true;
}

// The size the text takes in `font`. The window layer draws nothing on a screen and so
// measures nothing: a character is taken at half the font's height, the usual average width
// of a proportional face.
SIZE MeasureText(const std::string& text, HFONT font) {
  LOGFONTA lf{};
  int height = 13;
  if (font && GetObject(font, sizeof lf, &lf) == sizeof lf && lf.lfHeight != 0) height = std::abs(lf.lfHeight);
  return SIZE{static_cast<LONG>(text.size()) * ((height + 1) / 2), height};
}

std::string WindowTextOf(HWND hwnd) {
  const int length = GetWindowTextLength(hwnd);
  std::string text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, '\0');
  text.resize(static_cast<std::size_t>(GetWindowText(hwnd, text.data(), static_cast<int>(text.size()))));
  return text;
}

}  // namespace

CXHyperLink::CXHyperLink() = default;

CXHyperLink::~CXHyperLink() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    KillTimer(m_hWnd, kHoverTimer);
    // Give the control back its own procedure before the fonts it shows go away.
    SetWindowLongPtr(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    RemoveProp(m_hWnd, kSelfProp);
    SendMessage(m_hWnd, WM_SETFONT, 0, FALSE);
  }
  if (m_hStdFont) DeleteObject(m_hStdFont);
  if (m_hUnderlineFont) DeleteObject(m_hUnderlineFont);
  if (m_hBackBrush) DeleteObject(m_hBackBrush);
}

BOOL CXHyperLink::SubclassDlgItem(int id, HWND dialog) {
  HWND hwnd = ::GetDlgItem(dialog, id);
  if (!hwnd || m_hWnd) return FALSE;
  m_hWnd = hwnd;
  SetProp(hwnd, kSelfProp, this);
  m_pfnSuper = reinterpret_cast<WNDPROC>(
      SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CXHyperLink::LinkProc)));
  PreSubclassWindow();
  return TRUE;
}

LRESULT CXHyperLink::LinkProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = static_cast<CXHyperLink*>(GetProp(hwnd, kSelfProp));
  if (!self) return DefWindowProc(hwnd, msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    // The window goes before the object: unhook, so the object never touches a dead handle.
    WNDPROC super = self->m_pfnSuper;
    KillTimer(hwnd, kHoverTimer);
    RemoveProp(hwnd, kSelfProp);
    SetWindowLongPtr(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(super));
    self->m_hWnd = nullptr;
    return CallWindowProc(super, hwnd, msg, wParam, lParam);
  }
  return self->WindowProc(msg, wParam, lParam);
}

LRESULT CXHyperLink::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEMOVE:
      OnMouseMove();
      return 0;
    case WM_TIMER:
      if (wParam == kHoverTimer) {
        OnHoverTimer();
        return 0;
      }
      break;
    case WM_SETCURSOR:
      if (m_hLinkCursor) {
        SetCursor(m_hLinkCursor);
        return TRUE;
      }
      break;
    case WM_LBUTTONDOWN: {
      // The control reports the click to its parent (SS_NOTIFY); the link acts on it itself.
      const LRESULT r = CallWindowProc(m_pfnSuper, m_hWnd, msg, wParam, lParam);
      if (m_hWnd) OnClicked();
      return r;
    }
  }
  return CallWindowProc(m_pfnSuper, m_hWnd, msg, wParam, lParam);
}

void CXHyperLink::PreSubclassWindow() {
  SetWindowLong(m_hWnd, GWL_STYLE, GetWindowLong(m_hWnd, GWL_STYLE) | static_cast<LONG>(SS_NOTIFY));

  const std::string text = WindowTextOf(m_hWnd);
  if (m_strURL.empty()) m_strURL = text;
  if (text.empty()) SetWindowText(m_hWnd, m_strURL.c_str());

  auto font = reinterpret_cast<HFONT>(SendMessage(m_hWnd, WM_GETFONT, 0, 0));
  if (!font) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (!font) font = static_cast<HFONT>(GetStockObject(SYSTEM_FONT));
  LOGFONTA lf{};
  if (font && GetObject(font, sizeof lf, &lf) == sizeof lf) {
    m_hStdFont = CreateFontIndirect(&lf);
    lf.lfUnderline = TRUE;
    m_hUnderlineFont = CreateFontIndirect(&lf);
  }
  ApplyFont(m_nUnderline == 1 ? m_hUnderlineFont : m_hStdFont);

  PositionWindow();

  // The system's hand cursor; every system this runs on has one.
  m_hLinkCursor = LoadCursor(nullptr, IDC_HAND);

  if (m_bToolTip) m_strTip = m_strURL;
}

void CXHyperLink::ApplyFont(HFONT font) {
  m_hShown = font;
  if (m_hWnd && font) SendMessage(m_hWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

HFONT CXHyperLink::CurrentFont() const { return m_hShown; }

void CXHyperLink::PositionWindow() {
  if (!m_hWnd || !m_bAdjustToFit) return;
  RECT wnd{}, client{};
  GetWindowRect(m_hWnd, &wnd);
  GetClientRect(m_hWnd, &client);
  HWND parent = GetParent(m_hWnd);
  if (parent) {
    POINT corners[2] = {{wnd.left, wnd.top}, {wnd.right, wnd.bottom}};
    ScreenToClient(parent, &corners[0]);
    ScreenToClient(parent, &corners[1]);
    wnd = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  SIZE extent = MeasureText(WindowTextOf(m_hWnd), m_hUnderlineFont ? m_hUnderlineFont : m_hStdFont);
  extent.cx += (wnd.right - wnd.left) - (client.right - client.left);
  extent.cy += (wnd.bottom - wnd.top) - (client.bottom - client.top);

  const DWORD style = static_cast<DWORD>(GetWindowLong(m_hWnd, GWL_STYLE));
  const LONG width = wnd.right - wnd.left;
  const LONG height = wnd.bottom - wnd.top;
  if (style & SS_CENTERIMAGE) {
    const LONG dy = (height - extent.cy) / 2;
    wnd.top += dy;
    wnd.bottom = wnd.top + extent.cy;
  } else {
    wnd.bottom = wnd.top + extent.cy;
  }
  if ((style & SS_TYPEMASK) == SS_CENTER) {
    const LONG dx = (width - extent.cx) / 2;
    wnd.left += dx;
    wnd.right = wnd.left + extent.cx;
  } else if ((style & SS_TYPEMASK) == SS_RIGHT) {
    wnd.left = wnd.right - extent.cx;
  } else {
    wnd.right = wnd.left + extent.cx;
  }
  SetWindowPos(m_hWnd, nullptr, wnd.left, wnd.top, wnd.right - wnd.left, wnd.bottom - wnd.top, SWP_NOZORDER);
}

void CXHyperLink::SetURL(const std::string& url) {
  m_strURL = url;
  if (m_hWnd) {
    PositionWindow();
    if (m_bToolTip) m_strTip = url;
  }
}

void CXHyperLink::SetUnderline(int mode) {
  if (mode == m_nUnderline) return;
  m_nUnderline = mode;
  if (m_hWnd) {
    ApplyFont(mode == 1 ? m_hUnderlineFont : m_hStdFont);
    InvalidateRect(m_hWnd, nullptr, FALSE);
  }
}

void CXHyperLink::SetVisited(bool visited) {
  m_bVisited = visited;
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, FALSE);
}

void CXHyperLink::SetColours(COLORREF link, COLORREF visited, COLORREF hover, COLORREF background) {
  m_crLinkColour = link;
  m_crVisitedColour = visited;
  m_crHoverColour = hover;
  m_crBackground = background;
  if (m_hBackBrush) DeleteObject(m_hBackBrush);
  m_hBackBrush = background == kNoColour ? nullptr : CreateSolidBrush(background);
  if (m_hWnd) InvalidateRect(m_hWnd, nullptr, TRUE);
}

COLORREF CXHyperLink::TextColour() const {
  if (m_bOverControl) return m_crHoverColour;
  return m_bVisited ? m_crVisitedColour : m_crLinkColour;
}

COLORREF CXHyperLink::BackgroundColour() const {
  return m_crBackground == kNoColour ? GetSysColor(COLOR_3DFACE) : m_crBackground;
}

void CXHyperLink::OnMouseMove() {
  if (m_bOverControl) return;
  m_bOverControl = true;
  if (m_nUnderline == -1) ApplyFont(m_hUnderlineFont);
  InvalidateRect(m_hWnd, nullptr, FALSE);
  SetTimer(m_hWnd, kHoverTimer, kHoverPeriod, nullptr);
}

void CXHyperLink::OnHoverTimer() {
  POINT p{};
  GetCursorPos(&p);
  ScreenToClient(m_hWnd, &p);
  RECT client{};
  GetClientRect(m_hWnd, &client);
  if (p.x >= client.left && p.x < client.right && p.y >= client.top && p.y < client.bottom) return;
  m_bOverControl = false;
  KillTimer(m_hWnd, kHoverTimer);
  if (m_nUnderline != 1) ApplyFont(m_hStdFont);
  // The underline is drawn just below the text: repaint a little beyond the client area.
  client.bottom += 10;
  InvalidateRect(m_hWnd, &client, FALSE);
}

void CXHyperLink::OnClicked() {
  m_bOverControl = false;
  const auto result = reinterpret_cast<INT_PTR>(GotoURL(m_strURL.c_str(), SW_SHOWNORMAL));
  m_bVisited = result > 32;
  if (m_bVisited) {
    SetVisited(true);
  } else {
    MessageBeep(MB_ICONEXCLAMATION);
  }
}

HINSTANCE CXHyperLink::GotoURL(LPCSTR url, int showCommand) {
  HINSTANCE result = ShellExecute(nullptr, "open", url, nullptr, nullptr, showCommand);
  if (reinterpret_cast<INT_PTR>(result) > 32) return result;

  // The shell could not: run the registered HTML viewer on the address directly.
  std::string type;
  std::string command;
  if (!ReadClassesDefault(".htm", &type) || !ReadClassesDefault(type + "\\shell\\open\\command", &command))
    return result;
  std::size_t cut = command.find("\"%1\"");
  if (cut == std::string::npos) cut = command.find("%1");
  if (cut != std::string::npos) command.resize(cut);
  command += " ";
  command += url;
  return reinterpret_cast<HINSTANCE>(static_cast<INT_PTR>(WinExec(command.c_str(), static_cast<UINT>(showCommand))));
}
