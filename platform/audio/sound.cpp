// sndPlaySound: one current sound per process, played by the configured output device.
#include "platform/audio/sound.h"

#include <mutex>

#include "platform/audio/devices.h"
#include "platform/audio/internal.h"
#include "platform/audio/wave_file.h"
#include "platform/core/core.h"

namespace {

struct Current {
  std::shared_ptr<rv::audio::OutputDevice> device;
  std::uint64_t id = 0;       // which request is playing; 0 = none
  std::uint64_t startMs = 0;
  DWORD durationMs = 0;
  bool loop = false;
};

struct Player {
  std::mutex mutex;
  Current current;  // under mutex
  std::uint64_t nextId = 0;
};

Player& ThePlayer() {
  static auto* p = new Player;  // never destroyed: a sync play may still wait at exit
  return *p;
}

bool Sounding(const Current& c) {
  if (c.id == 0) return false;
  return c.loop || rv::clock::NowMs() - c.startMs < c.durationMs;
}

// Stops the current sound; the caller holds the player's lock.
void StopLocked(Player& p) {
  if (p.current.id != 0 && p.current.device) p.current.device->Stop(GetTickCount());
  p.current = Current{};
}

BOOL Play(LPCSTR sound, UINT flags) {
  Player& p = ThePlayer();
  std::uint64_t id = 0;
  DWORD durationMs = 0;
  {
    std::lock_guard lock(p.mutex);
    if (!sound) {
      StopLocked(p);
      return TRUE;
    }
    if ((flags & SND_NOSTOP) && Sounding(p.current)) return FALSE;
    StopLocked(p);
    if (!(flags & SND_MEMORY) || (flags & SND_RESOURCE) == SND_RESOURCE) return FALSE;

    rv::audio::WaveImage wave;
    const std::size_t size = rv::audio::DeclaredWaveSize(sound);
    if (size == 0 || !rv::audio::ParseWave(sound, size, wave)) return FALSE;
    auto device = rv::audio::CurrentOutputDevice();
    if (!device) return FALSE;
    auto pcm = std::make_shared<rv::audio::Pcm>(rv::audio::ToMono16(wave, device->Rate()));
    // A loop of nothing would never end and never sound: play it as a single empty sound.
    const bool loop = (flags & SND_LOOP) && !pcm->samples.empty();
    durationMs = pcm->DurationMs();
    if (device->Play(pcm, loop, GetTickCount()) != 0) return FALSE;
    id = ++p.nextId;
    p.current = Current{device, id, rv::clock::NowMs(), durationMs, loop};
    // Looping sounds never block the caller, whatever the flags say.
    if (loop || (flags & SND_ASYNC)) return TRUE;
  }
  // SND_SYNC: wait for the end, or until another request takes over.
  for (;;) {
    std::uint64_t remaining;
    {
      std::lock_guard lock(p.mutex);
      if (p.current.id != id || !Sounding(p.current)) return TRUE;
      remaining = p.current.startMs + p.current.durationMs - rv::clock::NowMs();
    }
    Sleep(static_cast<DWORD>(std::min<std::uint64_t>(remaining, 10)));
  }
}

}  // namespace

BOOL sndPlaySoundA(LPCSTR lpszSound, UINT fuSound) { return Play(lpszSound, fuSound); }

BOOL PlaySoundA(LPCSTR pszSound, HMODULE, DWORD fdwSound) {
  if (fdwSound & SND_PURGE) return Play(nullptr, 0);
  return Play(pszSound, fdwSound);
}

namespace rv::audio {
void ForgetCurrentSound() {
  Player& p = ThePlayer();
  std::lock_guard lock(p.mutex);
  StopLocked(p);
}

bool SoundPlaying() {
  Player& p = ThePlayer();
  std::lock_guard lock(p.mutex);
  return Sounding(p.current);
}
}  // namespace rv::audio
