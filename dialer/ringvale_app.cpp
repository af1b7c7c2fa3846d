#include "dialer/ringvale_app.h"

#include <memory>

#include "dialer/ringvale_dlg.h"
#include "dialer/ui/help.h"
#include "platform/com/control_host.h"
#include "platform/process/process.h"
#include "platform/window/resources.h"

int CHalvicRingvaleApp::Run() {
  InitInstance();
  ExitInstance();
  if (m_bEndProcess) ExitProcess(static_cast<UINT>(m_nEndCode));
  return 0;
}

bool CHalvicRingvaleApp::InitInstance() {
  rv::com::EnableControlContainer();
  m_hAccelTable = LoadAccelerators(rv::res::ExecutableModule(), MAKEINTRESOURCE(IDR_ACCELERATOR));

  auto dlg = std::make_unique<CHalvicRingvaleDlg>();
  m_pMainWnd = dlg.get();
  dlg->SetMessageFilter([this](MSG* msg) { return ProcessMessageFilter(msg); });
  dlg->DoModal();
  m_bEndProcess = dlg->EndsProcess();
  m_nEndCode = dlg->ExitCode();
  // The dialog goes before anything else: its window and controls are already destroyed by
  // the modal loop's end; the object takes the tones and the tray record with it.
  m_pMainWnd = nullptr;
  dlg.reset();
  return false;
}

bool CHalvicRingvaleApp::ProcessMessageFilter(MSG* msg) {
  if (m_hAccelTable == nullptr || m_pMainWnd == nullptr || m_pMainWnd->GetSafeHwnd() == nullptr) return false;
  return TranslateAccelerator(m_pMainWnd->GetSafeHwnd(), m_hAccelTable, msg) != 0;
}

void CHalvicRingvaleApp::ExitInstance() { CloseHelpAtExit(); }
