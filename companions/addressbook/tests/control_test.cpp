// The address book control as a host meets it: registered with regsvr32 into a temporary
// prefix, created by CLSID, driven by DISPID; its editor worked as a person would; and the file
// format on its own.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "companions/addressbook/address_file.h"
#include "companions/addressbook/addressbook_ids.h"
#include "platform/com/com.h"
#include "platform/session/tests/peers.h"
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

// A person at the editor. The editor's modal loop runs on the test thread (where the control
// lives); the person works it from a thread of their own, through the session's windows, and
// waits for what they expect to see. Any step that does not come about ends the modal loops
// with WM_QUIT, so a fault fails the test instead of hanging it.
class Person {
 public:
  static constexpr DWORD kWaitMs = 5000;

  HWND Editor() { return Window("Address Book"); }
  HWND EntryDialog() { return Window("Address Book Entry"); }

  // The rows of the editor's list, top to bottom.
  std::vector<std::string> Rows(HWND editor) {
    std::vector<std::string> rows;
    HWND list = GetDlgItem(editor, IDC_ENTRIES);
    const LRESULT n = SendMessage(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
      std::string text(static_cast<std::size_t>(std::max<LRESULT>(0, SendMessage(list, LB_GETTEXTLEN, i, 0))), '\0');
      SendMessage(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
      rows.push_back(text);
    }
    return rows;
  }
  // Waits until the list shows `want`.
  bool ExpectRows(HWND editor, const std::vector<std::string>& want) {
    if (Until([&] { return Rows(editor) == want; })) return true;
    std::string got;
    for (const std::string& r : Rows(editor)) got += "[" + r + "] ";
    return Fail("the list shows " + got);
  }
  bool Select(HWND editor, const std::string& row) {
    HWND list = GetDlgItem(editor, IDC_ENTRIES);
    const LRESULT index = SendMessage(list, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(row.c_str()));
    if (index == LB_ERR || !rv::controls::ClickItem(list, static_cast<int>(index))) return Fail("no row " + row);
    return true;
  }
  bool Press(HWND dialog, int id) {
    std::string error;
    return rv::automation::Click(dialog, id, &error) || Fail(error);
  }
  std::string Text(HWND dialog, int id) {
    rv::automation::ControlState state;
    std::string error;
    return rv::automation::ReadControl(dialog, id, &state, &error) ? state.text : "<" + error + ">";
  }
  // Fills the entry dialog and presses OK; `accepted`: waits for it to close, otherwise for the
  // message box that refuses it.
  bool Enter(HWND entry, const std::string& code, const std::string& text, bool accepted = true) {
    SendMessage(GetDlgItem(entry, IDC_CODE), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(code.c_str()));
    SendMessage(GetDlgItem(entry, IDC_TEXT), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
    const std::size_t boxes = rv::msgbox::Records().size();
    if (!Press(entry, IDOK)) return false;
    if (accepted) return Closed(entry) || Fail("the entry " + code + "=" + text + " was not taken");
    return Until([&] { return rv::msgbox::Records().size() > boxes; }) || Fail("no box refused " + code + "=" + text);
  }
  // Add or Change, then the entry dialog filled and taken.
  bool Edit(HWND editor, int button, const std::string& code, const std::string& text) {
    if (!Press(editor, button)) return false;
    HWND entry = EntryDialog();
    return entry && Enter(entry, code, text);
  }
  bool Closed(HWND dialog) { return Until([&] { return !IsWindow(dialog); }); }

  bool Fail(const std::string& why) {
    if (error.empty()) error = why;
    PostThreadMessage(editorThread, WM_QUIT, 0, 0);
    return false;
  }
  template <typename F>
  bool Until(F done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  DWORD editorThread = 0;
  std::atomic<bool> returned{false};  // ShowEditor has returned
  std::string error;                  // the first step that failed

 private:
  HWND Window(const char* title) {
    // A modal dialog shows once its controls are made and initialised.
    HWND h = rv::automation::WaitWindow("#32770", title, kWaitMs);
    if (!h || !Until([&] { return IsWindowVisible(h) != FALSE; })) {
      Fail(std::string("no window \"") + title + "\"");
      return nullptr;
    }
    return h;
  }
};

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

  // Calls ShowEditor here while `script` works the editor on another thread.
  rv::com::CallResult ShowEditor(const std::function<void(Person&)>& script) {
    Person person;
    person.editorThread = GetCurrentThreadId();
    std::thread worker([&] {
      script(person);
      // The script ends with the editor closed; if it stays open, it is ended here.
      if (!person.Until([&] { return person.returned.load(); })) person.Fail("the editor stayed open");
    });
    rv::com::CallResult r = rv::com::CallMember(control_.Get(), dispidShowEditor,
                                                {rv::com::Variant("Halvic@Ringvale"), rv::com::Variant("NoSuchClass")});
    person.returned = true;
    worker.join();
    MSG quit;
    while (PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    EXPECT_EQ(person.error, "");
    return r;
  }
  static bool Taken(const rv::com::CallResult& r) {
    return r.hr == S_OK && r.value.vt == VT_BOOL && r.value.boolVal == VARIANT_TRUE;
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

// ---- the editor --------------------------------------------------------------------------------

TEST_F(AddressBookTest, AddChangeRemoveAndOkSaveWhatTheListShows) {
  WriteFile(BookPath("edit.adr"), "2=alice.smith\n");
  ASSERT_EQ(SetFile("edit.adr").hr, S_OK);
  std::string offered[2];
  bool changeEnabled = true;
  const rv::com::CallResult r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (!ed || !p.ExpectRows(ed, {"2\talice.smith"})) return;
    changeEnabled = IsWindowEnabled(GetDlgItem(ed, IDC_CHANGE)) || IsWindowEnabled(GetDlgItem(ed, IDC_REMOVE));
    // Add offers the first free code.
    if (!p.Press(ed, IDC_ADD)) return;
    HWND entry = p.EntryDialog();
    if (!entry) return;
    offered[0] = p.Text(entry, IDC_CODE);
    if (!p.Enter(entry, offered[0], "bob") || !p.ExpectRows(ed, {"1\tbob", "2\talice.smith"})) return;
    if (!p.Press(ed, IDC_ADD) || !(entry = p.EntryDialog())) return;
    offered[1] = p.Text(entry, IDC_CODE);
    // Blanks around what is typed are not kept: they would stop a number being dialled as one.
    if (!p.Enter(entry, " 012 ", " 442071234567 ") ||
        !p.ExpectRows(ed, {"1\tbob", "2\talice.smith", "12\t442071234567"}))
      return;
    // Change moves bob to code 5 with a new text; Remove takes alice away.
    if (!p.Select(ed, "1\tbob") || !p.Edit(ed, IDC_CHANGE, "5", "carol") ||
        !p.ExpectRows(ed, {"2\talice.smith", "5\tcarol", "12\t442071234567"}))
      return;
    if (!p.Select(ed, "2\talice.smith") || !p.Press(ed, IDC_REMOVE) ||
        !p.ExpectRows(ed, {"5\tcarol", "12\t442071234567"}))
      return;
    p.Press(ed, IDOK);
  });
  EXPECT_TRUE(Taken(r));
  EXPECT_FALSE(changeEnabled);  // nothing selected yet
  EXPECT_EQ(offered[0], "1");
  EXPECT_EQ(offered[1], "3");

  // Code k is entry k: the dialer dialling 5 reaches carol, 2 has no entry any more.
  ASSERT_EQ(Count(), 12);
  EXPECT_EQ(Entry(5), "carol");
  EXPECT_EQ(Entry(12), "442071234567");
  EXPECT_EQ(Entry(1), "");
  EXPECT_EQ(Entry(2), "");
  EXPECT_FALSE(NeedsClose());
  std::vector<std::string> want(12);
  want[4] = "carol";
  want[11] = "442071234567";
  EXPECT_EQ(ReadFile(BookPath("edit.adr")), Format(want));
  EXPECT_FALSE(std::filesystem::exists(BookPath("edit.adr.new")));
}

TEST_F(AddressBookTest, CancelLeavesTheBookAndItsFileAsTheyWere) {
  const std::string text = "# mine\r\n3=442071234567\r\n1=bob\r\n";
  WriteFile(BookPath("cancel.adr"), text);
  ASSERT_EQ(SetFile("cancel.adr").hr, S_OK);
  const rv::com::CallResult r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (!ed || !p.ExpectRows(ed, {"1\tbob", "3\t442071234567"})) return;
    if (!p.Edit(ed, IDC_ADD, "2", "carol") || !p.Select(ed, "1\tbob") || !p.Press(ed, IDC_REMOVE) ||
        !p.ExpectRows(ed, {"2\tcarol", "3\t442071234567"}))
      return;
    p.Press(ed, IDCANCEL);
  });
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_EQ(r.value.boolVal, VARIANT_FALSE);
  EXPECT_EQ(ReadFile(BookPath("cancel.adr")), text);
  ASSERT_EQ(Count(), 3);
  EXPECT_EQ(Entry(1), "bob");
  EXPECT_EQ(Entry(2), "");
  EXPECT_FALSE(NeedsClose());
}

TEST_F(AddressBookTest, TheEntryDialogRefusesWhatCannotBeAnEntryAndStaysOpen) {
  const std::string text = "2=alice.smith\n5=bob\n";
  WriteFile(BookPath("refuse.adr"), text);
  ASSERT_EQ(SetFile("refuse.adr").hr, S_OK);
  const struct {
    const char* code;
    const char* text;
    const char* says;
  } refused[] = {
      {"", "x", "from 1 to 9999"},
      {"0", "x", "from 1 to 9999"},
      {"10000", "x", "from 1 to 9999"},
      {"99999999999999999999", "x", "from 1 to 9999"},
      {"-3", "x", "from 1 to 9999"},
      {"12a", "x", "from 1 to 9999"},
      {"7", "", "number or Skype name"},
      {"7", "   ", "number or Skype name"},
      {"7", "a\tb", "control characters"},
      {"2", "x", "Code 2 is already used for \"alice.smith\""},
  };
  std::vector<std::string> stillOpen;
  rv::msgbox::ClearRecords();
  const rv::com::CallResult r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (!ed || !p.Press(ed, IDC_ADD)) return;
    HWND entry = p.EntryDialog();
    if (!entry) return;
    for (const auto& c : refused) {
      if (!p.Enter(entry, c.code, c.text, false)) return;
      if (!IsWindow(entry)) stillOpen.push_back(std::string("closed after ") + c.code + "=" + c.text);
    }
    if (!p.Press(entry, IDCANCEL) || !p.Closed(entry)) return;
    // Changing an entry may keep its own code, but not take another entry's.
    if (!p.Select(ed, "5\tbob") || !p.Press(ed, IDC_CHANGE) || !(entry = p.EntryDialog())) return;
    if (!p.Enter(entry, "2", "bobby", false) || !p.Enter(entry, "5", "bobby") ||
        !p.ExpectRows(ed, {"2\talice.smith", "5\tbobby"}))
      return;
    p.Press(ed, IDCANCEL);
  });
  EXPECT_EQ(r.hr, S_OK);
  EXPECT_TRUE(stillOpen.empty()) << stillOpen.front();
  const auto boxes = rv::msgbox::Records();
  ASSERT_EQ(boxes.size(), std::size(refused) + 1);
  for (std::size_t i = 0; i < std::size(refused); ++i) {
    EXPECT_NE(boxes[i].text.find(refused[i].says), std::string::npos) << boxes[i].text;
    EXPECT_EQ(boxes[i].caption, "Address Book");
  }
  EXPECT_NE(boxes.back().text.find("Code 2 is already used"), std::string::npos) << boxes.back().text;
  EXPECT_EQ(ReadFile(BookPath("refuse.adr")), text);
}

