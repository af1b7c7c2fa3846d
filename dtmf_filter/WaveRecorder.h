// CWaveRecorder: the sound card's input as a ring of eight 64 ms buffers.
//
// Seven buffers are always queued at the device while the eighth, just completed, is analysed:
// Open queues buffers 0..6 and starts; each Requeue (at the start of every analysed block)
// unprepares the completed buffer and queues again the one analysed before it. Everything here
// is called under the engine lock.
//
// States: Closed (open result 2, not running) -> Open succeeds -> Recording (open result 0,
// running) -> Stop -> Closed. A failed Open leaves it closed with the failure code as open
// result. An Open while already recording keeps the recording under way and reports success
// without touching the device, so the one open handle stays stoppable.
#pragma once

#include <memory>

#include "dtmf_filter/SampleBlock.h"
#include "platform/audio/wave_in.h"

// The waveIn calls the recorder makes, replaceable so that tests can see every device call.
struct WaveInApi {
  decltype(&waveInOpen) open = &waveInOpen;
  decltype(&waveInClose) close = &waveInClose;
  decltype(&waveInPrepareHeader) prepare = &waveInPrepareHeader;
  decltype(&waveInUnprepareHeader) unprepare = &waveInUnprepareHeader;
  decltype(&waveInAddBuffer) addBuffer = &waveInAddBuffer;
  decltype(&waveInStart) start = &waveInStart;
  decltype(&waveInReset) reset = &waveInReset;
};

class CWaveRecorder {
 public:
  static constexpr int kBufferCount = 8;
  static constexpr int kQueuedBuffers = 7;
  static constexpr MMRESULT kClosed = 2;  // open result after a close and at construction

  CWaveRecorder(int samplesPerBuffer, int rate, int channels, int bits);
  CWaveRecorder(const CWaveRecorder&) = delete;
  CWaveRecorder& operator=(const CWaveRecorder&) = delete;
  ~CWaveRecorder();

  // Opens the wave mapper with the capture format, signalling `event` per completed buffer,
  // queues buffers 0..6 and starts recording. Failures are shown in "Recorder" boxes.
  bool Open(HANDLE event);
  // Recycles buffers after a completion; always true (device failures are ignored).
  bool Requeue();
  // Stops and closes the device; does nothing when it is not open.
  void Stop();

  // The block at the current index, as Listen receives it.
  CSampleBlock CurrentBlock();
  // Whether the buffer expected next has come back from the device.
  bool CurrentDone();
  // Done and filled to the end by a running device (not handed back early by a reset or a
  // failing card). Only meaningful once CurrentDone() holds.
  bool CurrentFull();

  // The sample reader: sample i of `buffer` as a signed level.
  static int Sample(const BYTE* buffer, int i) { return SampleLevel(buffer[i]); }

  bool IsRunning() const { return m_bRunning; }
  MMRESULT OpenResult() const { return m_nOpenResult; }
  int CurrentIndex() const { return m_nCurrent; }
  const WAVEHDR& Header(int i) const { return m_headers[i]; }
  const WAVEFORMATEX& Format() const { return m_format; }
  void UseApi(const WaveInApi& api) { m_api = api; }

 private:
  void QueueBuffer(int i);

  bool m_bRunning = false;
  HWAVEIN m_hWaveIn = nullptr;
  MMRESULT m_nOpenResult = kClosed;
  int m_nRate;
  int m_nSamples;      // samples per buffer
  int m_nChannels;
  int m_nBits;
  int m_nBlockAlign;
  int m_nBufferBytes;
  int m_nCurrent = 0;  // the buffer expected to complete next
  WAVEFORMATEX m_format{};
  std::unique_ptr<BYTE[]> m_pData;  // kBufferCount x m_nBufferBytes, buffer i at i x bytes
  WAVEHDR m_headers[kBufferCount]{};
  WaveInApi m_api;
};
