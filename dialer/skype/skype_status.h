// Records made from one client notification each: the text after the keyword goes in, a code
// and a display text come out. None of them fails or keeps anything between notifications.
//
// The link appends a space to every notification before it splits off the keyword, so the
// last word of the rest is always followed by a space; the call and error records rely on it.
#pragma once

#include <string>

// Call status codes (the STATUS property, and DURATION).
enum : int {
  SKYPE_CALL_UNHANDLED = 0,
  SKYPE_CALL_ROUTING = 1,
  SKYPE_CALL_RINGING = 2,
  SKYPE_CALL_REFUSED = 3,
  SKYPE_CALL_FAILED = 4,
  SKYPE_CALL_MISSED = 5,
  SKYPE_CALL_CANCELLED = 6,
  SKYPE_CALL_INPROGRESS = 7,
  SKYPE_CALL_FINISHED = 8,
  SKYPE_CALL_BUSY = 9,
  SKYPE_CALL_DURATION = 10,
  SKYPE_CALL_EARLYMEDIA = 11,
};

// Kinds of call notification: a status-like property, or the call's type.
enum : int {
  SKYPE_KIND_STATUS = 100,
  SKYPE_KIND_INCOMING_PSTN = 101,
  SKYPE_KIND_OUTGOING_PSTN = 102,
  SKYPE_KIND_INCOMING_P2P = 103,
  SKYPE_KIND_OUTGOING_P2P = 104,
};

// "1234 STATUS RINGING " -> id "1234", status 2, text "Call Ringing", kind 100.
// The property name is matched without case; the value with case, as a substring, in table
// order (so "VM_FAILED" counts as FAILED).
class CSkypeCallStatus {
 public:
  // A property that carries no status (TYPE, unknown properties) leaves these values, which
  // the call handling treats as "no status" and "no call type".
  static constexpr int STATUS_NOT_SET = -1;
  static constexpr int KIND_NOT_SET = 0;

  explicit CSkypeCallStatus(std::string rest);

  const std::string& GetId() const { return m_strId; }
  const std::string& GetText() const { return m_strText; }
  int GetStatus() const { return m_nStatus; }
  int GetKind() const { return m_nKind; }

 private:
  std::string m_strId;
  std::string m_strText;
  int m_nStatus = STATUS_NOT_SET;
  int m_nKind = KIND_NOT_SET;
};

// "92 Invalid number " -> code 92, text "Invalid number". An unknown code keeps the whole rest
// as its text ("123 Something new ").
class CSkypeError {
 public:
  explicit CSkypeError(std::string rest);

  int GetCode() const { return m_nCode; }
  const std::string& GetText() const { return m_strText; }

 private:
  int m_nCode = 0;
  std::string m_strText;
};

// "ONLINE " -> 1 "Online"; matched with case, as a substring, in table order; else 0 "Unknown".
class CSkypeConnStatus {
 public:
  explicit CSkypeConnStatus(std::string rest);

  int GetCode() const { return m_nCode; }
  const std::string& GetText() const { return m_strText; }

 private:
  int m_nCode = 0;
  std::string m_strText;
};

// "online " -> code 1, display "Online", keyword "ONLINE". The rest is upper-cased first.
class CSkypeUserStatus {
 public:
  explicit CSkypeUserStatus(std::string rest);

  int GetCode() const { return m_nCode; }
  const std::string& GetText() const;     // display text
  const std::string& GetKeyword() const;  // canonical keyword

 private:
  int m_nCode = 0;  // 0..7, anything else is stored as 0
};

// Display texts and keywords of the user states, indexed by code 0..7.
extern const std::string g_userStatusText[8];
extern const std::string g_userStatusKeyword[8];
