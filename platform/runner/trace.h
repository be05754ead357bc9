// The trace of a headless run: one JSON object per frame, then the end line.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace runner {

// What the game showed and held when one frame was presented.
struct FrameRecord {
  int frame = 0;
  int ran = 0;     // the screen whose handler ran in this frame
  int screen = 0;  // CurrentScreen after the handler
  int state = 0;
  int level = 0;
  int flips = 0;
  int playFrames = 0;
  int selector[5] = {0, 0, 0, 0, 0};
  int listTop = 0;
  char board[8][9] = {};  // rows top to bottom, '0'/'1' columns left to right
  std::vector<std::string> sounds;
  int quit = 0;
  uint32_t crc = 0;
};

// The CRC-32 of zlib over the pixels as little-endian bytes, whatever the host's byte order.
uint32_t FrameCrc(const uint16_t* pixels, size_t count);

// One line, without the newline. Keys in a fixed order, so the same run gives the same bytes.
std::string TraceLine(const FrameRecord& record);
std::string EndLine(const std::string& reason, int frames);

}  // namespace runner
