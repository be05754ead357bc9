// Screenshots of presented frames: 176 x 220 PNG, each Rgb565 channel widened by repeating its
// top bits.
#pragma once

#include <cstdint>
#include <string>

namespace runner {

struct Rgb8 {
  uint8_t r, g, b;
};

// r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4, b8 like r8.
Rgb8 WidenRgb565(uint16_t pixel);

// Writes width x height pixels, rows top to bottom. On failure returns false with a message that
// names the file in *error.
bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height,
              std::string* error);

}  // namespace runner
