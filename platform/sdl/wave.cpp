/*
 * Walks the chunks of a WAV image in memory and describes its PCM samples without copying them.
 * The walk starts after the 12-byte RIFF header, takes the format from the fmt chunk and ends at
 * the first data chunk, so fmt has to come before data. The clip it fills points into the caller's
 * image, which must outlive it. On failure the clip is left untouched and the reason goes to the
 * error string, if one was given.
 */
#include "platform/sdl/wave.h"

#include <cstring>

namespace platform::sdl {

namespace {

uint32_t Read32(const uint8_t* bytes) {
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

uint16_t Read16(const uint8_t* bytes) {
  return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

bool Fail(std::string* error, const char* why) {
  if (error != nullptr) {
    *error = why;
  }
  return false;
}

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatExtensible = 0xFFFE;

}  // namespace

bool ParseWave(const uint8_t* image, size_t limit, WaveClip* clip, std::string* error) {
  if (image == nullptr) {
    return Fail(error, "no image");
  }
  if (limit < 12) {
    return Fail(error, "shorter than a RIFF header");
  }
  if (std::memcmp(image, "RIFF", 4) != 0 || std::memcmp(image + 8, "WAVE", 4) != 0) {
    return Fail(error, "not a RIFF/WAVE image");
  }
  // The RIFF size counts everything after its own field.
  size_t end = static_cast<size_t>(Read32(image + 4)) + 8;
  if (end > limit) {
    end = limit;
  }
  WaveClip found;
  bool haveFormat = false;
  size_t offset = 12;
  // A chunk header takes 8 bytes; with that much left, body cannot pass end and the subtraction
  // for available cannot wrap.
  while (offset + 8 <= end) {
    const uint8_t* chunk = image + offset;
    size_t size = Read32(chunk + 4);
    size_t body = offset + 8;
    size_t available = end - body;
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || available < 16) {
        return Fail(error, "fmt chunk too short");
      }
      uint16_t tag = Read16(chunk + 8);
      // An extensible chunk too short to hold its sub-format keeps its own tag and is refused as
      // not PCM.
      if (tag == kFormatExtensible && size >= 40 && available >= 40) {
        tag = Read16(chunk + 8 + 24);  // the sub-format's leading code
      }
      if (tag != kFormatPcm) {
        return Fail(error, "not PCM");
      }
      found.channels = Read16(chunk + 10);
      found.sampleRate = static_cast<int>(Read32(chunk + 12));
      found.bitsPerSample = Read16(chunk + 22);
      // At least one channel, together with the sample size check below, keeps the frame size
      // above zero for the remainder taken in the data chunk.
      if (found.channels < 1 || found.channels > 8) {
        return Fail(error, "unsupported channel count");
      }
      if (found.sampleRate < 1000 || found.sampleRate > 384000) {
        return Fail(error, "unsupported sample rate");
      }
      if (found.bitsPerSample != 8 && found.bitsPerSample != 16) {
        return Fail(error, "only 8- and 16-bit samples are played");
      }
      haveFormat = true;
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!haveFormat) {
        return Fail(error, "data chunk before fmt chunk");
      }
      size_t bytes = size < available ? size : available;
      size_t frame = static_cast<size_t>(found.channels) * (found.bitsPerSample / 8);
      found.samples = chunk + 8;
      // A partial frame at the end is dropped: 16-bit stereo has 4-byte frames, so 1003 bytes
      // become 1000.
      found.bytes = bytes - bytes % frame;
      *clip = found;
      return true;
    }
    if (size > available) {
      break;
    }
    // A 5-byte chunk at offset 12 has its body at 20, and the next chunk starts at 26.
    offset = body + size + (size & 1);  // chunks are padded to even sizes
  }
  return Fail(error, haveFormat ? "no data chunk" : "no fmt chunk");
}

}  // namespace platform::sdl
