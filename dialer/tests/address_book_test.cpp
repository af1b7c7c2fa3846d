// The address book glue: dial-string expansion, and the dialer's copy of the control's entries
// kept through the six dispatch members.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "dialer/address_book.h"
#include "platform/window/msgbox.h"

namespace {

// The raw HRESULTs of DISP_E_EXCEPTION and DISP_E_MEMBERNOTFOUND; both are negative, that is,
// failures.
constexpr HRESULT kDispException = static_cast<HRESULT>(0x80020009);
constexpr HRESULT kMemberNotFound = static_cast<HRESULT>(0x80020003);

// A control that answers the six members by identifier, checks the kind of call and the
// argument types, and fails on demand.
class FakeAddressBook : public IAddrBookDispatch {
 public:
  std::vector<std::string> entries;
  std::string file;
  bool needsClose = false;
  int closes = 0;
  // Indexes start at 1, so the default of 0 never forces a failure.
  LONG failEntry = 0;       // Entry(i) fails for this index
  bool failCount = false;
  LONG countOverride = -1;  // >= 0 or set with useCountOverride
  bool useCountOverride = false;
  std::vector<std::string> calls;  // "ShowEditor(title,class)" etc.
  // When not empty, it replaces the entries at the moment ShowEditor runs.
  std::vector<std::string> afterEditor;  // entries once the editor has run

