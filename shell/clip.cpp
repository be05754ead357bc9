#include "shell/clip.h"

#include "platform/platform.h"
#include "shell/wave.h"

// The player goes by the WAV file's own header, so the header must be true of this block: a RIFF
// file that ends inside it, a PCM format chunk and a data chunk, every chunk inside the file.
bool IsCompleteWave(const uint8_t* bytes, uint32_t blockSize) {
  WaveLayout layout;
  return ReadWaveLayout(bytes, blockSize, &layout) == WaveWhole;
}

void PlayClip(const SoundClip* clip) {
  if (clip == nullptr || !IsCompleteWave(clip->bytes, clip->blockSize)) return;
  PlaySoundW(reinterpret_cast<LPCWSTR>(clip->bytes), nullptr, SND_MEMORY | SND_ASYNC);
}

void StopClips() { PlaySoundW(nullptr, nullptr, 0); }
