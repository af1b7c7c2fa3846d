/*
 * Shows message boxes under the dialer's title, owned by the window last stored in an atomic
 * handle.
 */
#include "dialer/settings/app_message_box.h"

#include <atomic>

#include "dialer/skype/skype_vocabulary.h"

namespace {
std::atomic<HWND> g_hMessageOwner{nullptr};
}

int AppMessageBox(LPCSTR text, UINT flags) {
  return MessageBox(g_hMessageOwner.load(), text, g_szAppTitle, flags);
}

void SetAppMessageBoxOwner(HWND owner) { g_hMessageOwner.store(owner); }
