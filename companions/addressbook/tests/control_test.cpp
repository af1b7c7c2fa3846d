// The address book control as a host meets it: registered with regsvr32 into a temporary
// prefix, created by CLSID, driven by DISPID; and the file format on its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "companions/addressbook/address_file.h"
#include "companions/addressbook/addressbook_ids.h"
#include "platform/com/com.h"
#include "platform/window/automation.h"
#include "platform/window/controls.h"
#include "platform/window/window.h"
#include "platform/window/msgbox.h"

using rv::com::ComPtr;
using namespace addressbook;

namespace {

std::string g_prefix;

int RunRegsvr32(const std::string& args) {
  const char* bin = std::getenv("RV_BIN_DIR");
  std::string command = std::string(bin != nullptr ? bin : ".") + "/regsvr32 " + args + " >/dev/null 2>&1";
  int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string BookPath(const std::string& name) { return g_prefix + "/addressbook/" + name; }

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string g_session;
DWORD g_editorThread = 0;

// When no editor shows up, end the modal loop on the test thread so a fault fails the test
// instead of hanging it.
void LeaveEditor() {
  if (g_editorThread) PostThreadMessage(g_editorThread, WM_QUIT, 0, 0);
}

class AddressBookTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    char dir[] = "/tmp/rv-addressbook-XXXXXX";
    ASSERT_NE(::mkdtemp(dir), nullptr);
    g_prefix = dir;
    ::setenv("RINGVALE_PREFIX", dir, 1);
    // A session of our own, so automation finds this process's editor and no other.
    char session[] = "/tmp/rv-addressbook-session-XXXXXX";
    ASSERT_NE(::mkdtemp(session), nullptr);
    g_session = session;
    ::setenv("RINGVALE_SESSION", session, 1);
    ASSERT_EQ(RunRegsvr32(std::string("/s ") + RV_ADDRESSBOOK), 0);
  }
  static void TearDownTestSuite() {
    EXPECT_EQ(RunRegsvr32(std::string("/u /s ") + RV_ADDRESSBOOK), 0);
    std::filesystem::remove_all(g_prefix);
    std::filesystem::remove_all(g_session);
  }

  void SetUp() override {
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    ASSERT_EQ(CoCreateInstance(CLSID_AddressBook, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, control_.PutVoid()),
              S_OK);
    rv::msgbox::ClearRecords();
    g_editorThread = GetCurrentThreadId();
  }
  void TearDown() override {
    control_.Reset();
    CoFreeUnusedLibraries();
    CoUninitialize();
  }

  rv::com::CallResult SetFile(const std::string& name) {
    return rv::com::PutProperty(control_.Get(), dispidAddressFile, rv::com::Variant(std::string_view(name)));
  }
  LONG Count() {
    rv::com::CallResult r = rv::com::GetProperty(control_.Get(), dispidEntryCount);
    EXPECT_EQ(r.hr, S_OK);
    return r.value.vt == VT_I4 ? r.value.lVal : -999;
  }
  std::string Entry(LONG index) {
    rv::com::CallResult r = rv::com::CallMember(control_.Get(), dispidEntry, {rv::com::Variant(index)});
    EXPECT_EQ(r.hr, S_OK) << "entry " << index;
    return r.value.vt == VT_BSTR ? rv::com::FromBstr(r.value.bstrVal) : "<not a string>";
  }
  bool NeedsClose() {
    rv::com::CallResult r = rv::com::GetProperty(control_.Get(), dispidNeedsClose);
    EXPECT_EQ(r.hr, S_OK);
    return r.value.vt == VT_BOOL && r.value.boolVal == VARIANT_TRUE;
  }

  ComPtr<IDispatch> control_;
};

