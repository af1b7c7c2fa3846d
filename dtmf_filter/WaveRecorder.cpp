#include "dtmf_filter/WaveRecorder.h"

#include <atomic>
#include <cstdio>

#include "platform/window/msgbox.h"

namespace {
constexpr const char* kCaption = "Recorder";
constexpr UINT kErrorTextChars = 164;
}  // namespace

CWaveRecorder::CWaveRecorder(int samplesPerBuffer, int rate, int channels, int bits)
    : m_nRate(rate), m_nSamples(samplesPerBuffer), m_nChannels(channels), m_nBits(bits),
      m_nBlockAlign(channels * bits / 8),
      m_nBufferBytes(samplesPerBuffer * channels * bits / 8),
      m_pData(std::make_unique<BYTE[]>(static_cast<std::size_t>(kBufferCount) *
                                       (samplesPerBuffer * channels * bits / 8))) {}

CWaveRecorder::~CWaveRecorder() {
  Stop();
  if (m_nOpenResult == MMSYSERR_NOERROR) {  // the close above failed: try once more
    m_api.reset(m_hWaveIn);
    m_api.close(m_hWaveIn);
  }
}

bool CWaveRecorder::Open(HANDLE event) {
  // A second Start while recording: the device is already ours and delivering.
  if (m_bRunning) return true;

  m_format.wFormatTag = WAVE_FORMAT_PCM;
  m_format.nChannels = static_cast<WORD>(m_nChannels);
  m_format.nSamplesPerSec = static_cast<DWORD>(m_nRate);
  m_format.wBitsPerSample = static_cast<WORD>(m_nBits);
  m_format.nBlockAlign = static_cast<WORD>(m_nBlockAlign);
  m_format.nAvgBytesPerSec = static_cast<DWORD>(m_nRate * m_nBlockAlign);
  m_format.cbSize = 0;

  if (m_api.open(nullptr, 0, &m_format, 0, 0, WAVE_FORMAT_QUERY) != MMSYSERR_NOERROR) {
    MessageBoxA(nullptr, "Format is not supported", kCaption, MB_OK);
    return false;
  }

  HWAVEIN handle = nullptr;
  m_nOpenResult = m_api.open(&handle, WAVE_MAPPER, &m_format, reinterpret_cast<DWORD_PTR>(event),
                             0, CALLBACK_EVENT);
  if (m_nOpenResult != MMSYSERR_NOERROR) {
    char text[kErrorTextChars] = "";
    if (m_nOpenResult == MMSYSERR_ALLOCATED)
      std::snprintf(text, sizeof text, "%s", "The audio device is in use.");
    else
      waveInGetErrorText(m_nOpenResult, text, kErrorTextChars);
    MessageBoxA(nullptr, text, kCaption, MB_OK);
    return false;
  }
  m_hWaveIn = handle;

  for (int i = 0; i < kQueuedBuffers; ++i) QueueBuffer(i);
  m_bRunning = true;
  m_nCurrent = 0;
  m_api.start(m_hWaveIn);
  return true;
}

void CWaveRecorder::QueueBuffer(int i) {
  WAVEHDR& h = m_headers[i];
  h.lpData = reinterpret_cast<LPSTR>(m_pData.get() + static_cast<std::size_t>(i) * m_nBufferBytes);
  h.dwBufferLength = static_cast<DWORD>(m_nBufferBytes);
  h.dwFlags = 0;
  h.dwLoops = 0;
  // Failures of prepare and queue are ignored: a buffer that did not go back costs one block.
  m_api.prepare(m_hWaveIn, &h, sizeof(WAVEHDR));
  m_api.addBuffer(m_hWaveIn, &h, sizeof(WAVEHDR));
}

bool CWaveRecorder::Requeue() {
  // The completed buffer's data stays readable for this block after the unprepare.
  m_api.unprepare(m_hWaveIn, &m_headers[m_nCurrent], sizeof(WAVEHDR));
  const int previous = m_nCurrent == 0 ? kBufferCount - 1 : m_nCurrent - 1;
  m_nCurrent = (m_nCurrent + 1) % kBufferCount;
  QueueBuffer(previous);
  return true;
}

void CWaveRecorder::Stop() {
  m_bRunning = false;
  if (m_nOpenResult != MMSYSERR_NOERROR) return;
  m_api.reset(m_hWaveIn);
  if (m_api.close(m_hWaveIn) == MMSYSERR_NOERROR) m_nOpenResult = kClosed;
  // Headers stay prepared in name only; the next Open reinitialises them.
}

CSampleBlock CWaveRecorder::CurrentBlock() {
  CSampleBlock block;
  block.pData = m_pData.get() + static_cast<std::size_t>(m_nCurrent) * m_nBufferBytes;
  block.pRecorder = this;
  block.nIndex = 0;
  block.nSamples = static_cast<DWORD>(m_nSamples);
  return block;
}

bool CWaveRecorder::CurrentFull() {
  return CurrentDone() && m_headers[m_nCurrent].dwBytesRecorded == m_headers[m_nCurrent].dwBufferLength;
}

bool CWaveRecorder::CurrentDone() {
  // The device sets the flag from its own thread, possibly while this thread looks (a wake-up
  // left over from an earlier completion). An acquire load pairs with the device's release
  // store, so a buffer seen done is seen with all its samples.
  return (std::atomic_ref<DWORD>(m_headers[m_nCurrent].dwFlags).load(std::memory_order_acquire) &
          WHDR_DONE) != 0;
}
