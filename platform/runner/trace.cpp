// Formats trace lines and the frame checksum.
#include "platform/runner/trace.h"

#include <zlib.h>

#include <cstdio>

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

std::string TraceLine(const FrameRecord& r) {
  std::string line;
  char part[160];
  std::snprintf(part, sizeof part,
                "{\"frame\": %d, \"ran\": %d, \"screen\": %d, \"state\": %d, \"level\": %d, "
                "\"flips\": %d, \"playFrames\": %d, \"seconds\": %d, ",
                r.frame, r.ran, r.screen, r.state, r.level, r.flips, r.playFrames,
                r.playFrames / 30);
  line += part;
  std::snprintf(part, sizeof part, "\"selector\": [%d, %d, %d, %d, %d], \"listTop\": %d, ",
                r.selector[0], r.selector[1], r.selector[2], r.selector[3], r.selector[4],
                r.listTop);
  line += part;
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
  std::snprintf(part, sizeof part, "], \"quit\": %d, \"crc\": \"%08x\"}", r.quit, r.crc);
  line += part;
  return line;
}

std::string EndLine(const std::string& reason, int frames) {
  return "{\"end\": \"" + reason + "\", \"frames\": " + std::to_string(frames) + "}";
}

}  // namespace runner