TEST_F(AddressBookTest, ReadsTheEntriesOfTheNamedFileInCodeOrder) {
  WriteFile(BookPath("Halvic@Ringvale.adr"),
            "# speed dials\r\n3=442071234567\r\n\r\n1=+15551234\n2=alice.smith\n5= spaced name \n");
  EXPECT_EQ(SetFile("Halvic@Ringvale.adr").hr, S_OK);
  ASSERT_EQ(Count(), 5);
  EXPECT_EQ(Entry(1), "+15551234");
  EXPECT_EQ(Entry(2), "alice.smith");
  EXPECT_EQ(Entry(3), "442071234567");
  EXPECT_EQ(Entry(4), "");  // a code with nothing stored
  EXPECT_EQ(Entry(5), " spaced name ");
  EXPECT_FALSE(NeedsClose());
  EXPECT_EQ(rv::com::CallMember(control_.Get(), dispidClose).hr, S_OK);

  // Indexes outside the book are the control's error, not an empty answer.
  for (LONG bad : {0, 6, -1}) {
    rv::com::CallResult r = rv::com::CallMember(control_.Get(), dispidEntry, {rv::com::Variant(bad)});
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << bad;
    EXPECT_EQ(r.excep.scode, kErrBadIndex) << bad;
  }
}

TEST_F(AddressBookTest, AMissingFileIsAnEmptyBookAndIsNotCreated) {
  EXPECT_EQ(SetFile("nobody.adr").hr, S_OK);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(NeedsClose());
  EXPECT_FALSE(std::filesystem::exists(BookPath("nobody.adr")));
}

TEST_F(AddressBookTest, ADamagedFileGivesTheErrorAnEmptyBookAndStaysUntouched) {
  const std::string damaged[] = {
      "1=+441234\nthis line has no code\n",
      "1=+441234\n1=again\n",
      "0=zero is no code\n",
      "10000=too long a code\n",
      "-1=signed\n",
      std::string("1=nul\0inside\n", 13),
  };
  int n = 0;
  for (const std::string& text : damaged) {
    const std::string name = "damaged" + std::to_string(n++) + ".adr";
    WriteFile(BookPath(name), text);
    rv::com::CallResult r = SetFile(name);
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << name;
    EXPECT_EQ(r.excep.scode, kErrBadFileFormat) << name;
    EXPECT_NE(r.Description().find(name), std::string::npos) << r.Description();
    EXPECT_EQ(Count(), 0) << name;
    EXPECT_FALSE(NeedsClose()) << name;
    EXPECT_EQ(rv::com::CallMember(control_.Get(), dispidClose).hr, S_OK);
    EXPECT_EQ(ReadFile(BookPath(name)), text) << name;
  }

  // A good file named afterwards replaces the empty book.
  WriteFile(BookPath("good.adr"), "1=alice\n");
  EXPECT_EQ(SetFile("good.adr").hr, S_OK);
  EXPECT_EQ(Count(), 1);
}