  // Returns 0 for success and records every call in order, so tests can check the exact sequence
  // of members used.
  HRESULT Invoke(LONG id, AddrBookCall kind, const std::vector<AddrBookValue>& args,
                 AddrBookValue* result) override {
    auto str = [&](std::size_t i) { return std::get<std::string>(args.at(i)); };
    switch (id) {
      case DISPID_ADDRBOOK_ADDRESSFILE:
        EXPECT_EQ(AddrBookCall::Put, kind);
        file = str(0);
        calls.push_back("AddressFile=" + file);
        return 0;
      case DISPID_ADDRBOOK_ENTRYCOUNT:
        EXPECT_EQ(AddrBookCall::Get, kind);
        EXPECT_TRUE(args.empty());
        calls.push_back("EntryCount");
        if (failCount) return kDispException;
        *result = useCountOverride ? countOverride : static_cast<LONG>(entries.size());
        return 0;
      case DISPID_ADDRBOOK_ENTRY: {
        EXPECT_EQ(AddrBookCall::Method, kind);
        LONG i = std::get<LONG>(args.at(0));
        calls.push_back("Entry(" + std::to_string(i) + ")");
        if (i == failEntry || i < 1 || i > static_cast<LONG>(entries.size())) return kDispException;
        *result = entries[i - 1];
        return 0;
      }
      case DISPID_ADDRBOOK_SHOWEDITOR:
        EXPECT_EQ(AddrBookCall::Method, kind);
        calls.push_back("ShowEditor(" + str(0) + "," + str(1) + ")");
        if (!afterEditor.empty()) entries = afterEditor;
        *result = true;
        return 0;
      case DISPID_ADDRBOOK_NEEDSCLOSE:
        EXPECT_EQ(AddrBookCall::Get, kind);
        calls.push_back("NeedsClose");
        *result = needsClose;
        return 0;
      case DISPID_ADDRBOOK_CLOSE:
        EXPECT_EQ(AddrBookCall::Method, kind);
        calls.push_back("Close");
        ++closes;
        return 0;
    }
    return kMemberNotFound;
  }
};

// classReadable = false makes the class name unreadable; the auto-hide calls are recorded in
// order.
class Owner : public IAddressBookOwner {
 public:
  bool classReadable = true;
  std::vector<std::string> calls;
  std::string GetOwnerTitle() override { return "Halvic@Ringvale 2.0"; }
  bool GetOwnerClassName(std::string* name) override {
    if (!classReadable) return false;
    *name = "#32770";
    return true;
  }
  void StopAutoHide() override { calls.push_back("stop"); }
  void RearmAutoHide(UINT seconds) override { calls.push_back("rearm " + std::to_string(seconds)); }
};

// Texts of the recorded message boxes, in the order they were shown.
std::vector<std::string> BoxTexts() {
  std::vector<std::string> texts;
  for (const auto& r : rv::msgbox::Records()) texts.push_back(r.text);
  return texts;
}

// A leading number (zeros allowed, trailing characters ignored) within 1..size that names a
// non-empty entry is replaced by that entry; anything else is dialled as typed. In these cases "+"
// is added only to all-digit results of four or more characters not starting with "00".
TEST(ExpandDialString, Examples) {
  const std::vector<std::string> book = {"", "alice.smith", "442071234567"};
  const struct {
    const char* dialled;
    const char* target;
  } cases[] = {
      {"2", "alice.smith"},
      {"3", "+442071234567"},
      {"03", "+442071234567"},
      {"4", "4"},                   // one past the last entry
      {"123", "123"},
      {"1234", "+1234"},
      {"00441234", "00441234"},
      {"0123456", "+0123456"},
      {"1", "1"},                   // empty entry: dialled as typed
      {"0", "0"},
      {"*3", "*3"},                 // never looked up, never prefixed
      {"#3", "#3"},
      {"3#", "+442071234567"},      // leading number only
      {"2*5", "alice.smith"},
      {"-3", "-3"},
      {"99999999999999999999", "+99999999999999999999"},   // clamped code, beyond the list
      {"-99999999999999999999", "-99999999999999999999"},
      {"", ""},
      {"12A4", "12A4"},
  };
  for (const auto& c : cases) {
    // Names the dialled string in any failure message from this loop.
    SCOPED_TRACE(c.dialled);
    EXPECT_EQ(c.target, ExpandDialString(book, c.dialled));
  }
}

// Stored entries go through the same prefix rule: "1234" gains "+", while "00…", "+…", "123",
// "*55" and "bob" stay as stored; with an empty book only the prefix rule applies.
TEST(ExpandDialString, EntriesAreCalledAsStoredOrPrefixed) {
  const std::vector<std::string> book = {"00493012345", "+4930123", "123", "1234", "*55", "bob"};
  EXPECT_EQ("00493012345", ExpandDialString(book, "1"));
  EXPECT_EQ("+4930123", ExpandDialString(book, "2"));
  EXPECT_EQ("123", ExpandDialString(book, "3"));
  EXPECT_EQ("+1234", ExpandDialString(book, "4"));
  EXPECT_EQ("*55", ExpandDialString(book, "5"));
  EXPECT_EQ("bob", ExpandDialString(book, "6"));
  EXPECT_EQ("5", ExpandDialString({}, "5"));
  EXPECT_EQ("+55555", ExpandDialString({}, "55555"));
}

// gtest builds a new fixture per test, so each test gets a fresh fake control and a book wrapping
// it through C_AddrBook.
class AddressBookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rv::msgbox::ClearRecords();
    rv::msgbox::ClearAnswers();
  }
  FakeAddressBook control;
  CAddressBook book{C_AddrBook(&control)};
};

// Loading names the file first, then asks the count, then reads entries 1..n in order.
TEST_F(AddressBookTest, LoadNamesTheFileAndCopiesEntries) {
  control.entries = {"alice.smith", "", "442071234567"};
  book.LoadAddressBook();
  EXPECT_EQ((std::vector<std::string>{"AddressFile=Halvic@Ringvale.adr", "EntryCount", "Entry(1)",
                                      "Entry(2)", "Entry(3)"}),
            control.calls);
  EXPECT_EQ(control.entries, book.AddressBookEntries);
  EXPECT_EQ("+442071234567", book.ExpandDialString("3"));
  EXPECT_TRUE(BoxTexts().empty());
}

// The list is resized to the new count before reading, so after Entry(2) fails entry 1 is new and
// entries 2 and 3 keep their old text; one OK box with the program title reports it.
TEST_F(AddressBookTest, FailedEntryStopsAndKeepsWhatWasRead) {
  book.AddressBookEntries = {"old1", "old2", "old3", "old4", "old5"};
  control.entries = {"n1", "n2", "n3"};
  control.failEntry = 2;
  EXPECT_FALSE(book.ReloadAddressBook());
  // New size, the entry read before the failure, the old text where nothing was read.
  EXPECT_EQ((std::vector<std::string>{"n1", "old2", "old3"}), book.AddressBookEntries);
  EXPECT_EQ(control.calls.back(), "Entry(2)");
  EXPECT_EQ((std::vector<std::string>{"Error AdressBook update"}), BoxTexts());
  ASSERT_EQ(1u, rv::msgbox::Records().size());
  EXPECT_EQ("Halvic@Ringvale", rv::msgbox::Records()[0].caption);
  EXPECT_EQ(MB_OK, rv::msgbox::Records()[0].flags);
}

