#include "shell/clip.h"

#include <cstring>

#include "platform/platform.h"

namespace {

constexpr uint16_t WaveFormatPcm = 1;

uint32_t ReadUint32Le(const uint8_t* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
         uint32_t(bytes[3]) << 24;
}

uint16_t ReadUint16Le(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool IsPcmFormat(const uint8_t* chunk, uint64_t size) {
  if (size < 16) return false;
  const uint16_t format = ReadUint16Le(chunk);
  const uint16_t channels = ReadUint16Le(chunk + 2);
  const uint32_t sampleRate = ReadUint32Le(chunk + 4);
  const uint16_t bitsPerSample = ReadUint16Le(chunk + 14);
  return format == WaveFormatPcm && channels > 0 && sampleRate > 0 && bitsPerSample > 0 &&
         bitsPerSample % 8 == 0;
}

}  // namespace

// The player goes by the WAV file's own header, so the header must be true of this block: a RIFF
// file that ends inside it, a PCM format chunk and a data chunk, every chunk inside the file.
bool IsCompleteWave(const uint8_t* bytes, uint32_t blockSize) {
  if (bytes == nullptr || blockSize < 12) return false;
  if (memcmp(bytes, "RIFF", 4) != 0 || memcmp(bytes + 8, "WAVE", 4) != 0) return false;
  const uint64_t riffEnd = uint64_t{ReadUint32Le(bytes + 4)} + 8;
  if (riffEnd > blockSize || riffEnd < 12) return false;
  bool haveFormat = false;
  bool haveData = false;
  uint64_t at = 12;
  while (at + 8 <= riffEnd) {
    const uint64_t size = ReadUint32Le(bytes + at + 4);
    const uint64_t end = at + 8 + size;
    if (end > riffEnd) return false;
    if (memcmp(bytes + at, "fmt ", 4) == 0) {
      if (!IsPcmFormat(bytes + at + 8, size)) return false;
      haveFormat = true;
    } else if (memcmp(bytes + at, "data", 4) == 0) {
      haveData = true;
    }
    at = end + (size & 1);  // chunks are padded to an even length
  }
  return haveFormat && haveData;
}

void PlayClip(const SoundClip* clip) {
  if (clip == nullptr || !IsCompleteWave(clip->bytes, clip->blockSize)) return;
  PlaySoundW(reinterpret_cast<LPCWSTR>(clip->bytes), nullptr, SND_MEMORY | SND_ASYNC);
}

void StopClips() { PlaySoundW(nullptr, nullptr, 0); }
