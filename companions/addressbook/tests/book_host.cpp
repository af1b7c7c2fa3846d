// A host of the address book control for the cross-process tests, in the way the dialer hosts
// it: a top-level window (class "RvBookHost", title "Book Host") owns the editor.
//
//   book_host FILE LOG     names the book FILE, prints "READY <hwnd> 0", opens the editor and,
//                          once it is closed, writes "RESULT <0|1> <EntryCount>" to LOG and ends
#include <cstdio>
#include <string>

#include "companions/addressbook/addressbook_ids.h"
#include "platform/com/com.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  if (CoInitialize(nullptr) != S_OK) return 3;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProc;
  wc.lpszClassName = "RvBookHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, "RvBookHost", "Book Host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                             nullptr, nullptr, nullptr);
  rv::com::ComPtr<IDispatch> book;
  if (!host || CoCreateInstance(addressbook::CLSID_AddressBook, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                book.PutVoid()) != S_OK)
    return 4;
  rv::com::PutProperty(book.Get(), addressbook::dispidAddressFile, rv::com::Variant(std::string_view(argv[1])));
  std::printf("READY %llu 0\n", static_cast<unsigned long long>(reinterpret_cast<ULONG_PTR>(host)));
  std::fflush(stdout);

  const rv::com::CallResult shown = rv::com::CallMember(
      book.Get(), addressbook::dispidShowEditor, {rv::com::Variant("Book Host"), rv::com::Variant("RvBookHost")});
  const rv::com::CallResult count = rv::com::GetProperty(book.Get(), addressbook::dispidEntryCount);
  if (std::FILE* log = std::fopen(argv[2], "w")) {
    std::fprintf(log, "RESULT %d %ld\n", shown.value.vt == VT_BOOL && shown.value.boolVal == VARIANT_TRUE ? 1 : 0,
                 count.value.vt == VT_I4 ? static_cast<long>(count.value.lVal) : -1L);
    std::fclose(log);
  }
  book.Reset();
  DestroyWindow(host);
  CoUninitialize();
  return 0;
}