TEST_F(AddressBookTest, ADamagedFileIsReplacedOnlyByOk) {
  const std::string damaged = "1=alice\nthis line is no entry\n";
  WriteFile(BookPath("damaged.adr"), damaged);
  EXPECT_EQ(SetFile("damaged.adr").excep.scode, kErrBadFileFormat);
  rv::msgbox::ClearRecords();

  // The editor says what is wrong and starts empty; Cancel keeps the damaged bytes.
  rv::com::CallResult r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (!ed || !p.ExpectRows(ed, {}) || !p.Edit(ed, IDC_ADD, "1", "bob")) return;
    p.Press(ed, IDCANCEL);
  });
  EXPECT_EQ(r.value.boolVal, VARIANT_FALSE);
  ASSERT_EQ(rv::msgbox::Records().size(), 1u);
  EXPECT_NE(rv::msgbox::Records()[0].text.find("is damaged (line 2"), std::string::npos)
      << rv::msgbox::Records()[0].text;
  EXPECT_EQ(ReadFile(BookPath("damaged.adr")), damaged);
  EXPECT_EQ(Count(), 0);
  EXPECT_FALSE(NeedsClose());

  // OK writes a sound file, even with the list left empty.
  r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (ed && p.ExpectRows(ed, {})) p.Press(ed, IDOK);
  });
  EXPECT_TRUE(Taken(r));
  std::vector<std::string> saved{"x"};
  std::string error;
  EXPECT_EQ(Load(BookPath("damaged.adr"), &saved, &error), LoadResult::kOk) << error;
  EXPECT_TRUE(saved.empty());
  EXPECT_FALSE(NeedsClose());

  // From then on the book is an ordinary one: no more warning, and an unchanged book is not
  // written again.
  rv::msgbox::ClearRecords();
  std::filesystem::remove(BookPath("damaged.adr"));
  r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (ed && p.ExpectRows(ed, {})) p.Press(ed, IDOK);
  });
  EXPECT_TRUE(Taken(r));
  EXPECT_TRUE(rv::msgbox::Records().empty());
  EXPECT_FALSE(std::filesystem::exists(BookPath("damaged.adr")));
}

