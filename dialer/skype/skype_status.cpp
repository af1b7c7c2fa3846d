/*
 * Turns the text after a client notification's keyword into codes and display texts for calls,
 * errors, connection and user states. Call and error texts are first cut into words by
 * SplitTokens, which depends on the trailing space the link appends. The call's property then
 * picks which table or fixed text applies. Connection and user states are found by substring
 * search over ordered word tables, so the first listed word contained in the text wins.
 */
#include "dialer/skype/skype_status.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <utility>

#include "dialer/decimal.h"

// Index 0 holds the unknown state, so a user code of 1..7 indexes its own entry directly.
const std::string g_userStatusText[8] = {"Unknown", "Online",         "Offline",   "Away",
                                         "Not Available", "Do Not Disturb", "Invisible", "Logged out"};
const std::string g_userStatusKeyword[8] = {"UNKNOWN", "ONLINE", "OFFLINE",   "AWAY",
                                            "NA",      "DND",    "INVISIBLE", "LOGGEDOUT"};

namespace {

// Cuts `rest` into up to three words. A space at index 0 never separates, so a search always
// starts at index 1; when no space is left, this and every later token stay empty.
std::array<std::string, 3> SplitTokens(std::string rest) {
  // "1234 STATUS RINGING " gives "1234", "STATUS" and "RINGING"; without the final space the last
  // word would stay empty.
  std::array<std::string, 3> tokens;
  for (std::string& token : tokens) {
    std::size_t p = rest.find(' ', 1);
    if (p == std::string::npos) continue;
    token = rest.substr(0, p);
    // With two spaces in a row, the next word starts with the second space, because the search
    // skips index 0.
    rest.erase(0, p + 1);
  }
  return tokens;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Only ASCII capitals are folded; all other bytes must match exactly.
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

bool Contains(std::string_view text, std::string_view word) {
  return text.find(word) != std::string_view::npos;
}

struct Match {
  const char* word;
  int code;
  const char* text;
};

constexpr Match kCallStatus[] = {
    {"ROUTING", SKYPE_CALL_ROUTING, "Call Routing"},
    {"RINGING", SKYPE_CALL_RINGING, "Call Ringing"},
    {"REFUSED", SKYPE_CALL_REFUSED, "Call Refused"},
    {"FAILED", SKYPE_CALL_FAILED, "Call Failed"},
    {"MISSED", SKYPE_CALL_MISSED, "Call Missed"},
    {"CANCELLED", SKYPE_CALL_CANCELLED, "Call Cancelled"},
    {"INPROGRESS", SKYPE_CALL_INPROGRESS, "Call Inprogress"},
    {"FINISHED", SKYPE_CALL_FINISHED, "Call Finished"},
    {"BUSY", SKYPE_CALL_BUSY, "Call Busy"},
    {"EARLYMEDIA", SKYPE_CALL_EARLYMEDIA, "Call Earlymedia"},
};

constexpr Match kCallType[] = {
    {"INCOMING_PSTN", SKYPE_KIND_INCOMING_PSTN, "Incoming PSTN"},
    {"OUTGOING_PSTN", SKYPE_KIND_OUTGOING_PSTN, "Outgoing PSTN"},
    {"INCOMING_P2P", SKYPE_KIND_INCOMING_P2P, "Incoming P2P"},
    {"OUTGOING_P2P", SKYPE_KIND_OUTGOING_P2P, "Outgoing P2P"},
};

constexpr Match kConnStatus[] = {
    {"ONLINE", 1, "Online"},         {"OFFLINE", 2, "Offline"},      {"CONNECTING", 3, "Connecting"},
    {"PAUSING", 4, "Pausing"},       {"LOGGEDOUT", 5, "Logged out"},
};

// User states in matching order; the code indexes the text tables.
constexpr const char* kUserStatusWords[] = {"ONLINE", "OFFLINE", "AWAY", "NA",
                                            "DND",    "INVISIBLE", "LOGGEDOUT"};

template <std::size_t N>
const Match* FirstContained(std::string_view text, const Match (&table)[N]) {
  for (const Match& m : table)
    if (Contains(text, m.word)) return &m;
  return nullptr;
}

}  // namespace

CSkypeCallStatus::CSkypeCallStatus(std::string rest) {
  // Tokens are id, property and value. An unknown property or an unmatched TYPE leaves status -1
  // and kind 0 with an empty text.
  auto [id, property, value] = SplitTokens(std::move(rest));
  m_strId = std::move(id);

  if (EqualNoCase(property, "STATUS")) {
    m_nKind = SKYPE_KIND_STATUS;
    if (const Match* m = FirstContained(value, kCallStatus)) {
      m_nStatus = m->code;
      m_strText = m->text;
    } else {
      m_nStatus = SKYPE_CALL_UNHANDLED;
      m_strText = "Unhandled " + value + " status";
    }
  } else if (EqualNoCase(property, "FAILUREREASON")) {
    m_nKind = SKYPE_KIND_STATUS;
    m_nStatus = SKYPE_CALL_UNHANDLED;
    m_strText = "Failurereason";
  } else if (EqualNoCase(property, "DURATION")) {
    m_nKind = SKYPE_KIND_STATUS;
    m_nStatus = SKYPE_CALL_DURATION;
    m_strText = "Duration " + value;
  } else if (EqualNoCase(property, "TYPE")) {
    // TYPE sets only the kind; the status stays not set.
    if (const Match* m = FirstContained(value, kCallType)) {
      m_nKind = m->code;
      m_strText = m->text;
    }
  }
}

CSkypeError::CSkypeError(std::string rest) {
  // The split works on a copy, so an unknown code can still keep the untouched rest as its text.
  auto tokens = SplitTokens(rest);
  m_nCode = static_cast<int>(ParseLeadingDecimal(tokens[0]));
  switch (m_nCode) {
    case 8: m_strText = "Get Invalid User"; break;
    case 24: m_strText = "Inactive call hangup"; break;
    case 34: m_strText = "Call to invalid user"; break;
    case 35: case 37: m_strText = "Not Connected"; break;
    case 36: case 38: m_strText = "Not Online"; break;
    case 66: m_strText = "Logged out"; break;
    case 68: m_strText = "Access denied"; break;
    case 91: m_strText = "Cannot call an Emergency #"; break;
    case 92: m_strText = "Invalid number"; break;
    case 93: m_strText = "Invalid contact"; break;
    case 94: m_strText = "Cannot call yourself"; break;
    default: m_strText = std::move(rest); break;
  }
}

CSkypeConnStatus::CSkypeConnStatus(std::string rest) : m_strText("Unknown") {
  if (const Match* m = FirstContained(rest, kConnStatus)) {
    m_nCode = m->code;
    m_strText = m->text;
  }
}

CSkypeUserStatus::CSkypeUserStatus(std::string rest) {
  // Upper-casing lets lower-case words such as "online " match the upper-case table.
  for (char& c : rest)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  for (int i = 0; i < 7; ++i) {
    // The first word contained wins, and the code is its index plus one: "DND " matches at index 4
    // and gives code 5, text "Do Not Disturb".
    if (Contains(rest, kUserStatusWords[i])) {
      m_nCode = i + 1;
      break;
    }
  }
  if (m_nCode < 1 || m_nCode > 7) m_nCode = 0;
}

// Both lookups index the eight-entry tables by the stored code, which the constructor keeps in
// 0..7.
const std::string& CSkypeUserStatus::GetText() const { return g_userStatusText[m_nCode]; }
const std::string& CSkypeUserStatus::GetKeyword() const { return g_userStatusKeyword[m_nCode]; }
