// The live input level of the default capture device: 8000 Hz, 8-bit mono, recorded in
// 50 ms blocks that the window's timer collects (no callback: the timer polls the blocks'
// done flags, so nothing runs outside the window's thread).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "platform/audio/wave_in.h"

namespace voxtrim {

class InputLevel {
 public:
  InputLevel() = default;
  InputLevel(const InputLevel&) = delete;
  InputLevel& operator=(const InputLevel&) = delete;
  ~InputLevel();

  // False, with a sentence for the user in `problem`, when nothing can be recorded.
  bool Open(std::string* problem);
  // The peak of the blocks recorded since the last call, in percent of full scale; -1 when no
  // block has come back since (the display then keeps what it shows).
  int Collect();

  // The peak of 8-bit unsigned samples in percent of full scale (128 steps either way).
  static int PeakPercent(const BYTE* samples, std::size_t count);

 private:
  static constexpr std::size_t kBlocks = 4;
  static constexpr DWORD kBlockBytes = 400;  // 50 ms

  HWAVEIN in_ = nullptr;
  std::array<WAVEHDR, kBlocks> headers_{};
  std::array<std::vector<char>, kBlocks> buffers_;
};

}  // namespace voxtrim