// A host window on the editor's thread that opens the editor again when told to (the dialer's
// menu command while its window is not disabled).
LRESULT AgainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_USER) {
    auto* control = reinterpret_cast<IDispatch*>(GetWindowLongPtr(hwnd, GWLP_USERDATA));
    rv::com::CallResult r =
        rv::com::CallMember(control, dispidShowEditor, {rv::com::Variant("t"), rv::com::Variant("")});
    return r.hr == S_OK && r.value.vt == VT_BOOL && r.value.boolVal == VARIANT_FALSE ? 1 : 2;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

TEST_F(AddressBookTest, ASecondShowEditorWhileOneIsOpenReturnsAtOnce) {
  WriteFile(BookPath("twice.adr"), "1=bob\n");
  ASSERT_EQ(SetFile("twice.adr").hr, S_OK);
  WNDCLASSA wc{};
  wc.lpfnWndProc = AgainProc;
  wc.lpszClassName = "RvAddressBookHost";
  RegisterClass(&wc);
  HWND host = CreateWindowEx(0, "RvAddressBookHost", "host", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                             nullptr, nullptr);
  SetWindowLongPtr(host, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(control_.Get()));
  LRESULT again = 0;
  std::size_t editors = 0;
  const rv::com::CallResult r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (!ed || !p.Edit(ed, IDC_ADD, "2", "carol")) return;
    std::string error;
    if (!rv::automation::Send(host, WM_USER, 0, 0, &again, &error)) p.Fail(error);
    for (const auto& w : rv::automation::ListWindows()) editors += w.title == "Address Book" ? 1 : 0;
    if (p.ExpectRows(ed, {"1\tbob", "2\tcarol"})) p.Press(ed, IDOK);
  });
  DestroyWindow(host);
  EXPECT_EQ(again, 1);
  EXPECT_EQ(editors, 1u);
  EXPECT_TRUE(Taken(r));
  EXPECT_EQ(Count(), 2);  // the open editor's edits were kept
}

