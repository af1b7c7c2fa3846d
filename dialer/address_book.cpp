#include "dialer/address_book.h"

#include <new>
#include <stdexcept>

#include "dialer/decimal.h"
#include "dialer/settings/app_message_box.h"
#include "dialer/skype/skype_vocabulary.h"

namespace {

bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return true;
}

constexpr UINT kAutoHideSeconds = 60;

}  // namespace

std::string ExpandDialString(const std::vector<std::string>& entries, const std::string& dialled) {
  std::string target = dialled;
  std::int32_t code = ParseLeadingDecimal(dialled);
  if (code > 0 && static_cast<std::size_t>(code) <= entries.size() && !entries[code - 1].empty())
    target = entries[code - 1];
  if (target.size() > 3 && AllDigits(target) && target.compare(0, 2, g_szIntlPrefixTest) != 0)
    target = g_szIntlPrefix + target;
  return target;
}

void CAddressBook::LoadAddressBook() {
  // A control that refuses the name still gets asked for its entries; the reload reports a
  // control that does not answer.
  m_ctlAddrBook.SetAddressFile(std::string(g_szAppTitle) + ".adr");
  ReloadAddressBook();
}

bool CAddressBook::ReloadAddressBook() {
  LONG count = 0;
  bool ok = m_ctlAddrBook.GetEntryCount(&count) >= 0;
  // A negative count, or one too large to hold, is a control answering nonsense: treated as a
  // failed call rather than passed on to the list.
  if (ok && count < 0) ok = false;
  if (ok) {
    try {
      AddressBookEntries.resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
      ok = false;
    } catch (const std::length_error&) {
      ok = false;
    }
  }
  for (LONG i = 1; ok && i <= count; ++i) {
    std::string text;
    if (m_ctlAddrBook.Entry(i, &text) < 0) {
      ok = false;
      break;
    }
    AddressBookEntries[i - 1] = std::move(text);
  }
  if (!ok) AppMessageBox("Error AdressBook update", MB_OK);
  return ok;
}

void CAddressBook::OpenAddressBook(IAddressBookOwner& owner) {
  std::string title = owner.GetOwnerTitle();
  std::string className;
  if (owner.GetOwnerClassName(&className)) {
    owner.StopAutoHide();
    bool ignored = false;
    m_ctlAddrBook.ShowEditor(title, className, &ignored);  // a failure here is not reported
    owner.RearmAutoHide(kAutoHideSeconds);
  }
  ReloadAddressBook();
}

bool CAddressBook::CloseAddressBookAtExit() {
  bool needsClose = false;
  if (m_ctlAddrBook.GetNeedsClose(&needsClose) < 0) return false;
  if (needsClose && m_ctlAddrBook.Close() < 0) return false;
  return true;
}
