// Sound output: sndPlaySound and PlaySound for WAVE images in memory.
//
// One sound plays at a time in a process: a new request stops the sound playing (unless
// SND_NOSTOP), whether or not the new one can be played. Sounds go to the configured output
// device (see devices.h), converted to its format. A broken image plays nothing and the call
// returns FALSE; the image is read only within the length its RIFF header declares.
//
//  - SND_ASYNC returns at once; SND_SYNC returns when the sound has ended or was replaced or
//    stopped by another thread. SND_LOOP repeats until stopped and always plays asynchronously.
//  - A null sound stops what plays and returns TRUE.
//  - The image is converted when the call is made, so the caller's memory is not needed
//    afterwards.
//  - Named sounds (aliases, files) and SND_RESOURCE are not provided: the call returns FALSE.
//    There is no default system sound, so SND_NODEFAULT changes nothing.
#pragma once

#include "platform/core/win_types.h"

constexpr UINT SND_SYNC = 0x0000;
constexpr UINT SND_ASYNC = 0x0001;
constexpr UINT SND_NODEFAULT = 0x0002;
constexpr UINT SND_MEMORY = 0x0004;
constexpr UINT SND_LOOP = 0x0008;
constexpr UINT SND_NOSTOP = 0x0010;
constexpr UINT SND_PURGE = 0x0040;
constexpr UINT SND_APPLICATION = 0x0080;
constexpr UINT SND_NOWAIT = 0x00002000;
constexpr UINT SND_ALIAS = 0x00010000;
constexpr UINT SND_FILENAME = 0x00020000;
constexpr UINT SND_RESOURCE = 0x00040004;
constexpr UINT SND_ALIAS_ID = 0x00110000;

BOOL sndPlaySoundA(LPCSTR lpszSound, UINT fuSound);
BOOL PlaySoundA(LPCSTR pszSound, HMODULE hmod, DWORD fdwSound);

inline BOOL sndPlaySound(LPCSTR sound, UINT flags) { return sndPlaySoundA(sound, flags); }
inline BOOL PlaySound(LPCSTR sound, HMODULE hmod, DWORD flags) { return PlaySoundA(sound, hmod, flags); }

namespace rv::audio {
// Whether a sound started by sndPlaySound is still sounding (looping, or not yet at its end).
bool SoundPlaying();
}  // namespace rv::audio
