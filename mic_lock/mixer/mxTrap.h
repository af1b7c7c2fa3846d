// Run-time failures inside the mixer layer and the lock control.
//
// Every procedure of these classes traps its own failures: it shows a message box with the
// failure's description, an OK button and the procedure's fixed title, and returns its
// neutral result. A failure that should reach the caller (a key missing from a collection)
// is raised as mxError and trapped there, under the caller's title.
#pragma once

#include <stdexcept>
#include <string>

namespace mic_lock {

class mxError : public std::runtime_error {
 public:
  mxError(long number, const std::string& description)
      : std::runtime_error(description), number_(number) {}
  long Number() const { return number_; }

 private:
  long number_;
};

// The descriptions of the failures the collections raise.
inline constexpr long kErrInvalidCall = 5;
inline constexpr const char* kInvalidCallText = "Invalid procedure call or argument";
inline constexpr long kErrSubscript = 9;
inline constexpr const char* kSubscriptText = "Subscript out of range";
inline constexpr long kErrDuplicateKey = 457;
inline constexpr const char* kDuplicateKeyText =
    "This key is already associated with an element of this collection";

// Shows the trap's message box: `description` as text, `title` as caption, OK button.
void ShowTrap(const char* title, const std::string& description);

// Runs `fn`; a failure is shown under `title` and `neutral` is returned instead.
template <class R, class Fn>
R Trapped(const char* title, R neutral, Fn&& fn) {
  try {
    return fn();
  } catch (const std::exception& e) {
    ShowTrap(title, e.what());
    return neutral;
  }
}

}  // namespace mic_lock
