// Formats trace lines and the frame checksum.
#include "platform/runner/trace.h"

#include <zlib.h>

#include <cstdio>
#include <string>

namespace runner {

uint32_t FrameCrc(const uint16_t* pixels, size_t count) {
  uLong crc = crc32(0L, Z_NULL, 0);
  uint8_t chunk[1024];
  size_t filled = 0;
  for (size_t i = 0; i < count; ++i) {
    chunk[filled++] = static_cast<uint8_t>(pixels[i] & 0xFF);
    chunk[filled++] = static_cast<uint8_t>(pixels[i] >> 8);
    if (filled == sizeof chunk) {
      crc = crc32(crc, chunk, static_cast<uInt>(filled));
      filled = 0;
    }
  }
  crc = crc32(crc, chunk, static_cast<uInt>(filled));
  return static_cast<uint32_t>(crc);
}

namespace {

// `"key": value, ` with the number written in full, whatever its size.
void Field(std::string* line, const char* key, long long value) {
  *line += '"';
  *line += key;
  *line += "\": ";
  *line += std::to_string(value);
  *line += ", ";
}

}  // namespace

std::string TraceLine(const FrameRecord& r) {
  std::string line = "{";
  Field(&line, "frame", r.frame);
  Field(&line, "ran", r.ran);
  Field(&line, "screen", r.screen);
  Field(&line, "state", r.state);
  Field(&line, "level", r.level);
  Field(&line, "flips", r.flips);
  Field(&line, "playFrames", r.playFrames);
  Field(&line, "seconds", r.playFrames / 30);
  line += "\"selector\": [";
  for (int i = 0; i < 5; ++i) {
    if (i > 0) line += ", ";
    line += std::to_string(r.selector[i]);
  }
  line += "], ";
  Field(&line, "listTop", r.listTop);
  line += "\"board\": [";
  for (int y = 0; y < 8; ++y) {
    if (y > 0) line += ", ";
    line += '"';
    line += r.board[y];
    line += '"';
  }
  line += "], \"sounds\": [";
  for (size_t i = 0; i < r.sounds.size(); ++i) {
    if (i > 0) line += ", ";
    line += '"' + r.sounds[i] + '"';
  }
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", static_cast<unsigned>(r.crc));
  line += "], \"quit\": " + std::to_string(r.quit) + ", \"crc\": \"" + crc + "\"}";
  return line;
}

std::string EndLine(const std::string& reason, int frames) {
  return "{\"end\": \"" + reason + "\", \"frames\": " + std::to_string(frames) + "}";
}

}  // namespace runner
