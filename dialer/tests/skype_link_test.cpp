// The dialer's link to the VoIP client: discovery and attach statuses, the notifications and
// their reactions, the user status poll, error handling and the log's length.
#include "dialer/tests/dialer_fixture.h"

namespace dialer_test {
namespace {

TEST_F(DialerTest, DiscoveryAttachesAndStartsTheLogAfresh) {
  dlg().m_strLog = "old entries";
  ASSERT_TRUE(dlg().Discover());
  EXPECT_EQ(dlg().SkypeApiWnd(), client->Window());
  // The client answers while the broadcast is still out, so its "Connected " is part of the
  // old log that the fresh start replaces.
  EXPECT_EQ(dlg().Log(), "Initialized ");
  EXPECT_EQ(client->discovers, 1);
}

TEST_F(DialerTest, AttachStatusesAreLogged) {
  const struct {
    LPARAM status;
    const char* entry;
  } cases[] = {
      {1, "Authorizing "}, {2, "Connection refused "}, {3, "No Skype API available "}, {7, "Unknown!!!"},
  };
  ASSERT_TRUE(dlg().Discover());
  const UINT attach = RegisterWindowMessage("SkypeControlAPIAttach");
  for (const auto& c : cases) {
    SendMessage(dlg().GetSafeHwnd(), attach, 0x1234, c.status);
    EXPECT_EQ(dlg().Log().substr(dlg().Log().size() - std::string(c.entry).size()), c.entry) << c.status;
    EXPECT_EQ(dlg().SkypeApiWnd(), client->Window()) << "only status 0 names the API window";
  }
}

TEST_F(DialerTest, PendingAttachDiscoversAgainAfter100Ms) {
  client->attachStatus = 0x8001;
  ASSERT_TRUE(dlg().Discover());
  EXPECT_EQ(dlg().SkypeApiWnd(), nullptr);
  const UINT attach = RegisterWindowMessage("SkypeControlAPIAttach");
  SendMessage(dlg().GetSafeHwnd(), attach, 0, 0x8001);
  EXPECT_EQ(dlg().Log(), "Initialized Try to connect");
  client->attachStatus = 0;
  const int before = client->discovers;
  Advance(99);
  EXPECT_EQ(client->discovers, before);
  Advance(2);
  EXPECT_EQ(client->discovers, before + 1);
  EXPECT_EQ(dlg().SkypeApiWnd(), client->Window());
  Advance(1000);
  EXPECT_EQ(client->discovers, before + 1) << "the re-discovery timer kills itself";
}

TEST_F(DialerTest, KeywordsIgnoreCaseAndPongNeedsNoRest) {
  Attach();
  Notify("userstatus online");
  EXPECT_EQ(dlg().SkypeStatus(), "Online");
  EXPECT_EQ(client->commands, std::vector<std::string>{"GET CURRENTUSERHANDLE"});
  EXPECT_NE(dlg().Log().find(" [cmd:GET CURRENTUSERHANDLE]"), std::string::npos);

  Notify("PONG");
  EXPECT_EQ(dlg().ApiStatus(), "Integrated to Skype");

  Notify("CURRENTUSERHANDLE alice.smith");
  EXPECT_EQ(dlg().UserHandle(), "alice.smith ");

  client->commands.clear();
  Notify("SOMETHING ELSE");
  Notify("");
  EXPECT_TRUE(client->commands.empty());
}

TEST_F(DialerTest, UserStatusPollRunsUntilTheUserIsNotOffline) {
  SetTimer(dlg().GetSafeHwnd(), CHalvicRingvaleDlg::kUserStatusTimer, 500, nullptr);
  // Not attached yet: nothing is sent and nothing logged.
  Advance(500);
  EXPECT_EQ(dlg().Log(), "");
  EXPECT_EQ(client->commands.size(), 0u);

  Attach();
  Advance(500);
  EXPECT_EQ(client->commands, std::vector<std::string>{"GET USERSTATUS"});
  EXPECT_NE(dlg().Log().find(" [cmd:GET USERSTATUS]"), std::string::npos);

  Notify("USERSTATUS OFFLINE");
  EXPECT_EQ(dlg().SkypeStatus(), "Offline");
  Advance(500);
  EXPECT_EQ(client->commands.size(), 2u) << "an offline user keeps the poll going";

  Notify("USERSTATUS ONLINE");
  EXPECT_EQ(client->commands.back(), "GET CURRENTUSERHANDLE");
  const size_t sent = client->commands.size();
  Advance(2000);
  EXPECT_EQ(client->commands.size(), sent) << "the first user status not offline stops the poll";
}

// Before the client has attached no command can be sent, so none is logged either; the poll
// still stops at the first user status that is not offline.
TEST_F(DialerTest, UserStatusBeforeAttachLogsNoCommand) {
  SetTimer(dlg().GetSafeHwnd(), CHalvicRingvaleDlg::kUserStatusTimer, 500, nullptr);
  Notify("USERSTATUS ONLINE");
  EXPECT_EQ(dlg().SkypeStatus(), "Online");
  EXPECT_EQ(dlg().Log(), "");
  Attach();
  Advance(1000);
  EXPECT_TRUE(client->commands.empty());
}

TEST_F(DialerTest, ConnectionStatus) {
  Attach();
  Notify("CONNSTATUS LOGGEDOUT");
  EXPECT_EQ(dlg().SkypeStatus(), "Logged out");
  Notify("CONNSTATUS OFFLINE");
  EXPECT_EQ(dlg().SkypeStatus(), "Offline");
  EXPECT_TRUE(client->commands.empty());
  Notify("CONNSTATUS ONLINE");
  EXPECT_EQ(client->commands, std::vector<std::string>{"GET USERSTATUS"});
  EXPECT_EQ(dlg().Log().find("[cmd:"), std::string::npos) << "sent without a log entry";
}

TEST_F(DialerTest, Errors) {
  Attach();
  // 24: nothing at all.
  Notify("ERROR 24 Cannot hangup inactive call");
  EXPECT_EQ(dlg().CallStatus(), "");
  EXPECT_TRUE(SoundCalls().empty());

  // 68: discovery again (the log starts afresh), the call status stays.
  Notify("ERROR 68 Access denied");
  EXPECT_EQ(client->discovers, 2);
  EXPECT_EQ(dlg().Log(), "Initialized ");
  EXPECT_EQ(dlg().CallStatus(), "");
  EXPECT_TRUE(SoundCalls().empty());

  // Any other: shown, logged, the error beep looping for 6 s.
  Notify("ERROR 92 Invalid number");
  EXPECT_EQ(dlg().CallStatus(), "Invalid number");
  EXPECT_NE(dlg().Log().find(" [ERR: 92 Invalid number]"), std::string::npos);
  ASSERT_FALSE(SoundCalls().empty());
  EXPECT_EQ(SoundCalls().back().wave, 138);
  EXPECT_NE(SoundCalls().back().flags & SND_LOOP, 0u);
  const size_t before = SoundCalls().size();
  Advance(5990);
  EXPECT_EQ(SoundCalls().size(), before);
  Advance(20);
  ASSERT_EQ(SoundCalls().size(), before + 1);
  EXPECT_EQ(SoundCalls().back().wave, 0) << "stopped after 6 s";

  Notify("ERROR 123 Something new");
  EXPECT_EQ(dlg().CallStatus(), "123 Something new ");
}

TEST_F(DialerTest, RefusedCommandKeepsTheDialogsApiWindow) {
  Attach();
  client->commandResult = 0;
  Notify("CONNSTATUS ONLINE");
  EXPECT_EQ(client->commands.size(), 1u);
  EXPECT_EQ(dlg().SkypeApiWnd(), client->Window());
}

TEST_F(DialerTest, LogKeepsItsNewest512Characters) {
  Attach();
  for (int i = 0; i < 40; ++i) Notify("CALL " + std::to_string(1000 + i) + " STATUS INPROGRESS");
  const std::string& log = dlg().Log();
  EXPECT_EQ(log.size(), 512u);
  const std::string last = " [ID 1039 Call Inprogress- unknown]";
  EXPECT_EQ(log.substr(log.size() - last.size()), last);
  // The hidden edit shows the same text.
  char shown[1024] = {};
  GetDlgItemText(dlg().GetSafeHwnd(), 1000, shown, sizeof shown);
  EXPECT_EQ(std::string(shown), log);
}

TEST_F(DialerTest, NotificationTextStopsAtZeroAndAtItsLength) {
  Attach();
  const char bytes[] = "PONG\0garbage";
  COPYDATASTRUCT cds{0, sizeof bytes, const_cast<char*>(bytes)};
  EXPECT_EQ(SendMessage(dlg().GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)), 1);
  EXPECT_EQ(dlg().ApiStatus(), "Integrated to Skype");

  // No terminating zero: only cbData bytes count.
  const char unterminated[] = {'E', 'R', 'R', 'O', 'R', ' ', '9', '2', 'X', 'Y'};
  COPYDATASTRUCT cut{0, 8, const_cast<char*>(unterminated)};
  SendMessage(dlg().GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cut));
  EXPECT_EQ(dlg().CallStatus(), "Invalid number");

  COPYDATASTRUCT empty{0, 0, nullptr};
  EXPECT_EQ(SendMessage(dlg().GetSafeHwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&empty)), 1);

  // Any length and any bytes: shown as received, the log still holds its newest 512.
  std::string huge = "ERROR 123 ";
  for (int i = 0; i < 70000; ++i) huge += static_cast<char>(1 + i % 255);
  Notify(huge);
  EXPECT_EQ(dlg().CallStatus(), huge.substr(6) + " ");
  EXPECT_EQ(dlg().Log().size(), 512u);
  Notify("CALL " + std::string(5000, '7') + " STATUS RINGING");
  EXPECT_EQ(dlg().CurrentCallId(), std::string(5000, '7'));
  EXPECT_EQ(dlg().Log().size(), 512u);
}

}  // namespace
}  // namespace dialer_test
