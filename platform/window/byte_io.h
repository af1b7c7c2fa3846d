// Little-endian writing and bounds-checked reading of the resource formats (internal).
//
// The reader never reads past its end: a read that does not fit sets the failed flag and
// yields zeros, so a decoder checks ok() once at the end instead of after every field.
#pragma once

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/win_types.h"

namespace rv::res::detail {

class Writer {
 public:
  void U8(BYTE v) { out_.push_back(v); }
  void U16(WORD v) {
    U8(static_cast<BYTE>(v));
    U8(static_cast<BYTE>(v >> 8));
  }
  void U32(DWORD v) {
    U16(static_cast<WORD>(v));
    U16(static_cast<WORD>(v >> 16));
  }
  void I16(SHORT v) { U16(static_cast<WORD>(v)); }
  void I32(int v) { U32(static_cast<DWORD>(v)); }
  void Bytes(const void* p, std::size_t n) {
    const BYTE* b = static_cast<const BYTE*>(p);
    out_.insert(out_.end(), b, b + n);
  }
  // A string: 16-bit length, the bytes, then a terminating zero, so that a reader can hand
  // out pointers to it as C strings.
  void Str(std::string_view s) {
    U16(static_cast<WORD>(s.size()));
    Bytes(s.data(), s.size());
    U8(0);
  }
  void Align(std::size_t n) {
    while (out_.size() % n != 0) out_.push_back(0);
  }
  void PatchU32(std::size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) out_[at + i] = static_cast<BYTE>(v >> (8 * i));
  }
  std::size_t Size() const { return out_.size(); }
  std::vector<BYTE>& Data() { return out_; }

 private:
  std::vector<BYTE> out_;
};

class Reader {
 public:
  Reader(const BYTE* p, std::size_t n) : p_(p), n_(n) {}

  BYTE U8() {
    BYTE v = 0;
    Copy(&v, 1);
    return v;
  }
  WORD U16() {
    BYTE b[2] = {};
    Copy(b, 2);
    return static_cast<WORD>(b[0] | (b[1] << 8));
  }
  DWORD U32() {
    BYTE b[4] = {};
    Copy(b, 4);
    return static_cast<DWORD>(b[0]) | (static_cast<DWORD>(b[1]) << 8) | (static_cast<DWORD>(b[2]) << 16) |
           (static_cast<DWORD>(b[3]) << 24);
  }
  SHORT I16() { return static_cast<SHORT>(U16()); }
  int I32() { return static_cast<int>(U32()); }
  // Reads a string written by Writer::Str; `cstr` (optional) receives a pointer to the
  // zero-terminated bytes inside the buffer.
  std::string Str(const char** cstr = nullptr) {
    WORD len = U16();
    if (!Fits(static_cast<std::size_t>(len) + 1) || p_[pos_ + len] != 0) {
      failed_ = true;
      return {};
    }
    const char* s = reinterpret_cast<const char*>(p_ + pos_);
    if (cstr != nullptr) *cstr = s;
    pos_ += len + 1u;
    return std::string(s, len);
  }
  const BYTE* Take(std::size_t n) {
    if (!Fits(n)) {
      failed_ = true;
      return nullptr;
    }
    const BYTE* at = p_ + pos_;
    pos_ += n;
    return at;
  }
  void Align(std::size_t n) {
    std::size_t pad = (n - pos_ % n) % n;
    if (Take(pad) == nullptr && pad != 0) failed_ = true;
  }
  void Seek(std::size_t pos) {
    if (pos > n_)
      failed_ = true;
    else
      pos_ = pos;
  }
  std::size_t Pos() const { return pos_; }
  std::size_t Remaining() const { return n_ - pos_; }
  bool Fits(std::size_t n) const { return !failed_ && n <= n_ - pos_; }
  bool ok() const { return !failed_; }
  void Fail() { failed_ = true; }

 private:
  void Copy(void* dst, std::size_t n) {
    if (!Fits(n)) {
      failed_ = true;
      return;
    }
    std::memcpy(dst, p_ + pos_, n);
    pos_ += n;
  }

  const BYTE* p_;
  std::size_t n_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

}  // namespace rv::res::detail
