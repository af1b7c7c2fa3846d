// Message boxes: buttons and default buttons as Windows has them, scripted answers, the record
// of every box, and the console answerer used when there is no display.
#include "platform/window/msgbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <thread>

#include "platform/core/core.h"

namespace {

using rv::msgbox::Box;
using rv::msgbox::Record;

// Answers like the console answerer, without the noise on stderr.
class QuietAnswerer : public rv::msgbox::Answerer {
 public:
  // Records each box and its preset, then answers reply if set, else the preset, else the default
  // button from the flags.
  int Answer(const Box& box, int preset) override {
    seen.push_back(box);
    presets.push_back(preset);
    return reply != 0 ? reply : preset != 0 ? preset : rv::msgbox::DefaultButton(box.flags);
  }
  std::vector<Box> seen;
  std::vector<int> presets;
  // Zero means no reply of its own, so the preset or the default button decides.
  int reply = 0;
};

class MessageBoxTest : public ::testing::Test {
 protected:
  // Clears scripted answers and records, and plugs in this fixture's answerer. TearDown removes
  // the answerer and clears both again, so nothing reaches the next test.
  void SetUp() override {
    rv::msgbox::ClearAnswers();
    rv::msgbox::ClearRecords();
    rv::msgbox::SetAnswerer(answerer_);
  }
  void TearDown() override {
    rv::msgbox::SetAnswerer(nullptr);
    rv::msgbox::ClearAnswers();
    rv::msgbox::ClearRecords();
  }
  std::shared_ptr<QuietAnswerer> answerer_ = std::make_shared<QuietAnswerer>();
};

TEST(MessageBoxButtons, DefaultButtonFollowsTheDefButtonBits) {
  struct Case {
    UINT flags;
    int expected;
  } cases[] = {
      {MB_OK, IDOK},
      {MB_OK | MB_DEFBUTTON2, IDOK},  // beyond the buttons: the first
      {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
      {MB_YESNOCANCEL | MB_DEFBUTTON3 | MB_ICONQUESTION, IDCANCEL},
      {MB_YESNO | MB_ICONSTOP, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, IDNO},
      {MB_YESNO | MB_DEFBUTTON3 | MB_HELP, IDYES},  // the Help button never answers
      {MB_RETRYCANCEL, IDRETRY},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, IDCONTINUE},
      {MB_CANCELTRYCONTINUE | MB_DEFBUTTON4, IDCANCEL},
      {0x7, 0},  // no such button set
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rv::msgbox::DefaultButton(c.flags), c.expected) << std::hex << c.flags;
  }
}

TEST_F(MessageBoxTest, ScriptedAnswersAreUsedInOrderThenTheDefaultButton) {
  // Two scripted answers for three boxes. Each answer is handed to the answerer as preset. The
  // third box, with none left, gets preset 0 and falls back to MB_DEFBUTTON2, which is No.
  rv::msgbox::QueueAnswers({IDNO, IDCANCEL});
  // The owner value is passed through to the record unchanged.
  HWND owner = reinterpret_cast<HWND>(0x1234);
  const UINT flags = MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_ICONQUESTION;
  EXPECT_EQ(MessageBox(owner, "Save changes?", "Settings", flags), IDNO);
  EXPECT_EQ(MessageBoxA(owner, "Save changes?", "Settings", flags), IDCANCEL);
  EXPECT_EQ(MessageBox(nullptr, "Again?", "Settings", flags), IDNO);
  EXPECT_EQ(answerer_->presets, (std::vector<int>{IDNO, IDCANCEL, 0}));

  std::vector<Record> records = rv::msgbox::Records();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].owner, owner);
  EXPECT_EQ(records[0].text, "Save changes?");
  EXPECT_EQ(records[0].caption, "Settings");
  EXPECT_EQ(records[0].flags, flags);
  EXPECT_EQ(records[0].answer, IDNO);
  EXPECT_EQ(records[1].answer, IDCANCEL);
  EXPECT_EQ(records[2].owner, nullptr);
  EXPECT_EQ(records[2].answer, IDNO);
}

TEST_F(MessageBoxTest, NullCaptionShowsErrorAndUnknownButtonSetFails) {
  EXPECT_EQ(MessageBox(nullptr, "Cannot start", nullptr, MB_OK), IDOK);
  ASSERT_EQ(rv::msgbox::Records().size(), 1u);
  EXPECT_EQ(rv::msgbox::Records()[0].caption, "Error");

  // Cleared first, so the error read below comes from this call.
  SetLastError(0);
  EXPECT_EQ(MessageBox(nullptr, "text", "caption", 0x9), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_MSGBOX_STYLE));
  EXPECT_EQ(rv::msgbox::Records().size(), 1u);  // nothing shown, nothing recorded
  // The answerer was asked only for the first box.
  EXPECT_TRUE(answerer_->seen.size() == 1);
}

