// Call control: the telephone's keys and the client's call reports, as the dialog turns them
// into commands, call tracking, display texts and tones.
#include "dialer/tests/dialer_fixture.h"

namespace dialer_test {
namespace {

constexpr int kDetected = 1, kCallCommand = 2, kEndCall = 3, kAccept = 4, kReject = 5;

TEST_F(DialerTest, WholeOutgoingCall) {
  Attach();
  Event(kCallCommand, "4930123456");
  EXPECT_EQ(client->commands, std::vector<std::string>{"CALL +4930123456"});
  EXPECT_EQ(dlg().DialedEditText(), "+4930123456");
  EXPECT_EQ(dlg().CallState(), 5);

  Notify("CALL 77 STATUS ROUTING");
  Notify("CALL 77 STATUS RINGING");
  Notify("CALL 77 STATUS INPROGRESS");
  EXPECT_EQ(dlg().CurrentCallId(), "77");
  EXPECT_FALSE(dlg().IncomingPending());
  Event(kEndCall);
  EXPECT_EQ(client->commands.back(), "SET CALL 77 STATUS FINISHED");
  Notify("CALL 77 STATUS FINISHED");

  EXPECT_EQ(LogWithoutAttach(),
            "Initialized  [cmd:CALL +4930123456]"
            " [ID 77 Call Routing- Added] [cmd:FOCUS]"
            " [ID 77 Call Ringing- Ringing call already trapped] [cmd:FOCUS]"
            " [ID 77 Call Inprogress- known]"
            " [cmd:SET CALL 77 STATUS FINISHED]"
            " [ID 77 Call Finished- Removed]");
  EXPECT_EQ(client->commands,
            (std::vector<std::string>{"CALL +4930123456", "FOCUS", "FOCUS", "SET CALL 77 STATUS FINISHED"}));
  EXPECT_EQ(dlg().TrappedCount(), 0u);
  EXPECT_EQ(dlg().CallState(), 4);
  EXPECT_EQ(dlg().CallStatus(), "");
  // The dial tone for each end, each time for 6 s.
  const std::vector<int> waves = Waves();
  EXPECT_EQ(std::count(waves.begin(), waves.end(), 137), 2);
  Advance(6001);
  EXPECT_EQ(Waves().back(), 0);
}

TEST_F(DialerTest, DialledNumbersAreExpanded) {
  const struct {
    const char* number;
    const char* command;
  } cases[] = {
      {"4930123456", "CALL +4930123456"},
      {"0049301234", "CALL 0049301234"},
      {"123", "CALL 123"},
  };
  for (const auto& c : cases) {
    Attach();
    Event(kCallCommand, c.number);
    EXPECT_EQ(client->commands, std::vector<std::string>{c.command}) << c.number;
    Event(kEndCall);  // back to not busy
  }
}

TEST_F(DialerTest, CallIsNotPlacedWhenNothingCanBeSent) {
  Event(kCallCommand, "4930123456");  // not attached
  EXPECT_EQ(dlg().CallState(), 1);
  EXPECT_EQ(dlg().DialedEditText(), "");
  Attach();
  Event(kCallCommand, "");
  EXPECT_TRUE(client->commands.empty());
  EXPECT_EQ(dlg().CallState(), 1);
}

TEST_F(DialerTest, AnyDigitAnswersARingingCall) {
  Attach();
  Notify("CALL 55 STATUS RINGING");
  EXPECT_EQ(LogWithoutAttach(), "Initialized  [ID 55 Call Ringing- Added] [Incoming Call] [cmd:FOCUS]");
  EXPECT_TRUE(dlg().IncomingPending());
  Keys("7");
  EXPECT_EQ(client->commands.back(), "SET CALL 55 STATUS INPROGRESS");
  EXPECT_EQ(dlg().DialedEditText(), "Accepting");
  EXPECT_FALSE(dlg().IncomingPending());
  EXPECT_EQ(dlg().CallState(), 5);
}

TEST_F(DialerTest, KeysThatDoNotAnswer) {
  Attach();
  Notify("CALL 55 STATUS RINGING");
  client->commands.clear();
  Keys("A*#");
  EXPECT_EQ(dlg().Dialed(), "*#") << "letters are neither shown nor collected";
  EXPECT_EQ(dlg().DialedEditText(), "*#");
  EXPECT_TRUE(client->commands.empty());
  EXPECT_TRUE(dlg().IncomingPending());
}

// A digit that completes "*1" or "*2" belongs to that sequence: "*2" must reject the ringing
// call, not answer it with its "2".
TEST_F(DialerTest, StarSequencesAcceptOrRejectButDigitsAfterOtherKeysAnswer) {
  const struct {
    const char* keys;
    DWORD pauseMs;  // between the two keys
    int event;      // raised by the control after the keys, 0 for none
    std::vector<std::string> sent;
  } cases[] = {
      {"*2", 0, kReject, {"SET CALL 55 STATUS FINISHED"}},
      {"*1", 0, kAccept, {"SET CALL 55 STATUS INPROGRESS"}},
      {"*3", 0, 0, {"SET CALL 55 STATUS INPROGRESS"}},
      {"#2", 0, 0, {"SET CALL 55 STATUS INPROGRESS"}},
      // After a long pause the control has forgotten the "*": the "2" is just a digit.
      {"*2", 10001, 0, {"SET CALL 55 STATUS INPROGRESS"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    Attach();
    Notify("CALL 55 STATUS RINGING");
    client->commands.clear();
    Keys(std::string(1, c.keys[0]));
    Advance(c.pauseMs);
    Keys(std::string(1, c.keys[1]));
    if (c.event) Event(c.event);
    EXPECT_EQ(client->commands, c.sent);
  }
}

TEST_F(DialerTest, RejectShowsRejectingAndEndsTheCurrentCall) {
  Attach();
  Notify("CALL 55 STATUS RINGING");
  Event(kReject);
  EXPECT_EQ(dlg().DialedEditText(), "Rejecting");
  EXPECT_EQ(dlg().CallState(), 3);
  EXPECT_EQ(client->commands.back(), "SET CALL 55 STATUS FINISHED");
}

TEST_F(DialerTest, SecondRingingCallIsEndedAndTheFirstStaysCurrent) {
  Attach();
  Notify("CALL 55 STATUS RINGING");
  client->commands.clear();
  Notify("CALL 56 STATUS RINGING");
  EXPECT_EQ(client->commands, (std::vector<std::string>{"SET CALL 56 STATUS FINISHED", "FOCUS"}));
  EXPECT_NE(dlg().Log().find(" [Ending Call 56]"), std::string::npos);
  EXPECT_EQ(dlg().CurrentCallId(), "55");
  EXPECT_FALSE(dlg().IsTrapped("56"));
}

TEST_F(DialerTest, EndReportsOfTheTrappedCall) {
  const struct {
    const char* status;
    int wave;
    bool looping;
    int state;
    const char* callStatus;  // after the report
    const char* edit;
  } cases[] = {
      {"FINISHED", 137, true, 4, "", ""},      {"REFUSED", 137, true, 4, "", ""},
      {"FAILED", 137, true, 4, "", ""},        {"MISSED", 137, true, 4, "", ""},
      {"CANCELLED", 137, true, 4, "", ""},     {"BUSY", 179, true, 5, "Call Busy", "+4930123456"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    TearDown();
    SetUp();
    Attach();
    Event(kCallCommand, "4930123456");
    Notify("CALL 55 STATUS ROUTING");
    SoundCalls().clear();
    Notify(std::string("CALL 55 STATUS ") + c.status);
    EXPECT_NE(dlg().Log().find("- Removed]"), std::string::npos);
    EXPECT_EQ(dlg().CurrentCallId(), "");
    EXPECT_EQ(dlg().TrappedCount(), 0u);
    EXPECT_EQ(dlg().CallState(), c.state);
    EXPECT_EQ(dlg().CallStatus(), c.callStatus);
    EXPECT_EQ(dlg().DialedEditText(), c.edit);
    ASSERT_FALSE(SoundCalls().empty());
    EXPECT_EQ(SoundCalls().back().wave, c.wave);
    EXPECT_EQ((SoundCalls().back().flags & SND_LOOP) != 0, c.looping);
  }
}

TEST_F(DialerTest, BusyToneLoopsUntilTheUserHangsUp) {
  Attach();
  Event(kCallCommand, "4930123456");
  Notify("CALL 78 STATUS ROUTING");
  Notify("CALL 78 STATUS BUSY");
  ASSERT_EQ(Waves().back(), 179);
  Advance(60000);
  EXPECT_EQ(Waves().back(), 179) << "no time limit";
  EXPECT_EQ(dlg().CallState(), 5) << "busy does not leave the call state by itself";
  Event(kEndCall);  // "*#"
  EXPECT_EQ(Waves().back(), 137);
  Advance(6001);
  EXPECT_EQ(Waves().back(), 0);
}

TEST_F(DialerTest, ReportsOfUntrappedCalls) {
  Attach();
  Notify("CALL 9 STATUS FINISHED");
  Notify("CALL 9 STATUS INPROGRESS");
  Notify("CALL 9 DURATION 17");
  EXPECT_EQ(dlg().Log(), "Initialized  [ID 9 Call Finished- Untrapped] [ID 9 Call Inprogress- unknown] [ID 9 Duration 17-");
  EXPECT_TRUE(client->commands.empty());
}

TEST_F(DialerTest, CallTypeDecidesIncomingPending) {
  Attach();
  Notify("CALL 55 TYPE INCOMING_P2P");
  EXPECT_TRUE(dlg().IncomingPending());
  EXPECT_EQ(Waves(), std::vector<int>{141}) << "the incoming signal, whatever Plus says";
  Notify("CALL 55 TYPE OUTGOING_PSTN");
  EXPECT_FALSE(dlg().IncomingPending());
}

TEST_F(DialerTest, PlusPlaysTheIncomingSignalForANewIncomingCall) {
  Attach();
  dlg().m_bPlus = true;
  Notify("CALL 55 STATUS RINGING");
  ASSERT_FALSE(SoundCalls().empty());
  EXPECT_EQ(Waves().back(), 141);
}

// An outgoing call that ends before it rings must not make the next incoming call look like
// one of ours.
TEST_F(DialerTest, IncomingCallAfterAnOutgoingCallThatNeverRang) {
  Attach();
  Event(kCallCommand, "4930123456");
  Notify("CALL 77 STATUS ROUTING");
  Notify("CALL 77 STATUS FAILED");
  Notify("CALL 78 STATUS RINGING");
  EXPECT_NE(dlg().Log().find(" [ID 78 Call Ringing- Added] [Incoming Call]"), std::string::npos);
  EXPECT_TRUE(dlg().IncomingPending());
  client->commands.clear();
  Keys("1");
  EXPECT_EQ(client->commands, std::vector<std::string>{"SET CALL 78 STATUS INPROGRESS"});
}

TEST_F(DialerTest, AcceptWithNothingRingingLeavesTheDialerBusy) {
  Attach();
  Event(kAccept);
  EXPECT_EQ(dlg().CallState(), 5);
  EXPECT_TRUE(client->commands.empty());
  Keys("12");
  EXPECT_EQ(dlg().Dialed(), "") << "digits are ignored while busy";
  Event(kEndCall);
  Keys("12");
  EXPECT_EQ(dlg().Dialed(), "12");
}

// A call on hold reports a status the dialer has no word for; it must stay the current call so
// that "*#" can still end it.
TEST_F(DialerTest, HeldCallStaysEndable) {
  Attach();
  Notify("CALL 55 STATUS RINGING");
  Keys("5");
  for (const char* status : {"LOCALHOLD", "ONHOLD", "REMOTEHOLD", "TRANSFERRING"}) {
    Notify(std::string("CALL 55 STATUS ") + status);
    EXPECT_EQ(dlg().CurrentCallId(), "55") << status;
  }
  EXPECT_NE(dlg().Log().find(" [ID 55 Unhandled ONHOLD status- Unknown call status]"), std::string::npos);
  client->commands.clear();
  Event(kEndCall);
  EXPECT_EQ(client->commands, std::vector<std::string>{"SET CALL 55 STATUS FINISHED"});

  // A status nobody knows for a call that is not trapped still forgets the current call.
  Notify("CALL 55 STATUS RINGING");
  Notify("CALL 60 STATUS ONHOLD");
  EXPECT_EQ(dlg().CurrentCallId(), "");
}

TEST_F(DialerTest, KeysDuringTheSelfTestOrTuningAreNotDialled) {
  Attach();
  dlg().m_bInputSuspended = true;
  Keys("7A");
  EXPECT_EQ(dlg().Dialed(), "");
  dlg().m_bInputSuspended = false;
  dlg().m_bTuningBusy = true;
  Keys("12");
  Event(kCallCommand, "12");
  Event(kEndCall);
  Event(kAccept);
  Event(kReject);
  EXPECT_EQ(dlg().Dialed(), "");
  EXPECT_TRUE(client->commands.empty());
  EXPECT_EQ(dlg().CallState(), 1);
}

TEST_F(DialerTest, DetectedKeyStopsATimedTone) {
  Attach();
  Event(kEndCall);
  ASSERT_EQ(Waves().back(), 137);
  Advance(2000);
  Keys("3");
  EXPECT_EQ(Waves().back(), 0);
  const size_t n = SoundCalls().size();
  Advance(5000);
  EXPECT_EQ(SoundCalls().size(), n) << "the tone timer was cancelled with the sound";
}

// A client that goes away mid-call never reports that call's end. Once another client has
// attached, the lost call must not make the dialer end every call of the new one.
TEST_F(DialerTest, CallsOfAClientThatWentAwayAreForgotten) {
  Attach();
  Notify("CALL 55 STATUS RINGING");
  Keys("5");
  client = std::make_unique<FakeClient>();  // the old client's window is gone
  Event(kEndCall);                          // "*#": its discover broadcast attaches the new one
  ASSERT_EQ(dlg().SkypeApiWnd(), client->Window());
  EXPECT_EQ(dlg().TrappedCount(), 0u);
  Notify("CALL 60 STATUS RINGING");
  Keys("1");
  EXPECT_EQ(client->commands, (std::vector<std::string>{"FOCUS", "SET CALL 60 STATUS INPROGRESS"}));
  EXPECT_EQ(dlg().CurrentCallId(), "60");

  // Another window attaching while the first still exists changes nothing about the calls.
  FakeClient other;
  SendMessage(dlg().GetSafeHwnd(), RegisterWindowMessage("SkypeControlAPIAttach"),
              reinterpret_cast<WPARAM>(other.Window()), 0);
  EXPECT_TRUE(dlg().IsTrapped("60"));
  EXPECT_EQ(dlg().CurrentCallId(), "60");
}

// Once the window is gone nothing more happens: no tone goes on playing, no timer fires and a
// late key event is dropped.
TEST_F(DialerTest, NothingHappensAfterTheWindowIsGone) {
  Attach();
  Event(kEndCall);
  ASSERT_EQ(Waves().back(), 137);
  dlg().DestroyWindow();
  EXPECT_EQ(Waves().back(), 0) << "the looping dial tone stops with the window";
  const size_t sounds = SoundCalls().size();
  dlg().QueueDtmfEvent(kCallCommand, "4930123456");
  Advance(10000);
  EXPECT_EQ(SoundCalls().size(), sounds);
  EXPECT_TRUE(client->commands.empty());
}

TEST_F(DialerTest, NotAttachedEndStillEmptiesTheCallStatus) {
  Notify("CALL 55 STATUS RINGING");
  EXPECT_EQ(dlg().CallStatus(), "Call Ringing");
  Event(kEndCall);
  EXPECT_EQ(dlg().CallStatus(), "");
  EXPECT_TRUE(SoundCalls().empty()) << "no dial tone without the client";
}

}  // namespace
}  // namespace dialer_test