TEST_F(AddressBookTest, AFailedSaveIsToldAndLeftForClose) {
  WriteFile(BookPath("ok.adr"), "2=alice.smith\n");
  ASSERT_EQ(SetFile("ok.adr").hr, S_OK);
  // The save cannot finish (its temporary name is taken): the user is told, the file keeps the
  // last saved book, and NeedsClose asks for the Close that retries.
  std::filesystem::create_directories(BookPath("ok.adr.new"));
  rv::msgbox::ClearRecords();
  const rv::com::CallResult r = ShowEditor([&](Person& p) {
    HWND ed = p.Editor();
    if (ed && p.Edit(ed, IDC_ADD, "3", "carol")) p.Press(ed, IDOK);
  });
  EXPECT_TRUE(Taken(r));
  EXPECT_EQ(Count(), 3);
  EXPECT_TRUE(NeedsClose());
  ASSERT_EQ(rv::msgbox::Records().size(), 1u);
  EXPECT_NE(rv::msgbox::Records()[0].text.find("could not be saved"), std::string::npos);
  EXPECT_EQ(ReadFile(BookPath("ok.adr")), "2=alice.smith\n");
  rv::com::CallResult closed = rv::com::CallMember(control_.Get(), dispidClose);
  EXPECT_EQ(closed.hr, DISP_E_EXCEPTION);
  EXPECT_EQ(closed.excep.scode, kErrPathAccess);
  EXPECT_TRUE(NeedsClose());

  std::filesystem::remove_all(BookPath("ok.adr.new"));
  EXPECT_EQ(rv::com::CallMember(control_.Get(), dispidClose).hr, S_OK);
  EXPECT_FALSE(NeedsClose());
  std::vector<std::string> saved;
  std::string error;
  EXPECT_EQ(Load(BookPath("ok.adr"), &saved, &error), LoadResult::kOk);
  EXPECT_EQ(saved, (std::vector<std::string>{"", "alice.smith", "carol"}));
}

