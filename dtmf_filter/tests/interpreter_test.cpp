// CKeySequenceInterpreter: the state table walked by key sequences.
#include "dtmf_filter/KeySequenceInterpreter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each callback the interpreter makes as its name, with the number for CallCommand, so a
// case can compare the whole ordered sequence of calls.
class Recording final : public CKeySequenceInterpreter {
 public:
  std::vector<std::string> events;
  void EndCallCommand() override { events.push_back("EndCallCommand"); }
  void CallCommand(const std::string& number) override { events.push_back("CallCommand " + number); }
  void AcceptCall() override { events.push_back("AcceptCall"); }
  void RejectCall() override { events.push_back("RejectCall"); }
  void Switch() override { events.push_back("Switch"); }

  // Each character is sent as its own one-character string, because Feed ignores strings of any
  // other length, as NonKeysAreIgnored shows.
  void FeedAll(const std::string& keys) {
    for (char k : keys) Feed(std::string(1, k));
  }
};

using S = CKeySequenceInterpreter;

// Each row starts from a new Recording, so no state carries over between rows. For example, in
// "12*34#" the * followed by 3 is not a command: the * is dropped, 3 and 4 are collected, and #
// calls with "1234".
TEST(InterpreterTest, KeySequencesGiveTheirCommands) {
  const struct {
    const char* keys;
    std::vector<std::string> events;
    S::State state;
    const char* number;  // what is collected afterwards
  } cases[] = {
      {"42#", {"CallCommand 42"}, S::kDone, ""},
      {"*#", {"EndCallCommand"}, S::kDone, ""},
      {"*1", {"AcceptCall"}, S::kCollecting, ""},
      {"*2", {"RejectCall"}, S::kCollecting, ""},
      {"**", {"Switch"}, S::kSwitched, ""},
      {"12*34#", {"CallCommand 1234"}, S::kDone, ""},
      {"#", {}, S::kDone, ""},
      {"12##", {"CallCommand 12"}, S::kDone, ""},
      {"*3", {}, S::kCollecting, "3"},
      {"*9", {}, S::kCollecting, "9"},
      {"A0B#", {"CallCommand A0B"}, S::kDone, ""},
      {"0C", {}, S::kCollecting, "0C"},
      {"5*", {}, S::kStar, "5"},
      // A command forgets the number collected before its *.
      {"17*#", {"EndCallCommand"}, S::kDone, ""},
      {"17*1#", {"AcceptCall"}, S::kDone, ""},
      {"*#*#", {"EndCallCommand", "EndCallCommand"}, S::kDone, ""},
      // After Done every key but # and * collects again.
      {"1#2", {"CallCommand 1"}, S::kCollecting, "2"},
      {"1#*2", {"CallCommand 1", "RejectCall"}, S::kCollecting, ""},
      // Switched: everything but 9, * and # is ignored; 9 resumes without being collected.
      {"**1234580ABCD", {"Switch"}, S::kSwitched, ""},
      {"**9345#", {"Switch", "CallCommand 345"}, S::kDone, ""},
      {"**#12#", {"Switch", "CallCommand 12"}, S::kDone, ""},
      {"**7*1", {"Switch", "AcceptCall"}, S::kCollecting, ""},
      {"***", {"Switch"}, S::kStar, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    Recording r;
    // A new interpreter starts in kInitial, which differs from the kCollecting that Reset leaves.
    EXPECT_EQ(r.GetState(), S::kInitial);
    r.FeedAll(c.keys);
    EXPECT_EQ(r.events, c.events);
    EXPECT_EQ(r.GetState(), c.state);
    EXPECT_EQ(r.Number(), c.number);
  }
}

TEST(InterpreterTest, NonKeysAreIgnored) {
  Recording r;
  r.FeedAll("12");
  // Empty, multi-character, lowercase and space strings change neither the number nor the last
  // key. "#1" is not taken as # either.
  for (const char* junk : {"", "x", "12", "a", " ", "#1"}) r.Feed(junk);
  EXPECT_EQ(r.Number(), "12");
  EXPECT_EQ(r.Key(), "2");
  r.Feed("#");
  EXPECT_EQ(r.events, std::vector<std::string>{"CallCommand 12"});
}

TEST(InterpreterTest, ResetForgetsNumberAndPendingStar) {
  // These inputs leave the interpreter collecting, with a pending *, switched, and done, so Reset
  // is checked from each of those states.
  for (const char* before : {"12", "12*", "**", "3#"}) {
    SCOPED_TRACE(before);
    Recording r;
    r.FeedAll(before);
    r.Reset();
    EXPECT_EQ(r.GetState(), S::kCollecting);
    EXPECT_EQ(r.Number(), "");
    EXPECT_EQ(r.Key(), "");
    // From the switched state, 1 would be ignored, so this proves Reset also leaves Switched.
    r.FeedAll("1#");
    // back() is only called on a non-empty vector, so a row with no events fails the comparison
    // instead of reading past the end.
    EXPECT_EQ(r.events.empty() ? "" : r.events.back(), "CallCommand 1");
  }
}

}  // namespace
