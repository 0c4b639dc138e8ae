#include "platform/sound/PlaySound.h"

#include "platform/GStreamer.h"
#include "platform/sound/BackgroundSound.h"
#include "platform/sound/WavPipeline.h"

namespace {

// The sound playing in the background, if any. Used only from the user-interface thread, the one
// thread that plays sounds. Its destructor at process exit stops a loop still playing.
std::unique_ptr<platform::sound::BackgroundSound> backgroundSound;

}  // namespace

BOOL PlaySoundA(const char* sound, void* /*module*/, DWORD flags) {
  platform::EnsureGStreamer();
  backgroundSound.reset();
  if (sound == nullptr) return TRUE;

  auto pipeline = platform::sound::WavPipeline::Open(sound);
  if (pipeline == nullptr) return FALSE;
  if ((flags & (SND_ASYNC | SND_LOOP)) == 0) {
    pipeline->PlayToEnd();
    return TRUE;
  }
  const bool loop = (flags & SND_LOOP) != 0;
  if (!pipeline->Start(loop)) return FALSE;
  backgroundSound = std::make_unique<platform::sound::BackgroundSound>(std::move(pipeline), loop);
  return TRUE;
}

bool SoundIsPlaying() { return backgroundSound != nullptr && !backgroundSound->HasEnded(); }