TEST_F(AddressBookTest, AFileThatCannotBeReadGivesTheErrorAndAnEmptyBook) {
  WriteFile(BookPath("good.adr"), "1=alice\n");
  ASSERT_EQ(SetFile("good.adr").hr, S_OK);
  std::filesystem::create_directories(BookPath("folder.adr"));
  rv::com::CallResult r = SetFile("folder.adr");
  EXPECT_EQ(r.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(r.excep.scode, kErrPathAccess);
  EXPECT_EQ(Count(), 0);
  EXPECT_TRUE(std::filesystem::is_directory(BookPath("folder.adr")));
}

TEST_F(AddressBookTest, RefusesNamesThatLeaveTheAddressBookFolder) {
  WriteFile(g_prefix + "/outside.adr", "1=secret\n");
  for (const char* name : {"../outside.adr", "sub/x.adr", "..", "", "a\\b.adr", "c:x.adr"}) {
    rv::com::CallResult r = SetFile(name);
    EXPECT_EQ(r.hr, DISP_E_EXCEPTION) << name;
    EXPECT_EQ(r.excep.scode, kErrBadFileName) << name;
    EXPECT_EQ(Count(), 0) << name;
  }
}

TEST_F(AddressBookTest, TheEditorListsTheEntriesAndCancelChangesNothing) {
  const std::string text = "2=alice.smith\n3=442071234567\n";
  WriteFile(BookPath("edit.adr"), text);
  ASSERT_EQ(SetFile("edit.adr").hr, S_OK);

  // The editor is modal on this thread; a person reads it and presses Cancel.
  std::string shown;
  std::string error;
  std::thread person([&] {
    HWND editor = rv::automation::WaitWindow("#32770", "Address Book", 5000);
    if (editor == nullptr) return LeaveEditor();
    rv::automation::ControlState state;
    if (rv::automation::ReadControl(editor, IDC_ENTRIES, &state, &error)) shown = state.text;
    rv::automation::Click(editor, 2, &error);
  });
  rv::com::CallResult r = rv::com::CallMember(control_.Get(), dispidShowEditor,
                                              {rv::com::Variant("Halvic@Ringvale"), rv::com::Variant("NoSuchClass")});
  person.join();
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value.vt, VT_BOOL);
  EXPECT_EQ(r.value.boolVal, VARIANT_FALSE);
  EXPECT_NE(shown.find("2=alice.smith\r\n3=442071234567\r\n"), std::string::npos) << shown << error;
  EXPECT_EQ(Count(), 3);
  EXPECT_FALSE(NeedsClose());
  EXPECT_EQ(ReadFile(BookPath("edit.adr")), text);
}

// A person in the editor: types `typed` at the start of the list (the caret's place when it
// opens) and presses `button`. Runs on its own thread while the editor's modal loop runs here.
void Edit(const std::string& typed, int button, std::string* error) {
  HWND editor = rv::automation::WaitWindow("#32770", "Address Book", 5000);
  if (editor == nullptr) {
    *error = "no editor";
    return LeaveEditor();
  }
  HWND edit = rv::automation::Target(editor, IDC_ENTRIES, error);
  for (char c : typed) rv::automation::Send(edit, WM_CHAR, static_cast<BYTE>(c), 0, nullptr, error);
  rv::automation::Click(editor, button, error);
}

