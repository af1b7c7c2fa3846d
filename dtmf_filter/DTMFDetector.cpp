#include "dtmf_filter/DTMFDetector.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "dtmf_filter/Ticks.h"
#include "platform/core/core.h"

namespace {

// The key of row r, column c is entry r x 4 + c. The table reads this string from its last
// character to its first, giving "123A456B789C*0#D".
constexpr char kKeySource[] = "D#0*C987B654A321";

struct KeyTable {
  char text[16][2];
  constexpr KeyTable() : text{} {
    for (int i = 0; i < 16; ++i) {
      text[i][0] = kKeySource[15 - i];
      text[i][1] = '\0';
    }
  }
};
constexpr KeyTable kKeys;

// Bins scanned for the row (low-group) tone, in this order: 656.25 Hz .. 953.125 Hz.
constexpr int kRowScanFirst = 42;
constexpr int kRowScanLast = 61;
// Bins scanned for the column (high-group) tone, ascending: five around each column frequency.
constexpr int kColumnScan[] = {74, 75, 76, 77, 78, 82, 83, 84, 85, 86,
                               91, 92, 93, 94, 95, 101, 102, 103, 104, 105};

// Broadband burst: more than 66.5 of the 95 bins 5..99 (78 Hz .. 1547 Hz) above 2.0.
constexpr int kBroadbandFirst = 5;
constexpr int kBroadbandLast = 99;
constexpr double kBroadbandLevel = 2.0;
constexpr double kBroadbandShare = 66.5;

// Low frequency: bins 1..4 (15.6 Hz .. 62.5 Hz) above 8.0, at least 0.8 of them, strictly
// between 10 Hz and 80 Hz.
constexpr int kLowFirst = 1;
constexpr int kLowLast = 4;
constexpr double kLowLevel = 8.0;
constexpr int kLowMinHz = 10;
constexpr int kLowMaxHz = 80;

// Noise: a bin up to N/4 above 1 % of the threshold counts; the third counted bin is noise.
constexpr float kNoiseFactor = 0.01f;
constexpr int kNoiseCount = 2;

// Digital silence is reported after 5 s, then every 5 s.
constexpr DWORD kSilenceMs = 5000;

}  // namespace

int CDTMFDetector::BandOf(const int (&nominal)[4], int hz) {
  // Nominal frequency minus and plus 3 %, fraction dropped, both bounds exclusive.
  for (int band = 0; band < 4; ++band) {
    const int low = nominal[band] * 97 / 100;
    const int high = nominal[band] * 103 / 100;
    if (hz > low && hz < high) return band;
  }
  return -1;
}

CDTMFDetector::CDTMFDetector(int length, int rate) : m_nLength(length), m_nRate(rate) {
  if (length < 256 || (length & (length - 1)) != 0 || rate <= 0)
    throw std::invalid_argument("CDTMFDetector: the block length must be a power of two >= 256");

  m_pWindow = std::make_unique<double[]>(length);  // zero-filled
  m_dScale = std::sqrt(static_cast<double>(length));
  for (unsigned v = static_cast<unsigned>(length - 1); v != 0; v >>= 1) ++m_nStages;

  // Bit reversal by the counting method: j runs through the bit-reversed sequence of i.
  m_pBitReverse = std::make_unique<std::int32_t[]>(length);
  int j = 0;
  for (int i = 0; i < length - 1; ++i) {
    m_pBitReverse[i] = j;
    int k = length / 2;
    while (k <= j) {
      j -= k;
      k /= 2;
    }
    j += k;
  }
  m_pBitReverse[length - 1] = length - 1;

  const double pi = 2.0 * std::asin(1.0);
  m_pTwiddles = std::make_unique<Complex[]>(static_cast<std::size_t>(m_nStages) * length);
  for (int s = 1; s <= m_nStages; ++s) {
    const double span = static_cast<double>(1 << s);
    Complex* table = &m_pTwiddles[static_cast<std::size_t>(s - 1) * length];
    for (int i = 0; i < length; ++i) {
      const double angle = 2.0 * pi * i / span;
      table[i] = {std::cos(angle), -std::sin(angle)};
    }
  }
  m_pSpectrum = std::make_unique<Complex[]>(length);

  const int half = length / 2;
  m_pRowBand = std::make_unique<std::int8_t[]>(half);
  m_pColumnBand = std::make_unique<std::int8_t[]>(half);
  for (int k = 0; k < half; ++k) {
    m_pRowBand[k] = static_cast<std::int8_t>(BandOf(kRowHz, BinFrequency(k)));
    m_pColumnBand[k] = static_cast<std::int8_t>(BandOf(kColumnHz, BinFrequency(k)));
  }
}

CDTMFDetector::~CDTMFDetector() = default;

void CDTMFDetector::LoadBlock(CSampleBlock& block) {
  const DWORD n = block.nSamples;
  if (n > static_cast<DWORD>(m_nLength)) return;
  const int keep = m_nLength - static_cast<int>(n);
  double* window = m_pWindow.get();
  if (keep > 0 && n > 0) std::memmove(window, window + n, sizeof(double) * keep);
  for (DWORD i = 0; i < n; ++i) {
    window[keep + i] = SampleLevel(block.pData[i]);
    ++block.nIndex;
  }
  Complex* spectrum = m_pSpectrum.get();
  const std::int32_t* order = m_pBitReverse.get();
  for (int i = 0; i < m_nLength; ++i) spectrum[order[i]] = {window[i], 0.0};
}

