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

// The CRC-32 of zlib over the pixels as little-endian bytes, whatever the host's byte order: on a
// little-endian host one call over the pixels as they lie, elsewhere through byte-swapped chunks.
uint32_t FrameCrc(const uint16_t* pixels, size_t count);
// The byte-swapping way, on any host (FrameCrc takes it on big-endian ones).
uint32_t PortableFrameCrc(const uint16_t* pixels, size_t count);

// FrameCrc of each frame of a run in turn, at the cost of what changed. Each frame is compared
// with the one before, row by row: an unchanged frame takes the CRC before, a changed one has it
// moved by each run of changed rows alone. The CRC is linear in the bytes, so for frames of one
// length CRC(new) = CRC(old) ^ the register that their difference leaves, and a difference that
// is zero outside a run leaves that run's register carried over the zero bytes after it.
class FrameCrcs {
 public:
  FrameCrcs(int width, int height);
  // With mayHaveChanged (one flag a row), only the flagged rows are compared: the others are
  // known to be as in the frame before.
  uint32_t Next(const uint16_t* pixels, const uint8_t* mayHaveChanged = nullptr);

 private:
  uint32_t Changed(const uint16_t* pixels, int firstRow, int lastRow);

  int width_;
  int height_;
  bool started_ = false;
  uint32_t crc_ = 0;
  std::vector<uint16_t> last_;
  std::vector<uint16_t> difference_;
  std::vector<unsigned long> carryAfterRow_;  // x^(8 n) mod the CRC's polynomial, n bytes after
};

// One line, without the newline. Keys in a fixed order, so the same run gives the same bytes.
std::string TraceLine(const FrameRecord& record);
std::string EndLine(const std::string& reason, int frames);

}  // namespace runner
