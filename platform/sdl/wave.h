// Reading a WAV file image held in memory: the PCM format and where its samples lie.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform::sdl {

struct WaveClip {
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;  // 8 (unsigned) or 16 (signed, little-endian)
  const uint8_t* samples = nullptr;
  size_t bytes = 0;  // whole sample frames only
};

// Parses a RIFF/WAVE image with a PCM "fmt " chunk and a "data" chunk. Nothing is read beyond the
// RIFF header's own size, nor beyond `limit` bytes when the caller knows the block's size. A data
// chunk that claims more than the RIFF size holds is cut to what is there.
bool ParseWave(const uint8_t* image, size_t limit, WaveClip* clip, std::string* error);

}  // namespace platform::sdl