void CDTMFDetector::Transform() {
  Complex* x = m_pSpectrum.get();
  const int n = m_nLength;
  for (int s = 1; s <= m_nStages; ++s) {
    const int half = 1 << (s - 1);
    const int span = half << 1;
    const Complex* w = &m_pTwiddles[static_cast<std::size_t>(s - 1) * n];
    // Butterflies of one stage are independent, so walking group by group (rather than twiddle
    // by twiddle) computes exactly the same values with contiguous memory access.
    for (int group = 0; group < n; group += span) {
      Complex* top = x + group;
      Complex* bottom = top + half;
      for (int j = 0; j < half; ++j) {
        const double tre = w[j].re * bottom[j].re - w[j].im * bottom[j].im;
        const double tim = w[j].re * bottom[j].im + w[j].im * bottom[j].re;
        bottom[j].re = top[j].re - tre;
        bottom[j].im = top[j].im - tim;
        top[j].re += tre;
        top[j].im += tim;
      }
    }
  }
}

double CDTMFDetector::Magnitude(int k) const { return std::sqrt(Power(k)) / m_dScale / 256.0; }

std::string_view CDTMFDetector::DecideKey() {
  const float threshold = m_fThreshold.load(std::memory_order_relaxed);
  // Magnitudes are compared as whole numbers, truncated toward zero.
  auto passes = [&](int k) {
    return static_cast<float>(static_cast<std::int32_t>(Magnitude(k))) > threshold;
  };

  // Row: the first qualifying bin in ascending order decides, even if a later one is stronger.
  int row = -1;
  for (int k = kRowScanFirst; k <= kRowScanLast && row < 0; ++k) {
    if (m_pRowBand[k] >= 0 && passes(k)) row = m_pRowBand[k];
  }
  if (row < 0) {
    m_bHeld = false;
    return {};
  }

  // Column: the strongest qualifying bin decides; on equal magnitudes the earlier one stays.
  int column = -1;
  std::int32_t best = 0;
  for (int k : kColumnScan) {
    const std::int32_t m = static_cast<std::int32_t>(Magnitude(k));
    if (static_cast<float>(m) > threshold && m_pColumnBand[k] >= 0 && m > best) {
      column = m_pColumnBand[k];
      best = m;
    }
  }
  if (column < 0) {
    m_bHeld = false;
    return {};
  }

  if (m_bHeld) return {};  // the same press continues
  m_bHeld = true;
  return {kKeys.text[row * 4 + column], 1};
}

bool CDTMFDetector::IsBroadbandOnset() {
  int count = 0;
  for (int k = kBroadbandFirst; k <= kBroadbandLast; ++k)
    if (Magnitude(k) > kBroadbandLevel) ++count;
  if (count > kBroadbandShare) {
    ++m_nBurstCounter;
    return m_nBurstCounter == 1;
  }
  m_nBurstCounter = 0;
  return false;
}

bool CDTMFDetector::IsLowFrequency() const {
  int count = 0;
  for (int k = kLowFirst; k <= kLowLast; ++k) {
    const int hz = BinFrequency(k);
    if (Magnitude(k) > kLowLevel && hz > kLowMinHz && hz < kLowMaxHz) ++count;
  }
  return count >= 0.8 * (kLowLast - kLowFirst + 1);
}

bool CDTMFDetector::IsNoisyBlock() {
  const float level = m_fThreshold.load(std::memory_order_relaxed) * kNoiseFactor;
  const int last = m_nLength / 4 - 1;
  for (int k = 1; k <= last; ++k) {
    if (Magnitude(k) > level) {
      // Counted bins add up across blocks until the third one.
      if (m_nNoiseCounter.fetch_add(1, std::memory_order_relaxed) + 1 > kNoiseCount) {
        m_nNoiseCounter.store(0, std::memory_order_relaxed);
        return true;
      }
    }
  }
  return false;
}

bool CDTMFDetector::IsSilent(DWORD now) {
  if (!m_bSilenceStarted) {
    m_bSilenceStarted = true;
    m_dwSilenceStart = now;
  }
  bool silent = true;
  for (int k = 1; k < m_nLength / 2 && silent; ++k) silent = Power(k) == 0.0;
  if (!silent) {
    m_dwSilenceStart = now;
    return false;
  }
  if (TickElapsed(now, m_dwSilenceStart, kSilenceMs)) {
    m_dwSilenceStart = now;
    return true;
  }
  return false;
}

bool CDTMFDetector::IsSilent() { return IsSilent(GetTickCount()); }

void CDTMFDetector::SetThreshold(float x) {
  m_fThreshold.store(x > 1.0f ? x : kLowestThreshold, std::memory_order_relaxed);
}

float CDTMFDetector::GetThreshold() const {
  const float t = m_fThreshold.load(std::memory_order_relaxed);
  return t > 1.0f ? t : 1.0f;
}
