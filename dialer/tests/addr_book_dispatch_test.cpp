// The address book wrapper over a real IDispatch: how each member is invoked (flags, argument
// order, the named put argument) and how results and failures come back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dialer/addr_book_dispatch.h"
#include "dialer/address_book.h"
#include "platform/com/object.h"
#include "platform/window/msgbox.h"

namespace {

// A control that serves the six members itself, checking how it is called.
class Control : public rv::com::Object<IDispatch> {
 public:
  // Entry takes 1-based indexes, and the middle entry is deliberately empty.
  std::vector<std::string> entries = {"alice.smith", "", "442071234567"};
  std::string file, editorTitle, editorClass;
  // When set, every Entry call fails with DISP_E_EXCEPTION.
  bool failEntries = false;

  // No type information and no name lookup, so the wrapper has to call each member by its DISPID.
  STDMETHODIMP GetTypeInfoCount(UINT* count) override {
    *count = 0;
    return S_OK;
  }
  STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }

  // Checks the flags and argument counts of each member; per IDispatch, rgvarg holds the arguments
  // in reverse order, which is why the editor's title is at index 1.
  STDMETHODIMP Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                      EXCEPINFO*, UINT*) override {
    auto text = [&](UINT i) { return rv::com::FromBstr(params->rgvarg[i].bstrVal); };
    switch (id) {
      case DISPID_ADDRBOOK_ADDRESSFILE:
        EXPECT_EQ(DISPATCH_PROPERTYPUT, flags);
        EXPECT_EQ(1u, params->cArgs);
        EXPECT_EQ(1u, params->cNamedArgs);
        // A property put has to name its single argument DISPID_PROPERTYPUT, or IDispatch does not
        // treat it as the new value.
        EXPECT_EQ(DISPID_PROPERTYPUT, params->rgdispidNamedArgs[0]);
        EXPECT_EQ(VT_BSTR, params->rgvarg[0].vt);
        file = text(0);
        return S_OK;
      case DISPID_ADDRBOOK_ENTRYCOUNT:
        EXPECT_EQ(DISPATCH_PROPERTYGET, flags);
        EXPECT_EQ(0u, params->cArgs);
        result->vt = VT_I2;  // a control may well answer with a 16-bit integer
        result->iVal = static_cast<SHORT>(entries.size());
        return S_OK;
      case DISPID_ADDRBOOK_ENTRY: {
        EXPECT_EQ(DISPATCH_METHOD, flags);
        EXPECT_EQ(1u, params->cArgs);
        EXPECT_EQ(VT_I4, params->rgvarg[0].vt);
        LONG i = params->rgvarg[0].lVal;
        // Indexes outside 1..size fail the same way as failEntries does.
        if (failEntries || i < 1 || i > static_cast<LONG>(entries.size())) return DISP_E_EXCEPTION;
        result->vt = VT_BSTR;
        result->bstrVal = rv::com::ToBstr(entries[i - 1]);
        return S_OK;
      }
      case DISPID_ADDRBOOK_SHOWEDITOR:
        EXPECT_EQ(DISPATCH_METHOD, flags);
        EXPECT_EQ(2u, params->cArgs);
        editorTitle = text(1);  // arguments arrive last first
        editorClass = text(0);
        // The editor adds an entry, so after the reload that follows it code 4 dials "carol".
        entries.push_back("carol");
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      case DISPID_ADDRBOOK_NEEDSCLOSE:
        EXPECT_EQ(DISPATCH_PROPERTYGET, flags);
        result->vt = VT_BOOL;
        result->boolVal = VARIANT_TRUE;
        return S_OK;
      case DISPID_ADDRBOOK_CLOSE:
        EXPECT_EQ(DISPATCH_METHOD, flags);
        EXPECT_EQ(0u, params->cArgs);
        closed = true;
        return S_OK;
    }
    // Any other DISPID is reported as DISP_E_MEMBERNOTFOUND, which the test sees passed straight
    // through.
    return DISP_E_MEMBERNOTFOUND;
  }
  bool closed = false;
};

class Owner : public IAddressBookOwner {
 public:
  std::string GetOwnerTitle() override { return "Halvic@Ringvale"; }
  bool GetOwnerClassName(std::string* name) override {
    *name = "#32770";
    return true;
  }
  void StopAutoHide() override {}
  void RearmAutoHide(UINT) override {}
};

// Counts live COM objects before and after: once the wrapper and book are gone and the test's own
// reference is dropped, the count is back where it was, so the wrapper released every reference it
// took.
TEST(AddrBookDispatch, TheSixMembersThroughIDispatch) {
  LONG objectsBefore = rv::com::ObjectCount().load();
  rv::com::ComPtr<Control> control = rv::com::MakeObject<Control>();
  {
    CAddrBookDispatch dispatch(control.Get());
    CAddressBook book{C_AddrBook(&dispatch)};
    rv::msgbox::ClearRecords();

    book.LoadAddressBook();
    // The file name is the program title plus ".adr".
    EXPECT_EQ("Halvic@Ringvale.adr", control->file);
    EXPECT_EQ(control->entries, book.AddressBookEntries);
    // Code 3 is an all-digit entry not starting with "00", so "+" is put in front.
    EXPECT_EQ("+442071234567", book.ExpandDialString("3"));

    Owner owner;
    book.OpenAddressBook(owner);
    EXPECT_EQ("Halvic@Ringvale", control->editorTitle);
    EXPECT_EQ("#32770", control->editorClass);
    EXPECT_EQ("carol", book.ExpandDialString("4"));

    EXPECT_TRUE(book.CloseAddressBookAtExit());
    EXPECT_TRUE(control->closed);

    // A failing member reaches the glue as a failure.
    control->failEntries = true;
    EXPECT_FALSE(book.ReloadAddressBook());
    ASSERT_EQ(1u, rv::msgbox::Records().size());
    EXPECT_EQ("Error AdressBook update", rv::msgbox::Records()[0].text);
    std::string text;
    // Called directly, Entry hands back the control's HRESULT unchanged.
    EXPECT_EQ(DISP_E_EXCEPTION, C_AddrBook(&dispatch).Entry(1, &text));
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND,
              dispatch.Invoke(0x60030099, AddrBookCall::Method, {}, nullptr));
  }
  // The wrapper gave its reference back.
  control = nullptr;
  EXPECT_EQ(objectsBefore, rv::com::ObjectCount().load());
}

}  // namespace