TEST_F(AddressBookTest, OkInTheEditorSavesAtOnceAndAFailedSaveIsLeftForClose) {
  WriteFile(BookPath("ok.adr"), "2=alice.smith\n");
  ASSERT_EQ(SetFile("ok.adr").hr, S_OK);
  const auto show = [&] {
    return rv::com::CallMember(control_.Get(), dispidShowEditor,
                               {rv::com::Variant("Halvic@Ringvale"), rv::com::Variant("")});
  };

  std::string error;
  std::thread person(Edit, "1=bob\r", 1, &error);
  rv::com::CallResult r = show();
  person.join();
  ASSERT_EQ(r.hr, S_OK) << error;
  EXPECT_EQ(r.value.boolVal, VARIANT_TRUE);
  ASSERT_EQ(Count(), 2);
  EXPECT_EQ(Entry(1), "bob");
  EXPECT_EQ(Entry(2), "alice.smith");
  EXPECT_FALSE(NeedsClose());
  std::vector<std::string> saved;
  EXPECT_EQ(Load(BookPath("ok.adr"), &saved, &error), LoadResult::kOk);
  EXPECT_EQ(saved, (std::vector<std::string>{"bob", "alice.smith"}));

  // The next save cannot finish: the user is told, the file keeps the last saved book, and
  // NeedsClose asks for the Close that retries.
  std::filesystem::create_directories(BookPath("ok.adr.new"));
  rv::msgbox::ClearRecords();
  std::thread again(Edit, "3=carol\r", 1, &error);
  r = show();
  again.join();
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(NeedsClose());
  ASSERT_EQ(rv::msgbox::Records().size(), 1u);
  EXPECT_NE(rv::msgbox::Records()[0].text.find("could not be saved"), std::string::npos);
  EXPECT_EQ(Load(BookPath("ok.adr"), &saved, &error), LoadResult::kOk);
  EXPECT_EQ(saved.size(), 2u);
  rv::com::CallResult closed = rv::com::CallMember(control_.Get(), dispidClose);
  EXPECT_EQ(closed.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(closed.excep.scode, kErrPathAccess);
  EXPECT_TRUE(NeedsClose());

  std::filesystem::remove_all(BookPath("ok.adr.new"));
  EXPECT_EQ(rv::com::CallMember(control_.Get(), dispidClose).hr, S_OK);
  EXPECT_FALSE(NeedsClose());
  EXPECT_EQ(Load(BookPath("ok.adr"), &saved, &error), LoadResult::kOk);
  EXPECT_EQ(saved, (std::vector<std::string>{"bob", "alice.smith", "carol"}));
}

TEST_F(AddressBookTest, TheEditorKeepsTextThatDoesNotParseUntilItIsPutRight) {
  WriteFile(BookPath("bad.adr"), "1=alice\n");
  ASSERT_EQ(SetFile("bad.adr").hr, S_OK);
  rv::msgbox::ClearRecords();
  std::string error;
  // "x" makes the first line "x1=alice"; OK is refused with a box (answered by its default),
  // then Cancel.
  std::thread person([&] {
    Edit("x", 1, &error);
    Sleep(200);
    HWND editor = rv::automation::WaitWindow("#32770", "Address Book", 1000);
    if (editor != nullptr) rv::automation::Click(editor, 2, &error);
    else LeaveEditor();
  });
  rv::com::CallResult r = rv::com::CallMember(control_.Get(), dispidShowEditor,
                                              {rv::com::Variant("t"), rv::com::Variant("c")});
  person.join();
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value.boolVal, VARIANT_FALSE);
  ASSERT_EQ(rv::msgbox::Records().size(), 1u) << error;
  EXPECT_NE(rv::msgbox::Records()[0].text.find("line 1"), std::string::npos) << rv::msgbox::Records()[0].text;
  EXPECT_EQ(Count(), 1);
  EXPECT_EQ(ReadFile(BookPath("bad.adr")), "1=alice\n");
}

// ---- the file on its own ---------------------------------------------------------------------

TEST(AddressFileTest, SaveReplacesTheFileWholeAndReadsBackTheSameEntries) {
  char dir[] = "/tmp/rv-addressfile-XXXXXX";
  ASSERT_NE(::mkdtemp(dir), nullptr);
  const std::string path = std::string(dir) + "/book/a.adr";  // the folder does not exist yet

  const std::vector<std::string> entries = {"+15551234", "", "alice.smith", "00441234"};
  ASSERT_TRUE(Save(path, entries));
  std::vector<std::string> back;
  std::string error;
  EXPECT_EQ(Load(path, &back, &error), LoadResult::kOk) << error;
  EXPECT_EQ(back, entries);
  EXPECT_FALSE(std::filesystem::exists(path + ".new"));

  // A save that cannot complete (its temporary name is taken by a folder) leaves the old file
  // as it was.
  const std::string before = ReadFile(path);
  std::filesystem::create_directories(path + ".new");
  EXPECT_FALSE(Save(path, {"replacement"}));
  EXPECT_EQ(ReadFile(path), before);
  std::filesystem::remove_all(dir);
}

TEST(AddressFileTest, ParseDropsEmptyTrailingCodesAndReportsTheBadLine) {
  std::vector<std::string> entries;
  std::string error;
  ASSERT_TRUE(Parse("1=a\n4=\n", &entries, &error));
  EXPECT_EQ(entries, std::vector<std::string>{"a"});
  EXPECT_FALSE(Parse("# ok\n1=a\n2 x\n", &entries, &error));
  EXPECT_TRUE(entries.empty());
  EXPECT_EQ(error, "line 3: no \"=\" after the code");
}

}  // namespace
