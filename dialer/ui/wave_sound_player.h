// The tone player: the dialer's five WAVE resources, played asynchronously from memory into
// the sound card's output (which the cable carries to the handset).
//
// All requests come from the main dialog's thread. One sound plays at a time: a new request
// replaces the sound playing, and one StopSound silences it.
#pragma once

#include "platform/core/win_types.h"

class CRVWaveSoundPlayer {
 public:
  // Loads the WAVE resources 137, 138, 141, 155 and 179 of `resources` (null: the program's
  // executable). A missing or damaged resource leaves its slot empty; playing an empty slot
  // silences the output instead.
  explicit CRVWaveSoundPlayer(HMODULE resources = nullptr);
  ~CRVWaveSoundPlayer();
  CRVWaveSoundPlayer(const CRVWaveSoundPlayer&) = delete;
  CRVWaveSoundPlayer& operator=(const CRVWaveSoundPlayer&) = delete;

  void PlayDialTone();        // 137, looping
  void PlayErrorBeep();       // 138, looping
  void PlayIncomingSignal();  // 141, once
  void PlayLinkTestSignal();  // 155, once
  void PlayBusyTone();        // 179, looping
  // Silences the sound of the last successful play request; does nothing otherwise. A failure
  // shows "Error Stop Sound".
  void StopSound();

  // The result of the last play request: 1 when it started, 0 when it failed or was stopped.
  BOOL IsPlaying() const { return m_bPlaying; }

  // How sounds are played (sndPlaySound). Tests replace it to reach the failure of a stop.
  using PlaySoundFn = BOOL (*)(LPCSTR, UINT);
  static PlaySoundFn s_pfnPlaySound;

 private:
  static constexpr int kSlots = 5;
  struct Slot {
    HGLOBAL hResource = nullptr;
    const BYTE* pImage = nullptr;
  };
  void Play(int slot, bool looping);

  Slot m_slots[kSlots];
  BOOL m_bPlaying = 0;
};
