// One block of captured audio as the capture engine hands it to the analysis.
#pragma once

#include "platform/core/win_types.h"

class CWaveRecorder;

// The samples are 8-bit unsigned (128 is the zero level). `nIndex` counts the samples read so
// far: every consumer that reads a sample advances it by one, so a block read twice shows it.
struct CSampleBlock {
  const BYTE* pData = nullptr;
  CWaveRecorder* pRecorder = nullptr;  // the recorder the buffer belongs to; null for file input
  DWORD nIndex = 0;
  DWORD nSamples = 0;
};

// The sample reader: an 8-bit unsigned byte as the signed level the detector works on,
// (byte - 128) x 64, so -8192 .. 8128.
inline int SampleLevel(BYTE b) { return (static_cast<int>(b) - 128) * 64; }
