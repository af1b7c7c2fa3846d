// CDTMFDetector: finds telephone key tones and line conditions in blocks of captured audio.
//
// Each block (512 samples at 8000 Hz, 64 ms) is turned into a 512-point spectrum by a radix-2
// FFT; the key decision and the four line tests then read magnitudes from that spectrum.
//
//   LoadBlock(block)   slide the window by the block's samples and load the FFT input
//   Transform()        compute the spectrum in place
//   DecideKey()        the key of this block ("1".."9", "0", "*", "#", "A".."D") or ""
//   IsBroadbandOnset() first block of a run of broadband blocks (a burst on the line)
//   IsLowFrequency()   strong energy at 15-63 Hz (hook switching)
//   IsNoisyBlock()     any sound at all, counted across blocks
//   IsSilent(now)      digital silence lasting 5 s, reported again every 5 s
//
// Everything except the threshold and the noise counter belongs to the one thread that feeds
// blocks (the capture thread, under the engine lock). The threshold and the noise counter are
// single 32-bit atomics so that the host's thread may set them at any moment; a new value takes
// effect at the next comparison that reads it.
//
// Tables (bit reversal, twiddles, key table, band of each bin) are built once at construction;
// no memory is allocated per block.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string_view>

#include "dtmf_filter/SampleBlock.h"
#include "platform/core/win_types.h"

class CDTMFDetector {
 public:
  // Magnitude scale: a steady sine of amplitude a (8-bit steps) centred on a bin reads 2.83 x a.
  static constexpr float kDefaultThreshold = 14.0f;
  // What SetThreshold stores for a value of 1.0 or less: every bin whose whole-number magnitude
  // is at least 1 passes.
  static constexpr float kLowestThreshold = 0.6f;

  // `length` is the block length N (a power of two, at least 256 so that every scanned bin
  // exists; 512 here) and `rate` the sample rate in Hz (8000). Throws std::invalid_argument for
  // other lengths and std::bad_alloc when the tables cannot be had.
  CDTMFDetector(int length, int rate);
  CDTMFDetector(const CDTMFDetector&) = delete;
  CDTMFDetector& operator=(const CDTMFDetector&) = delete;
  ~CDTMFDetector();

  // Slides the window left by the block's sample count, appends the block's samples (advancing
  // block.nIndex once per sample) and loads the FFT input in bit-reversed order. A block longer
  // than N is ignored entirely.
  void LoadBlock(CSampleBlock& block);
  // In-place radix-2 decimation-in-time FFT of the loaded input.
  void Transform();

  // One row tone and one column tone above the threshold make a key, reported once per press:
  // the block after a reported pair gives "" until a block without a valid pair releases it.
  // The view points into a static table and stays valid for the life of the program.
  std::string_view DecideKey();

  bool IsBroadbandOnset();
  bool IsLowFrequency() const;
  bool IsNoisyBlock();
  // `now` is the tick count (ms) of this block.
  bool IsSilent(DWORD now);
  bool IsSilent();  // reads GetTickCount

  // x when x > 1.0, otherwise the lowest threshold (0.6).
  void SetThreshold(float x);
  // The threshold, but at least 1.0.
  float GetThreshold() const;
  // The threshold as DecideKey uses it (0.6 after SetThreshold(1) or lower).
  float EffectiveThreshold() const { return m_fThreshold.load(std::memory_order_relaxed); }
  void ResetNoiseCounter() { m_nNoiseCounter.store(0, std::memory_order_relaxed); }

  // Magnitude of bin k (0 <= k < N) of the last Transform: |X(k)| / sqrt(N) / 256.
  double Magnitude(int k) const;
  int Length() const { return m_nLength; }
  int Rate() const { return m_nRate; }
  int Stages() const { return m_nStages; }
  // Integer frequency of bin k in Hz, fraction dropped (bin 44 is 687 Hz).
  int BinFrequency(int k) const { return k * m_nRate / m_nLength; }

  // Fixed DTMF frequencies in Hz, rows (low group) then columns (high group).
  static constexpr int kRowHz[4] = {697, 770, 852, 941};
  static constexpr int kColumnHz[4] = {1209, 1336, 1477, 1633};

 private:
  struct Complex {
    double re;
    double im;
  };

  // Index of the band (0..3) that `hz` lies strictly inside, or -1.
  static int BandOf(const int (&nominal)[4], int hz);
  double Power(int k) const {
    const Complex& c = m_pSpectrum[k];
    return c.re * c.re + c.im * c.im;
  }

  const int m_nLength;       // N, samples per block
  const int m_nRate;         // samples per second
  int m_nStages = 0;         // log2 N
  double m_dScale = 0.0;     // sqrt(N)
  std::unique_ptr<double[]> m_pWindow;      // last N samples, oldest first, as levels
  std::unique_ptr<std::int32_t[]> m_pBitReverse;  // FFT input position of window sample i
  std::unique_ptr<Complex[]> m_pSpectrum;   // FFT input and output, in place
  std::unique_ptr<Complex[]> m_pTwiddles;   // stage s (1-based) at (s-1) x N: (cos, -sin)(2 pi j / 2^s)
  std::unique_ptr<std::int8_t[]> m_pRowBand;     // per bin below N/2: row band or -1
  std::unique_ptr<std::int8_t[]> m_pColumnBand;  // per bin below N/2: column band or -1

  std::atomic<float> m_fThreshold{kDefaultThreshold};  // written by the host's thread too
  bool m_bHeld = false;                                // a reported pair not yet released
  std::atomic<std::int32_t> m_nNoiseCounter{0};        // reset by the host's thread too
  std::int32_t m_nBurstCounter = 0;                    // length of the current broadband run
  DWORD m_dwSilenceStart = 0;                          // start of the current silence (tick)
  bool m_bSilenceStarted = false;                      // m_dwSilenceStart has been set
  static_assert(std::atomic<float>::is_always_lock_free);
  static_assert(std::atomic<std::int32_t>::is_always_lock_free);
};
