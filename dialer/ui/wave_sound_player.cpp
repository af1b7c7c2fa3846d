#include "dialer/ui/wave_sound_player.h"

#include "dialer/settings/app_message_box.h"
#include "dialer/ui/tone_waves.h"
#include "platform/audio/sound.h"
#include "platform/window/resources.h"

CRVWaveSoundPlayer::PlaySoundFn CRVWaveSoundPlayer::s_pfnPlaySound = &sndPlaySoundA;

namespace {

constexpr WORD kSlotResources[] = {IDR_WAVE_DIALTONE, IDR_WAVE_ERRORBEEP, IDR_WAVE_INCOMING,
                                   IDR_WAVE_LINKTEST, IDR_WAVE_BUSYTONE};

DWORD ReadLE32(const BYTE* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 |
         static_cast<DWORD>(p[2]) << 16 | static_cast<DWORD>(p[3]) << 24;
}

// The sound output reads a memory image as far as its RIFF header says. An image that claims
// more bytes than the resource holds would make it read past the resource, so such a slot is
// treated as missing.
bool ImageFitsResource(const BYTE* image, DWORD size) {
  if (size < 12) return false;
  return ReadLE32(image + 4) <= size - 8;
}

}  // namespace

CRVWaveSoundPlayer::CRVWaveSoundPlayer(HMODULE resources) {
  for (int i = 0; i < kSlots; ++i) {
    HRSRC found = FindResource(resources, MAKEINTRESOURCE(kSlotResources[i]), "WAVE");
    if (!found) continue;
    HGLOBAL loaded = LoadResource(resources, found);
    if (!loaded) continue;
    auto* image = static_cast<const BYTE*>(LockResource(loaded));
    if (!image || !ImageFitsResource(image, SizeofResource(resources, found))) continue;
    m_slots[i] = Slot{loaded, image};
  }
}

CRVWaveSoundPlayer::~CRVWaveSoundPlayer() {
  StopSound();
  // Resources of a module live as long as the module: nothing to free.
  for (Slot& slot : m_slots) slot = Slot{};
}

void CRVWaveSoundPlayer::Play(int slot, bool looping) {
  UINT flags = SND_ASYNC | SND_MEMORY | (looping ? SND_LOOP : 0);
  m_bPlaying = s_pfnPlaySound(reinterpret_cast<LPCSTR>(m_slots[slot].pImage), flags);
}

void CRVWaveSoundPlayer::PlayDialTone() { Play(0, true); }
void CRVWaveSoundPlayer::PlayErrorBeep() { Play(1, true); }
void CRVWaveSoundPlayer::PlayIncomingSignal() { Play(2, false); }
void CRVWaveSoundPlayer::PlayLinkTestSignal() { Play(3, false); }
void CRVWaveSoundPlayer::PlayBusyTone() { Play(4, true); }

void CRVWaveSoundPlayer::StopSound() {
  if (m_bPlaying != 1) return;
  m_bPlaying = 0;
  if (!s_pfnPlaySound(nullptr, SND_MEMORY)) AppMessageBox("Error Stop Sound", MB_OK);
}
