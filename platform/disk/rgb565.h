// The one widening of the game's 16-bit pixels to 8-bit channels, for every screenshot and picture
// a host program or tool writes: each channel's top bits repeated into the low ones, so that black
// stays 0 and full intensity becomes 255.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace disk {

struct Rgb8 {
  uint8_t r, g, b;
};

// r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, b8 = b5 << 3 | b5 >> 2.
inline Rgb8 WidenRgb565(uint16_t pixel) {
  const unsigned r5 = (pixel >> 11) & 0x1F;
  const unsigned g6 = (pixel >> 5) & 0x3F;
  const unsigned b5 = pixel & 0x1F;
  return Rgb8{static_cast<uint8_t>(r5 << 3 | r5 >> 2), static_cast<uint8_t>(g6 << 2 | g6 >> 4),
              static_cast<uint8_t>(b5 << 3 | b5 >> 2)};
}

// width x height pixels (rows top first) as R G B bytes, each pixel repeated scale x scale times.
std::vector<uint8_t> WidenToRgb(const uint16_t* pixels, int width, int height, int scale = 1);

}  // namespace disk
