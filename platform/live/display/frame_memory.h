// The display memory the game copies its frames into, in any layout a test asks for, and the
// gather that reads it back as a plain 176 x 220 picture for the window.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/device.h"

namespace platform::live {

constexpr int kScreenWidth = 176;
constexpr int kScreenHeight = 220;
constexpr int kScreenPixels = kScreenWidth * kScreenHeight;

struct DisplayLayout {
  LONG xPitch = 2;
  LONG yPitch = 352;
};

// "XPITCH,YPITCH", e.g. "2,352" or "-352,2". Pitches must keep the 176 x 220 pixels apart.
bool ParseDisplayLayout(const std::string& text, DisplayLayout* layout, std::string* error);

class FrameMemory {
 public:
  explicit FrameMemory(const DisplayLayout& layout = DisplayLayout());

  // What GXGetDisplayProperties reports, frame being what GXBeginDraw gives.
  DisplayMemory Describe();
  uint8_t* Frame();
  // The picture as the copy left it, rows top to bottom.
  void Gather(uint16_t* pixels) const;
  // The whole memory the copy writes into, as bytes (to tell whether a copy changed anything).
  const std::vector<uint8_t>& Bytes() const { return memory_; }

 private:
  DisplayLayout layout_;
  LONG xStep_ = 2;  // the pitches with their lowest bit cleared, as the copy uses them
  LONG yStep_ = 352;
  std::vector<uint8_t> memory_;
  size_t topLeft_ = 0;  // offset of pixel (0, 0)
  size_t frame_ = 0;    // offset of the frame address
};

}  // namespace platform::live
