// The notification records: every text in, a code and a display text out.
#include <gtest/gtest.h>

#include <string>

#include "dialer/decimal.h"
#include "dialer/skype/skype_status.h"

namespace {

// These short names stand for the class's not-set values in the tables below.
constexpr int kNoStatus = CSkypeCallStatus::STATUS_NOT_SET;
constexpr int kNoKind = CSkypeCallStatus::KIND_NOT_SET;

// rest is the text handed to CSkypeCallStatus; the other fields are the expected id, status code,
// kind and display text.
struct CallCase {
  const char* rest;
  const char* id;
  int status;
  int kind;
  const char* text;
};

// Status values are matched as substrings, in code order. ROUTING (1) is tried before RINGING (2),
// so UNPLACED_RINGING_ROUTING gives Routing, and FINISHED (8) is tried before BUSY (9). A set
// status always comes with kind 100, TYPE values give kinds 101 to 104 with no status, and an
// unknown property leaves both not set. Property names ignore case but values do not, so "ringing"
// gives status 0 and an "Unhandled" text.
TEST(SkypeCallStatus, TablesInOrder) {
  const CallCase cases[] = {
      {"1234 STATUS RINGING ", "1234", 2, 100, "Call Ringing"},
      {"77 STATUS ROUTING ", "77", 1, 100, "Call Routing"},
      {"77 STATUS REFUSED ", "77", 3, 100, "Call Refused"},
      {"77 STATUS FAILED ", "77", 4, 100, "Call Failed"},
      {"77 STATUS MISSED ", "77", 5, 100, "Call Missed"},
      {"77 STATUS CANCELLED ", "77", 6, 100, "Call Cancelled"},
      {"77 STATUS INPROGRESS ", "77", 7, 100, "Call Inprogress"},
      {"77 STATUS FINISHED ", "77", 8, 100, "Call Finished"},
      {"77 STATUS BUSY ", "77", 9, 100, "Call Busy"},
      {"77 STATUS EARLYMEDIA ", "77", 11, 100, "Call Earlymedia"},
      // Substring matching, first table entry wins.
      {"77 STATUS VM_FAILED ", "77", 4, 100, "Call Failed"},
      {"77 STATUS UNPLACED_RINGING_ROUTING ", "77", 1, 100, "Call Routing"},
      {"77 STATUS BUSY_FINISHED ", "77", 8, 100, "Call Finished"},
      {"1234 STATUS ONHOLD ", "1234", 0, 100, "Unhandled ONHOLD status"},
      // Property names without case, values with case.
      {"1234 status RINGING ", "1234", 2, 100, "Call Ringing"},
      {"1234 STATUS ringing ", "1234", 0, 100, "Unhandled ringing status"},
      {"5 FailureReason 3 ", "5", 0, 100, "Failurereason"},
      {"1234 DURATION 17 ", "1234", 10, 100, "Duration 17"},
      {"1234 TYPE INCOMING_PSTN ", "1234", kNoStatus, 101, "Incoming PSTN"},
      {"1234 TYPE OUTGOING_PSTN ", "1234", kNoStatus, 102, "Outgoing PSTN"},
      {"1234 TYPE INCOMING_P2P ", "1234", kNoStatus, 103, "Incoming P2P"},
      {"1234 TYPE OUTGOING_P2P ", "1234", kNoStatus, 104, "Outgoing P2P"},
      {"1234 type incoming_pstn ", "1234", kNoStatus, kNoKind, ""},
      {"1234 TYPE PSTN ", "1234", kNoStatus, kNoKind, ""},
      {"1234 PARTNER_HANDLE alice.smith ", "1234", kNoStatus, kNoKind, ""},
      // A value with spaces keeps only its first word.
      {"9 STATUS MISSED CALL ", "9", 5, 100, "Call Missed"},
      {"9 DURATION 1 2 ", "9", 10, 100, "Duration 1"},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(c.rest);
    CSkypeCallStatus s(c.rest);
    EXPECT_EQ(s.GetId(), c.id);
    EXPECT_EQ(s.GetStatus(), c.status);
    EXPECT_EQ(s.GetKind(), c.kind);
    EXPECT_EQ(s.GetText(), c.text);
  }
}

// "No status" and "no kind" must fall outside every code the call handling acts on.
TEST(SkypeCallStatus, NotSetValuesMatchNoCase) {
  // The not-set values must lie outside 0..11 and 100..104, the codes the tables above produce.
  EXPECT_TRUE(kNoStatus < 0 || kNoStatus > 11);
  EXPECT_TRUE(kNoKind < 100 || kNoKind > 104);
}

// The splitting rule: a space at index 0 never separates; without a space left, this and every
// later token stay empty; no text is read beyond its end.
TEST(SkypeCallStatus, TokenSplitting) {
  // A token ends at a space found after index 0. So " 12" keeps its leading space as the id, and
  // "12  STATUS" yields " STATUS", which matches no property. A value of " BUSY" still contains
  // BUSY and so matches. An unterminated value is left empty, which gives status 0 and "Unhandled
  // status" with two spaces. In "     ", the space at index 1 ends the id " ".
  const CallCase cases[] = {
      {"", "", kNoStatus, kNoKind, ""},
      {" ", "", kNoStatus, kNoKind, ""},
      {"1234", "", kNoStatus, kNoKind, ""},          // no terminating space: nothing
      {"1234 ", "1234", kNoStatus, kNoKind, ""},
      {"1234 STATUS", "1234", kNoStatus, kNoKind, ""},  // property not terminated
      {"1234 STATUS RINGING", "1234", 0, 100, "Unhandled  status"},  // value not terminated
      {" 12 STATUS BUSY ", " 12", 9, 100, "Call Busy"},
      {"12  STATUS BUSY ", "12", kNoStatus, kNoKind, ""},  // second token " STATUS"
      {"12 STATUS  BUSY ", "12", 9, 100, "Call Busy"},  // value " BUSY"
      {"     ", " ", kNoStatus, kNoKind, ""},  // the space at index 1 separates
      {"1 2 3 4 5 6 ", "1", kNoStatus, kNoKind, ""},
  };
  for (const CallCase& c : cases) {
    SCOPED_TRACE(std::string("[") + c.rest + "]");
    CSkypeCallStatus s(c.rest);
    EXPECT_EQ(s.GetId(), c.id);
    EXPECT_EQ(s.GetStatus(), c.status);
    EXPECT_EQ(s.GetKind(), c.kind);
    EXPECT_EQ(s.GetText(), c.text);
  }
}

// A 100000-character id and a value padded with 50000 X's before FINISHED are handled in full.
TEST(SkypeCallStatus, LongTextsAndEmbeddedZeros) {
  std::string longId(100000, '7');
  CSkypeCallStatus a(longId + " STATUS " + std::string(50000, 'X') + "FINISHED ");
  EXPECT_EQ(a.GetId(), longId);
  EXPECT_EQ(a.GetStatus(), 8);
  // The 18-byte text has a zero in it before RINGING and still gives status 2, so the text is
  // taken by its length and not cut at the zero.
  CSkypeCallStatus b(std::string("5 STATUS \0RINGING ", 18));
  EXPECT_EQ(b.GetStatus(), 2);
}

// The code comes from the leading digits of the first token. Known codes map to fixed texts, with
// 35 and 37, and 36 and 38, sharing one text each. An unknown code keeps the whole rest as its
// text. "92abc" gives 92, text without leading digits gives code 0, and "92" with no space after
// it gives no token. Twenty nines clamp to 2147483647, which is unknown, so the text stays whole.
TEST(SkypeError, CodesAndTexts) {
  struct Case {
    const char* rest;
    int code;
    const char* text;
  } const cases[] = {
      {"8 x ", 8, "Get Invalid User"},
      {"24 ", 24, "Inactive call hangup"},
      {"34 ", 34, "Call to invalid user"},
      {"35 ", 35, "Not Connected"},
      {"37 ", 37, "Not Connected"},
      {"36 ", 36, "Not Online"},
      {"38 ", 38, "Not Online"},
      {"66 ", 66, "Logged out"},
      {"68 Access denied ", 68, "Access denied"},
      {"91 ", 91, "Cannot call an Emergency #"},
      {"92 Invalid number ", 92, "Invalid number"},
      {"93 ", 93, "Invalid contact"},
      {"94 ", 94, "Cannot call yourself"},
      {"123 Something new ", 123, "123 Something new "},
      {"92abc text ", 92, "Invalid number"},       // leading digits only
      {"abc 92 ", 0, "abc 92 "},                   // no leading digits
      {"", 0, ""},
      {"92", 0, "92"},                             // no terminating space: no token
      {"99999999999999999999 x ", 2147483647, "99999999999999999999 x "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    CSkypeError e(c.rest);
    EXPECT_EQ(e.GetCode(), c.code);
    EXPECT_EQ(e.GetText(), c.text);
  }
}

// The match is a case-sensitive substring: "XXONLINEXX" gives 1, while "online" gives code 0 and
// "Unknown".
TEST(SkypeConnStatus, SubstringsWithCase) {
  struct Case {
    const char* rest;
    int code;
    const char* text;
  } const cases[] = {
      {"ONLINE ", 1, "Online"},         {"OFFLINE ", 2, "Offline"},
      {"CONNECTING ", 3, "Connecting"}, {"PAUSING ", 4, "Pausing"},
      {"LOGGEDOUT ", 5, "Logged out"},  {"online ", 0, "Unknown"},
      {"", 0, "Unknown"},               {"XXONLINEXX", 1, "Online"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    CSkypeConnStatus s(c.rest);
    EXPECT_EQ(s.GetCode(), c.code);
    EXPECT_EQ(s.GetText(), c.text);
  }
}

// The text is upper-cased before the substring match, and the keyword comes back in upper case.
// "UNAVAILABLE" contains "NA" and so reads as Not Available, while SKYPEME matches nothing and
// gives UNKNOWN.
TEST(SkypeUserStatus, UpperCasedSubstrings) {
  struct Case {
    const char* rest;
    int code;
    const char* keyword;
    const char* text;
  } const cases[] = {
      {"online ", 1, "ONLINE", "Online"},
      {"OFFLINE ", 2, "OFFLINE", "Offline"},
      {"Away ", 3, "AWAY", "Away"},
      {"NA ", 4, "NA", "Not Available"},
      {"dnd ", 5, "DND", "Do Not Disturb"},
      {"INVISIBLE ", 6, "INVISIBLE", "Invisible"},
      {"LOGGEDOUT ", 7, "LOGGEDOUT", "Logged out"},
      {"SKYPEME ", 0, "UNKNOWN", "Unknown"},
      {"", 0, "UNKNOWN", "Unknown"},
      {"UNAVAILABLE ", 4, "NA", "Not Available"},  // contains "NA"
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rest);
    CSkypeUserStatus s(c.rest);
    EXPECT_EQ(s.GetCode(), c.code);
    EXPECT_EQ(s.GetKeyword(), c.keyword);
    EXPECT_EQ(s.GetText(), c.text);
  }
}

// Leading spaces and tabs are skipped, then one optional sign, then the digits up to the first
// non-digit. "- 8" gives 0 because a space follows the sign. Results clamp to the int32 range:
// "2147483648" gives 2147483647 and "-2147483649" gives -2147483648. A long run of leading zeros
// does not overflow, so it still reads 12.
TEST(Decimal, LeadingNumberClamped) {
  struct Case {
    const char* text;
    std::int32_t value;
  } const cases[] = {
      {"12*3", 12},         {"#5", 0},           {"007", 7},       {"", 0},
      {"  \t42x", 42},      {"-17", -17},        {"+8", 8},        {"- 8", 0},
      {"2147483647", 2147483647},   {"2147483648", 2147483647},
      {"-2147483648", -2147483647 - 1}, {"-2147483649", -2147483647 - 1},
      {"000000000000000000000000000012", 12},
      {"99999999999999999999999999999999999", 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseLeadingDecimal(c.text), c.value);
  }
}

}  // namespace
