// Reading a WAV file image held in memory for SDL: the PCM format and where its samples lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::live {

struct WaveClip {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  const uint8_t* samples = nullptr;
  size_t bytes = 0;  // whole sample frames only
};

// Parses a RIFF/WAVE image as the game's clip check reads it (shell/wave.h): a PCM "fmt " chunk and
// a "data" chunk, every chunk inside the RIFF size, the file inside `limit` bytes when the caller
// knows the block's size. Then what SDL plays: 1 to 8 channels, 1000 to 384000 samples a second,
// 8- or 16-bit samples. The first data chunk's whole frames are played.
bool ParseWave(const uint8_t* image, size_t limit, WaveClip* clip, std::string* error);

}  // namespace platform::live
