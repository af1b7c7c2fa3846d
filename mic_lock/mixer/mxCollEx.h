// mxCollEx: the keyed, ordered collection behind mxMixers, mxLines and mxControls.
//
// Items keep their insertion order and are reached by key (compared without case, as the
// host's collections do) or by 1-based position. The collection holds references: an item
// lives while the collection or anyone else holds it. Add with a key already present, and
// Item or Remove of a key or position that is not there, raise mxError to the caller.
#pragma once

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "mic_lock/mixer/mxTrap.h"

namespace mic_lock {

template <class T>
class mxCollEx {
 public:
  using Ref = std::shared_ptr<T>;
  using Entries = std::vector<std::pair<std::string, Ref>>;

  mxCollEx() = default;
  mxCollEx(const mxCollEx&) = delete;
  mxCollEx& operator=(const mxCollEx&) = delete;
  virtual ~mxCollEx() { Clear(); }

  Ref Add(Ref newObj, const std::string& sKey) {
    if (Find(sKey) != items_.end()) throw mxError(kErrDuplicateKey, kDuplicateKeyText);
    items_.emplace_back(sKey, newObj);
    return newObj;
  }
  Ref Item(const std::string& key) const {
    auto it = Find(key);
    if (it == items_.end()) throw mxError(kErrInvalidCall, kInvalidCallText);
    return it->second;
  }
  Ref Item(long position) const { return items_[Position(position)].second; }
  long Count() const { return static_cast<long>(items_.size()); }
  void Remove(const std::string& key) {
    auto it = Find(key);
    if (it == items_.end()) throw mxError(kErrInvalidCall, kInvalidCallText);
    items_.erase(it);
  }
  void Remove(long position) { items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(Position(position))); }
  // Removes the items one by one, the last first, so that they are released in reverse order.
  void Clear() {
    while (!items_.empty()) items_.pop_back();
  }

  // Enumeration in insertion order (NewEnum).
  class Iterator {
   public:
    explicit Iterator(typename Entries::const_iterator it) : it_(it) {}
    const Ref& operator*() const { return it_->second; }
    Iterator& operator++() {
      ++it_;
      return *this;
    }
    bool operator!=(const Iterator& o) const { return it_ != o.it_; }

   private:
    typename Entries::const_iterator it_;
  };
  Iterator begin() const { return Iterator(items_.begin()); }
  Iterator end() const { return Iterator(items_.end()); }

 private:
  static bool SameKey(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
             return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
  }
  typename Entries::const_iterator Find(const std::string& key) const {
    return std::find_if(items_.begin(), items_.end(), [&](const auto& e) { return SameKey(e.first, key); });
  }
  std::size_t Position(long position) const {
    if (position < 1 || position > Count()) throw mxError(kErrSubscript, kSubscriptText);
    return static_cast<std::size_t>(position - 1);
  }

  Entries items_;
};

}  // namespace mic_lock
