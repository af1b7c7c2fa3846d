// Message boxes with the flags and results of the Windows API.
//
// MessageBox blocks its caller until the box is answered and returns the id of the button that
// answered it. Who answers is pluggable (rv::msgbox::Answerer): without a display the box is
// written to stderr and its default button answers. Answers can be scripted ahead of time, by a
// test (QueueAnswers) or by the environment of a process:
//
//   RINGVALE_MSGBOX_ANSWERS="6,7,1"   the next three boxes get IDYES, IDNO, IDOK, then defaults.
//   RINGVALE_MSGBOX_WAIT=30000        a box with no scripted answer waits up to 30 s (or
//                                     "infinite") for another process to answer it (winctl
//                                     answer); without it the default button answers at once.
//
// Every box shown by the process is recorded (owner, text, caption, flags, answer) so that
// tests can read what a program said and how it was answered.
//
// Thread-safe: boxes may come from any thread (capture threads report failures this way); the
// answerer is called without any lock held, so it may run a modal loop.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/win_types.h"

// Buttons (the low four bits of the flags).
constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
constexpr UINT MB_TYPEMASK = 0x0000000F;
// Icons.
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONSTOP = 0x00000010;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_ICONMASK = 0x000000F0;
// Default button.
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_DEFBUTTON4 = 0x00000300;
constexpr UINT MB_DEFMASK = 0x00000F00;
// Modality and placement.
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_DEFAULT_DESKTOP_ONLY = 0x00020000;
constexpr UINT MB_TOPMOST = 0x00040000;
constexpr UINT MB_RIGHT = 0x00080000;
constexpr UINT MB_RTLREADING = 0x00100000;
constexpr UINT MB_SERVICE_NOTIFICATION = 0x00200000;

// Button ids, also the results of MessageBox and of dialogs.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Set when the flags name no known button set.
constexpr LONG ERROR_INVALID_MSGBOX_STYLE = 1438;

// Returns the id of the button that answered, or 0 when the box could not be shown (flags
// with an unknown button set: ERROR_INVALID_MSGBOX_STYLE). A null caption shows "Error".
int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);
int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT flags);

namespace rv::msgbox {

// One box as the program asked for it (the caption after the null default was applied).
struct Box {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT flags = 0;
};

// A box that has been answered.
struct Record {
  HWND owner = nullptr;
  std::string text;
  std::string caption;
  UINT flags = 0;
  int answer = 0;
};

// Who answers the boxes of this process.
class Answerer {
 public:
  virtual ~Answerer() = default;
  // Shows `box` and returns the id of the button that answered it. `preset` is the scripted
  // answer for this box, or 0 when none is queued: a headless answerer returns it at once; one
  // that draws the box may show it and press that button, so scripted runs look like real
  // ones. Called on the thread that called MessageBox, with no lock of the runtime held. An
  // answer that is not one of the box's buttons is replaced by the default button.
  virtual int Answer(const Box& box, int preset) = 0;
};

// The answerer used when no other is installed: writes the box to `out` (stderr by default) as
//   [MessageBox] Caption: Text  (Yes/No, question)
//   [MessageBox] -> No (default button)
// and answers with the preset or the default button.
class ConsoleAnswerer final : public Answerer {
 public:
  explicit ConsoleAnswerer(std::FILE* out = stderr) : out_(out) {}
  int Answer(const Box& box, int preset) override;

 private:
  std::FILE* out_;
};

// Installs `answerer` for the whole process and returns the previous one; null restores the
// console answerer.
std::shared_ptr<Answerer> SetAnswerer(std::shared_ptr<Answerer> answerer);

// Scripted answers, used in order by the next boxes; once used up the default button answers.
void QueueAnswers(const std::vector<int>& answers);
void ClearAnswers();
// Appends the answers listed in RINGVALE_MSGBOX_ANSWERS (decimal ids separated by commas).
// Runs by itself before the first box of the process; tests call it after changing the
// variable. Malformed entries are skipped with a note on stderr.
void LoadAnswersFromEnvironment();

// The boxes shown so far, oldest first (the most recent 1000 are kept).
std::vector<Record> Records();
void ClearRecords();

// The buttons of a box, left to right, without the Help button; empty for unknown sets.
std::vector<int> Buttons(UINT flags);
// The button Enter would press: MB_DEFBUTTONn names the n-th button; one beyond the buttons
// falls back to the first (the Help button never closes a box).
int DefaultButton(UINT flags);
// "OK", "Cancel", "Yes", ... for a button id; "?" for others.
const char* ButtonName(int id);

}  // namespace rv::msgbox
