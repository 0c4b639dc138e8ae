#pragma once
// Sound playback of WAV files: once and waiting, once or in a loop in the background, silence.
//
// Every call first stops whatever sound is playing. A sound still playing in the background at
// process exit is stopped by a static destructor in PlaySound.cpp, so exit neither hangs nor
// crashes; PlaySoundA(nullptr, nullptr, 0) silences it earlier.
//
// The default audio device is used unless QUORVANE_AUDIO_SINK holds a GStreamer element
// description (for example "filesink sync=true location=out.raw"), read at every call.

#include "platform/WindowsTypes.h"

constexpr DWORD SND_SYNC = 0x0000;
constexpr DWORD SND_ASYNC = 0x0001;
// There is no default system sound to fall back on, so this flag changes nothing: a file that
// cannot be played is always silence.
constexpr DWORD SND_NODEFAULT = 0x0002;
// Repeats until the next sound call; always plays in the background.
constexpr DWORD SND_LOOP = 0x0008;
// There are no sound aliases or resources here, so a sound name is always a file name.
constexpr DWORD SND_FILENAME = 0x00020000;

// With a sound name: plays that WAV file. Without SND_ASYNC or SND_LOOP the call returns when
// the sound has played to its end, without running any event loop. TRUE when the sound started,
// FALSE when the file could not be played (nothing plays then). With no sound name: silence,
// TRUE. `module` is not used.
BOOL PlaySoundA(const char* sound, void* module, DWORD flags);

// True while a sound started in the background still plays: a loop until the next sound call,
// a sound played once until its end.
bool SoundIsPlaying();
