/*
 * Turns a pitch pair given as text into a checked layout, allocates one block of memory that fits
 * every pixel of it, and reads that block back as a packed picture. Either pitch may be negative,
 * so pixel (0, 0) and the frame address can lie inside the block; both are kept as offsets from
 * its start. The caller is told the pitches as given, while addresses are computed from their even
 * values.
 */
#include "platform/live/display/frame_memory.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform::live {

namespace {

// Clearing the bit in two's complement rounds down, not toward zero: 353 becomes 352, but -351
// becomes -352.
LONG EvenStep(LONG pitch) { return static_cast<LONG>(static_cast<uint32_t>(pitch) & ~1u); }

// The copy starts 440 bytes after the frame address when the y pitch is negative.
constexpr long kNegativePitchOffset = 440;

constexpr long kMaxPitch = 65536;

enum class Parsed { Ok, NotANumber, TooLarge };

// A whole number of bytes, at most kMaxPitch either way; anything larger is refused before any
// arithmetic is done on it (strtol's own overflow included).
Parsed ParsePitch(const std::string& text, long* value) {
  if (text.empty()) {
    return Parsed::NotANumber;
  }
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale ERANGE would refuse a good
  // number.
  errno = 0;
  long parsed = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str() || *end != 0) {
    return Parsed::NotANumber;
  }
  if (errno == ERANGE || parsed > kMaxPitch || parsed < -kMaxPitch) {
    return Parsed::TooLarge;
  }
  *value = parsed;
  return Parsed::Ok;
}

}  // namespace

bool ParseDisplayLayout(const std::string& text, DisplayLayout* layout, std::string* error) {
  size_t comma = text.find(',');
  long x = 0;
  long y = 0;
  Parsed px = comma == std::string::npos ? Parsed::NotANumber : ParsePitch(text.substr(0, comma), &x);
  Parsed py = comma == std::string::npos ? Parsed::NotANumber : ParsePitch(text.substr(comma + 1), &y);
  if (px == Parsed::NotANumber || py == Parsed::NotANumber) {
    *error = "expected XPITCH,YPITCH in bytes, e.g. 2,352";
    return false;
  }
  if (px == Parsed::TooLarge || py == Parsed::TooLarge) {
    *error = "a pitch is larger than 65536 bytes";
    return false;
  }
  // The even steps are compared, since they place the pixels: 2,353 passes as 2,352 (352 >= 2 *
  // 176), while 2,350 fails.
  long ax = std::labs(EvenStep(static_cast<LONG>(x)));
  long ay = std::labs(EvenStep(static_cast<LONG>(y)));
  // Row by row or column by column, no two pixels may share memory.
  bool rows = ax >= 2 && ay >= ax * kScreenWidth;
  bool columns = ay >= 2 && ax >= ay * kScreenHeight;
  if (!rows && !columns) {
    *error = "the pitches make pixels overlap";
    return false;
  }
  layout->xPitch = static_cast<LONG>(x);
  layout->yPitch = static_cast<LONG>(y);
  return true;
}

FrameMemory::FrameMemory(const DisplayLayout& layout)
    : layout_(layout), xStep_(EvenStep(layout.xPitch)), yStep_(EvenStep(layout.yPitch)) {
  // The extent of every pixel address relative to pixel (0, 0), plus the frame address itself.
  long lowest = 0;
  // Both bounds are inclusive byte offsets, hence corner + 1 for a pixel's second byte. With 2,352
  // they are 0 and 77439, giving 77440 bytes; with 2,-352 they are -77088 and 351, the same size,
  // with pixel (0, 0) at 77088 and the frame address 440 before it, at 76648.
  long highest = 0;
  long corners[] = {0, (kScreenWidth - 1) * static_cast<long>(xStep_),
                    (kScreenHeight - 1) * static_cast<long>(yStep_),
                    (kScreenWidth - 1) * static_cast<long>(xStep_) +
                        (kScreenHeight - 1) * static_cast<long>(yStep_)};
  for (long corner : corners) {
    lowest = std::min(lowest, corner);
    highest = std::max(highest, corner + 1);
  }
  long frameOffset = yStep_ < 0 ? -kNegativePitchOffset : 0;
  lowest = std::min(lowest, frameOffset);
  highest = std::max(highest, frameOffset);
  memory_.assign(static_cast<size_t>(highest - lowest + 1), 0);
  topLeft_ = static_cast<size_t>(-lowest);
  frame_ = static_cast<size_t>(frameOffset - lowest);
}

DisplayMemory FrameMemory::Describe() {
  DisplayMemory display;
  display.frame = Frame();
  display.xPitch = layout_.xPitch;
  display.yPitch = layout_.yPitch;
  return display;
}

uint8_t* FrameMemory::Frame() { return memory_.data() + frame_; }

void FrameMemory::Gather(uint16_t* pixels) const {
  // Only this layout stores the rows packed and in order, so one block copy does.
  if (xStep_ == 2 && yStep_ == 2 * kScreenWidth) {
    std::memcpy(pixels, memory_.data() + topLeft_, kScreenPixels * sizeof(uint16_t));
    return;
  }
  for (int y = 0; y < kScreenHeight; ++y) {
    long row = static_cast<long>(topLeft_) + y * static_cast<long>(yStep_);
    for (int x = 0; x < kScreenWidth; ++x) {
      std::memcpy(&pixels[y * kScreenWidth + x], memory_.data() + row + x * static_cast<long>(xStep_),
                  sizeof(uint16_t));
    }
  }
}

}  // namespace platform::live
