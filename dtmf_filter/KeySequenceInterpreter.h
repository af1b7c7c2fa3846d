// CKeySequenceInterpreter: turns the stream of detected keys into call commands.
//
//   number then #   CallCommand(number)     * #   EndCallCommand
//   * 1             AcceptCall              * 2   RejectCall
//   * *             Switch; then every key but 9, * and # is ignored, 9 resumes collecting
//
// A * that is not followed by #, 1, 2 or * is dropped and the number kept (1 2 * 3 4 # calls
// 1234). The transitions are a table (kTransitions in the .cpp), one row per state and one
// column per kind of key; Feed only looks the key up and performs the action.
//
// The event operations are virtual and empty here; the filter engine derives from this class
// and raises its events from them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class CKeySequenceInterpreter {
 public:
  enum State : std::int32_t {
    kInitial = 0,  // behaves exactly like Collecting
    kCollecting = 1,
    kStar = 2,
    kDone = 3,
    kSwitched = 4,
  };

  CKeySequenceInterpreter() = default;
  CKeySequenceInterpreter(const CKeySequenceInterpreter&) = delete;
  CKeySequenceInterpreter& operator=(const CKeySequenceInterpreter&) = delete;

  // Event operations, in this order.
  virtual ~CKeySequenceInterpreter() = default;
  virtual void EndCallCommand() {}
  virtual void CallCommand(const std::string& number) {}
  virtual void AcceptCall() {}
  virtual void RejectCall() {}
  virtual void Switch() {}

  // Gives the interpreter one key ("0".."9", "A".."D", "*", "#"). Anything else (an empty
  // string, another character) is not a key and is ignored.
  void Feed(std::string_view key);
  // Empty key and number, state Collecting.
  void Reset();

  State GetState() const { return m_nState; }
  const std::string& Number() const { return m_strNumber; }
  const std::string& Key() const { return m_strKey; }

 private:
  std::string m_strKey;     // the key being processed
  std::string m_strNumber;  // keys collected since the last command
  State m_nState = kInitial;
};