// ---- the editor of another process, worked with winctl -------------------------------------------

struct Winctl {
  int status = -1;
  std::string out;
};

// Runs winctl with `args` (shell words); stdout is captured.
Winctl RunWinctl(const std::string& args) {
  Winctl r;
  const char* bin = std::getenv("RV_BIN_DIR");
  std::FILE* p = popen((std::string(bin != nullptr ? bin : ".") + "/winctl " + args).c_str(), "r");
  if (!p) return r;
  char buf[512];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
  const int status = pclose(p);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

// The list part of "winctl text": the selection line and the item lines.
std::string ListLines(HWND editor) {
  const Winctl text = RunWinctl("text " + rv::automation::FormatHandle(editor) + " " + std::to_string(IDC_ENTRIES));
  const std::size_t at = text.out.find("selection: ");
  return at == std::string::npos ? text.out : text.out.substr(at);
}

// Waits until the list reads `want`.
bool ListReads(HWND editor, const std::string& want, std::string* got) {
  for (int i = 0; i < 250; ++i) {
    *got = ListLines(editor);
    if (*got == want) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

// Types `text` over the whole content of edit `id`, as keys.
void Type(HWND dialog, int id, const std::string& text) {
  std::string error;
  HWND edit = rv::automation::Target(dialog, id, &error);
  ASSERT_NE(edit, nullptr) << error;
  ASSERT_TRUE(rv::automation::Send(edit, EM_SETSEL, 0, static_cast<LPARAM>(-1), nullptr, &error)) << error;
  for (char c : text)
    ASSERT_TRUE(rv::automation::Send(edit, WM_CHAR, static_cast<BYTE>(c), 0, nullptr, &error)) << error;
}

HWND ShownDialog(const char* title) {
  HWND h = rv::automation::WaitWindow("#32770", title, 5000);
  for (int i = 0; h && i < 250 && !IsWindowVisible(h); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return h && IsWindowVisible(h) ? h : nullptr;
}

bool Gone(HWND h) {
  for (int i = 0; i < 250 && IsWindow(h); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return !IsWindow(h);
}

TEST_F(AddressBookTest, APersonAtWinctlEditsTheBookOfAnotherProgram) {
  WriteFile(BookPath("host.adr"), "2=alice.smith\n");
  const std::string log = g_session + "/host.log";
  // The host ends when its editor closes; killed with the peer if the test fails first.
  rv::test::Peer host(RV_BOOK_HOST, {"host.adr", log});
  ASSERT_TRUE(host.ready());
  HWND editor = ShownDialog("Address Book");
  ASSERT_NE(editor, nullptr);
  const std::string ed = rv::automation::FormatHandle(editor);
  std::string got;
  EXPECT_TRUE(ListReads(editor, "selection: -1\nitem: 2\talice.smith\n", &got)) << got;
  EXPECT_FALSE(IsWindowEnabled(host.hwnd()));  // the editor is modal to its owner

  // Add 7=bob.
  ASSERT_EQ(RunWinctl("click " + ed + " " + std::to_string(IDC_ADD)).status, 0);
  HWND entry = ShownDialog("Address Book Entry");
  ASSERT_NE(entry, nullptr);
  Type(entry, IDC_CODE, "7");
  Type(entry, IDC_TEXT, "bob");
  ASSERT_EQ(RunWinctl("click " + rv::automation::FormatHandle(entry) + " 1").status, 0);
  ASSERT_TRUE(Gone(entry));
  EXPECT_TRUE(ListReads(editor, "selection: 1\nitem: 2\talice.smith\nitem: 7\tbob\n", &got)) << got;

  // A double click on alice changes her code to 3.
  ASSERT_EQ(RunWinctl("item " + ed + " " + std::to_string(IDC_ENTRIES) + " 0 --double").status, 0);
  entry = ShownDialog("Address Book Entry");
  ASSERT_NE(entry, nullptr);
  Type(entry, IDC_CODE, "3");
  ASSERT_EQ(RunWinctl("click " + rv::automation::FormatHandle(entry) + " 1").status, 0);
  ASSERT_TRUE(Gone(entry));
  EXPECT_TRUE(ListReads(editor, "selection: 0\nitem: 3\talice.smith\nitem: 7\tbob\n", &got)) << got;

  // Select bob, Remove, OK.
  ASSERT_EQ(RunWinctl("item " + ed + " " + std::to_string(IDC_ENTRIES) + " 1").status, 0);
  EXPECT_TRUE(ListReads(editor, "selection: 1\nitem: 3\talice.smith\nitem: 7\tbob\n", &got)) << got;
  ASSERT_EQ(RunWinctl("click " + ed + " " + std::to_string(IDC_REMOVE)).status, 0);
  EXPECT_TRUE(ListReads(editor, "selection: 0\nitem: 3\talice.smith\n", &got)) << got;
  EXPECT_NE(RunWinctl("item " + ed + " " + std::to_string(IDC_ENTRIES) + " 1").status, 0);  // no such row now
  ASSERT_EQ(RunWinctl("click " + ed + " 1").status, 0);

  EXPECT_EQ(host.Wait(), 0);
  EXPECT_EQ(ReadFile(log), "RESULT 1 3\n");
  EXPECT_EQ(ReadFile(BookPath("host.adr")), Format({"", "", "alice.smith"}));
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
