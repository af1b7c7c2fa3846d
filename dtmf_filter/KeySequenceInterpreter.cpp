#include "dtmf_filter/KeySequenceInterpreter.h"

namespace {

// Keys are told apart only as far as the transitions need.
enum KeyKind { kHash, kStarKey, kOne, kTwo, kNine, kOther, kKindCount };

enum class Action {
  kNothing,
  kAppend,         // add the key to the number
  kCallIfNumber,   // CallCommand(number) when the number is not empty; empty number and key
  kEndCall,        // empty number and key; EndCallCommand
  kSwitch,         // empty number and key; Switch
  kAccept,         // empty number and key; AcceptCall
  kReject,         // empty number and key; RejectCall
};

struct Transition {
  Action action;
  CKeySequenceInterpreter::State next;
};

using S = CKeySequenceInterpreter;
constexpr Transition kCollectingRow[kKindCount] = {
    /* # */ {Action::kCallIfNumber, S::kDone},
    /* * */ {Action::kNothing, S::kStar},
    /* 1 */ {Action::kAppend, S::kCollecting},
    /* 2 */ {Action::kAppend, S::kCollecting},
    /* 9 */ {Action::kAppend, S::kCollecting},
    /* other */ {Action::kAppend, S::kCollecting},
};

// kTransitions[state][kind of key].
constexpr Transition kTransitions[5][kKindCount] = {
    // 0: initial, the same as Collecting
    {kCollectingRow[0], kCollectingRow[1], kCollectingRow[2], kCollectingRow[3],
     kCollectingRow[4], kCollectingRow[5]},
    // 1: Collecting
    {kCollectingRow[0], kCollectingRow[1], kCollectingRow[2], kCollectingRow[3],
     kCollectingRow[4], kCollectingRow[5]},
    // 2: Star
    {{Action::kEndCall, S::kDone},
     {Action::kSwitch, S::kSwitched},
     {Action::kAccept, S::kCollecting},
     {Action::kReject, S::kCollecting},
     {Action::kAppend, S::kCollecting},
     {Action::kAppend, S::kCollecting}},
    // 3: Done
    {{Action::kNothing, S::kDone},
     {Action::kNothing, S::kStar},
     {Action::kAppend, S::kCollecting},
     {Action::kAppend, S::kCollecting},
     {Action::kAppend, S::kCollecting},
     {Action::kAppend, S::kCollecting}},
    // 4: Switched (the number is always empty here, so # raises nothing)
    {{Action::kCallIfNumber, S::kDone},
     {Action::kNothing, S::kStar},
     {Action::kNothing, S::kSwitched},
     {Action::kNothing, S::kSwitched},
     {Action::kNothing, S::kCollecting},
     {Action::kNothing, S::kSwitched}},
};

int KindOf(char c) {
  switch (c) {
    case '#': return kHash;
    case '*': return kStarKey;
    case '1': return kOne;
    case '2': return kTwo;
    case '9': return kNine;
    default: break;
  }
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'D')) return kOther;
  return -1;
}

}  // namespace

void CKeySequenceInterpreter::Feed(std::string_view key) {
  if (key.size() != 1) return;
  const int kind = KindOf(key[0]);
  if (kind < 0) return;
  m_strKey.assign(key);

  const Transition& t = kTransitions[m_nState][kind];
  // The state moves before the event is raised, so a handler that feeds or resets the
  // interpreter sees it in its new state.
  switch (t.action) {
    case Action::kNothing:
      m_nState = t.next;
      break;
    case Action::kAppend:
      m_strNumber += m_strKey;
      m_nState = t.next;
      break;
    case Action::kCallIfNumber: {
      std::string number;
      number.swap(m_strNumber);
      m_strKey.clear();
      m_nState = t.next;
      if (!number.empty()) CallCommand(number);
      break;
    }
    case Action::kEndCall:
      m_strNumber.clear();
      m_strKey.clear();
      m_nState = t.next;
      EndCallCommand();
      break;
    case Action::kSwitch:
      m_strNumber.clear();
      m_strKey.clear();
      m_nState = t.next;
      Switch();
      break;
    case Action::kAccept:
      m_strNumber.clear();
      m_strKey.clear();
      m_nState = t.next;
      AcceptCall();
      break;
    case Action::kReject:
      m_strNumber.clear();
      m_strKey.clear();
      m_nState = t.next;
      RejectCall();
      break;
  }
}

void CKeySequenceInterpreter::Reset() {
  m_strKey.clear();
  m_strNumber.clear();
  m_nState = kCollecting;
}