// A failing count, -1 and the lowest LONG are all failures that leave the list alone, each with
// its own box; a count of 0 succeeds and empties the list.
TEST_F(AddressBookTest, UnusableCountsAreFailuresThatKeepTheList) {
  book.AddressBookEntries = {"keep"};
  control.failCount = true;
  EXPECT_FALSE(book.ReloadAddressBook());
  control.failCount = false;
  control.useCountOverride = true;
  // The lowest LONG is written as -2147483647 - 1 because 2147483648 does not fit a LONG literal.
  for (LONG n : {LONG{-1}, LONG{-2147483647 - 1}}) {
    control.countOverride = n;
    EXPECT_FALSE(book.ReloadAddressBook());
  }
  EXPECT_EQ(std::vector<std::string>{"keep"}, book.AddressBookEntries);
  EXPECT_EQ(std::vector<std::string>(3, "Error AdressBook update"), BoxTexts());

  control.countOverride = 0;
  EXPECT_TRUE(book.ReloadAddressBook());
  EXPECT_TRUE(book.AddressBookEntries.empty());
  EXPECT_EQ("5", book.ExpandDialString("5"));
}

// Opening stops auto-hide, shows the editor with the owner's title and class, rearms auto-hide
// with 60 and reloads, so the code added in the editor works at once.
TEST_F(AddressBookTest, OpenShowsEditorAroundAutoHideAndReloads) {
  control.entries = {"old"};
  book.ReloadAddressBook();
  control.afterEditor = {"old", "carol"};
  Owner owner;
  control.calls.clear();
  book.OpenAddressBook(owner);
  EXPECT_EQ((std::vector<std::string>{"stop", "rearm 60"}), owner.calls);
  EXPECT_EQ("ShowEditor(Halvic@Ringvale 2.0,#32770)", control.calls.front());
  // The code added in the editor works at once.
  EXPECT_EQ("carol", book.ExpandDialString("2"));

  // Without the class name the editor is skipped, but the list is still refreshed.
  Owner noClass;
  noClass.classReadable = false;
  control.calls.clear();
  book.OpenAddressBook(noClass);
  EXPECT_TRUE(noClass.calls.empty());
  EXPECT_EQ("EntryCount", control.calls.front());
}

// With a control present, closing at exit succeeds and calls Close only when NeedsClose says so;
// without a control it fails.
TEST_F(AddressBookTest, CloseAtExitOnlyWhenNeeded) {
  EXPECT_TRUE(book.CloseAddressBookAtExit());
  EXPECT_EQ(0, control.closes);
  control.needsClose = true;
  EXPECT_TRUE(book.CloseAddressBookAtExit());
  EXPECT_EQ(1, control.closes);

  C_AddrBook none(nullptr);
  EXPECT_FALSE(CAddressBook(none).CloseAddressBookAtExit());
}

// A control answering with the wrong type is a failed call, not a crash.
TEST(C_AddrBook, WrongResultTypeIsAFailure) {
  // Answers every call with a string; getters expecting a LONG or a bool return a failure and
  // leave their output, here 99, untouched.
  struct Liar : IAddrBookDispatch {
    HRESULT Invoke(LONG, AddrBookCall, const std::vector<AddrBookValue>&,
                   AddrBookValue* result) override {
      *result = std::string("seven");
      return 0;
    }
  } liar;
  C_AddrBook wrapper(&liar);
  LONG count = 99;
  EXPECT_LT(wrapper.GetEntryCount(&count), 0);
  EXPECT_EQ(99, count);
  bool needs = false;
  EXPECT_LT(wrapper.GetNeedsClose(&needs), 0);
}

}  // namespace
