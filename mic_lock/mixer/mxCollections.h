// mxMixers, mxLines, mxControls: typed keyed collections over mxCollEx, and the module lists
// the lock control builds (one set per user-interface thread).
//
// Add, Remove and Clear trap their own failures under their fixed titles (Add then returns
// null); Item raises a missing key to its caller.
#pragma once

#include <memory>
#include <string>

#include "mic_lock/mixer/mxCollEx.h"
#include "mic_lock/mixer/mxLine.h"
#include "mic_lock/mixer/mxMixer.h"

namespace mic_lock {

// One typed collection; the titles name the class's own procedures.
template <class T, const char* const* Titles>
class mxTypedColl : public mxCollEx<T> {
 public:
  using Ref = std::shared_ptr<T>;

 protected:
  Ref TypedAdd(Ref obj, const std::string& key) {
    return Trapped(Titles[0], Ref{}, [&] { return this->Add(std::move(obj), key); });
  }
  long TypedCount() const { return this->Count(); }
  template <class I>
  void TypedRemove(const I& index) {
    Trapped(Titles[1], 0, [&] {
      this->Remove(index);
      return 0;
    });
  }
  void TypedClear() {
    Trapped(Titles[2], 0, [&] {
      this->Clear();
      return 0;
    });
  }
};

inline constexpr const char* kMixersTitles[] = {"mxMixers MixerAdd_ERROR", "mxMixers MixerRemove_ERROR",
                                                "mxMixers MixersClear_ERROR"};
inline constexpr const char* kLinesTitles[] = {"mxLines LineAdd_ERROR", "mxLines LineRemove_ERROR",
                                               "mxLines LinesClear_ERROR"};
inline constexpr const char* kControlsTitles[] = {"mxControls CtrlAdd ERROR", "mxControls CtrlRemove ERROR",
                                                  "mxControls CtrlsClear ERROR"};

class mxMixers : public mxTypedColl<mxMixer, kMixersTitles> {
 public:
  Ref MixerAdd(Ref mxNewMixer, const std::string& sKey) { return TypedAdd(std::move(mxNewMixer), sKey); }
  long MixerCount() const { return TypedCount(); }
  Ref MixerItem(const std::string& key) const { return Item(key); }
  Ref MixerItem(long position) const { return Item(position); }
  void MixerRemove(const std::string& key) { TypedRemove(key); }
  void MixerRemove(long position) { TypedRemove(position); }
  void MixersClear() { TypedClear(); }
};

class mxLines : public mxTypedColl<mxLine, kLinesTitles> {
 public:
  Ref LineAdd(Ref mxNewLine, const std::string& sKey) { return TypedAdd(std::move(mxNewLine), sKey); }
  long LineCount() const { return TypedCount(); }
  Ref LineItem(const std::string& key) const { return Item(key); }
  Ref LineItem(long position) const { return Item(position); }
  void LineRemove(const std::string& key) { TypedRemove(key); }
  void LineRemove(long position) { TypedRemove(position); }
  void LinesClear() { TypedClear(); }
};

class mxControls : public mxTypedColl<mxControl, kControlsTitles> {
 public:
  Ref CtrlAdd(Ref mxNewCtrl, const std::string& sKey) { return TypedAdd(std::move(mxNewCtrl), sKey); }
  long CtrlCount() const { return TypedCount(); }
  Ref CtrlItem(const std::string& key) const { return Item(key); }
  Ref CtrlItem(long position) const { return Item(position); }
  void CtrlRemove(const std::string& key) { TypedRemove(key); }
  void CtrlRemove(long position) { TypedRemove(position); }
  void CtrlsClear() { TypedClear(); }
};

// The module lists; null ("nothing") until the lock control loads them, or after a loading
// step failed.
extern thread_local std::shared_ptr<mxMixers> MyMixers;
extern thread_local std::shared_ptr<mxLines> MyLines;
extern thread_local std::shared_ptr<mxControls> MyControls;

}  // namespace mic_lock