TEST_F(MessageBoxTest, AnAnswerTheBoxCannotGiveBecomesTheDefaultButton) {
  // A script out of step with the program, and an answerer gone wrong.
  rv::msgbox::QueueAnswers({IDYES});
  EXPECT_EQ(MessageBox(nullptr, "Done", "Info", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
  EXPECT_EQ(answerer_->presets.back(), 0);
  // 42 is not a button of Yes/No, so the box answers its default, Yes, and records that instead.
  answerer_->reply = 42;
  EXPECT_EQ(MessageBox(nullptr, "Done", "Info", MB_YESNO), IDYES);
  EXPECT_EQ(rv::msgbox::Records().back().answer, IDYES);
}

TEST_F(MessageBoxTest, PluggedAnswererDecidesAndSeesTheBox) {
  answerer_->reply = IDRETRY;
  HWND owner = reinterpret_cast<HWND>(0x42);
  EXPECT_EQ(MessageBox(owner, "Device busy", "Device", MB_RETRYCANCEL | MB_ICONWARNING), IDRETRY);
  ASSERT_EQ(answerer_->seen.size(), 1u);
  EXPECT_EQ(answerer_->seen[0].owner, owner);
  EXPECT_EQ(answerer_->seen[0].text, "Device busy");
  EXPECT_EQ(answerer_->seen[0].caption, "Device");
  EXPECT_EQ(answerer_->seen[0].flags, MB_RETRYCANCEL | MB_ICONWARNING);
}

TEST_F(MessageBoxTest, EnvironmentListAnswersTheNextBoxes) {
  ::setenv("RINGVALE_MSGBOX_ANSWERS", "6, 7,x,99,,1", 1);
  rv::msgbox::LoadAnswersFromEnvironment();
  ::unsetenv("RINGVALE_MSGBOX_ANSWERS");
  EXPECT_EQ(MessageBox(nullptr, "a", "t", MB_YESNO), IDYES);
  EXPECT_EQ(MessageBox(nullptr, "b", "t", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBox(nullptr, "c", "t", MB_OKCANCEL | MB_DEFBUTTON2), IDOK);  // "x" and 99 skipped
  // The list is used up, so MB_DEFBUTTON2 gives Cancel.
  EXPECT_EQ(MessageBox(nullptr, "d", "t", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
}

TEST_F(MessageBoxTest, BoxesFromSeveralThreadsAreAllAnsweredAndRecorded) {
  std::vector<int> script;
  // i = 0 gives IDNO, so the 100 answers are 50 No and 50 Yes.
  for (int i = 0; i < 100; ++i) script.push_back(i % 2 ? IDYES : IDNO);
  rv::msgbox::QueueAnswers(script);
  std::FILE* log = std::tmpfile();
  ASSERT_NE(log, nullptr);
  // Replaces the fixture's answerer with a console answerer that writes to a temporary file
  // instead of stderr.
  rv::msgbox::SetAnswerer(std::make_shared<rv::msgbox::ConsoleAnswerer>(log));
  // Two threads show 60 boxes each, 120 in all, taking the 100 scripted answers between them; the
  // last 20 boxes get the default, No.
  auto show = [] {
    for (int i = 0; i < 60; ++i) MessageBox(nullptr, "busy", "Device", MB_YESNO | MB_DEFBUTTON2);
  };
  std::thread a(show), b(show);
  a.join();
  b.join();
  rv::msgbox::SetAnswerer(nullptr);
  std::fclose(log);
  std::vector<Record> records = rv::msgbox::Records();
  ASSERT_EQ(records.size(), 120u);
  auto count = [&](int id) {
    return std::count_if(records.begin(), records.end(), [id](auto& r) { return r.answer == id; });
  };
  EXPECT_EQ(count(IDYES), 50);
  EXPECT_EQ(count(IDNO), 70);  // 50 scripted, 20 by the default button
}

TEST(ConsoleAnswerer, WritesTheBoxAndItsAnswerOnTwoLines) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  rv::msgbox::ConsoleAnswerer console(out);
  Box box{nullptr, "Please check the connection.\nThen retry.", "Sample Program",
          MB_YESNO | MB_ICONSTOP | MB_DEFBUTTON2};
  // Preset 0 gives the default button, No; a nonzero preset is used and logged as scripted.
  EXPECT_EQ(console.Answer(box, 0), IDNO);
  EXPECT_EQ(console.Answer(box, IDYES), IDYES);
  std::rewind(out);
  char text[512] = {};
  std::size_t n = std::fread(text, 1, sizeof text - 1, out);
  std::fclose(out);
  // The newline in the text is written as a space, and the buttons and icon follow in parentheses
  // after two spaces.
  EXPECT_EQ(std::string(text, n),
            "[MessageBox] Sample Program: Please check the connection. Then retry.  (Yes/No, stop)\n"
            "[MessageBox] -> No (default button)\n"
            "[MessageBox] Sample Program: Please check the connection. Then retry.  (Yes/No, stop)\n"
            "[MessageBox] -> Yes (scripted)\n");
}

}  // namespace
