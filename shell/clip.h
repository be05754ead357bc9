// Sound clips: a fixed-size block holding one WAV file image, played from memory.
#pragma once

#include <cstdint>

struct SoundClip {
  uint8_t* bytes;      // the block, null while absent
  uint32_t blockSize;  // its fixed size
};

// True when the block's first bytes are a whole RIFF/WAVE file of PCM that ends inside the block.
bool IsCompleteWave(const uint8_t* bytes, uint32_t blockSize);
// Starts the clip at once, cutting off any still playing. A block that holds no complete WAV file
// (or whose header claims more than the block holds) plays nothing.
void PlayClip(const SoundClip* clip);
// Stops all sound, so that no clip block is read after it is freed.
void StopClips();
