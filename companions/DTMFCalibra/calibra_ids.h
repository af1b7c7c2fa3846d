// What other programs (and people) find of the phone keys tuner's window.
#pragma once

namespace dtmfcalibra {

inline constexpr char kWindowClass[] = "DTMFCalibra";
inline constexpr char kCaption[] = "Phone Keys Tuner";

// Controls of the window. Done is IDOK (1), Cancel is IDCANCEL (2).
enum : int {
  IDC_INSTRUCTIONS = 100,
  IDC_KEYS = 101,       // the keys heard, most recent last
  IDC_PROGRESS = 102,   // "N of 10 digits heard"
  IDC_STATUS = 103,     // why nothing can be heard, when that is so
  IDC_DIGIT0 = 110,     // 110..119: the digit once heard, "-" before
};

}  // namespace dtmfcalibra
