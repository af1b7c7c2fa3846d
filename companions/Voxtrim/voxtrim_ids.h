// What other programs (and people) find of the microphone tuner's window.
#pragma once

namespace voxtrim {

inline constexpr char kWindowClass[] = "Voxtrim";
inline constexpr char kCaption[] = "Microphone Tuner";

// Controls of the window. Close is IDOK (1).
enum : int {
  IDC_LEVEL = 100,       // "Input level: N %", or why there is none
  IDC_LEVEL_BAR = 101,   // the level as a row of bars
  IDC_VOLUME = 102,      // "Microphone volume: N %", or why it cannot be set
  IDC_VOLUME_BAR = 103,  // scroll bar 0..100: the microphone volume
};

}  // namespace voxtrim
