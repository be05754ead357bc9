// The window icon from the program's icon resource: a .ico file image whose colour-mapped entries
// (1, 4 or 8 bits per pixel, with their AND masks) are decoded into ARGB pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::sdl {

struct IconPixels {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> argb;  // rows top to bottom; alpha 0 where the mask is set
};

// Decodes the entry of the given size and depth, else the largest, deepest colour-mapped one.
bool DecodeIcon(const uint8_t* image, size_t size, int wantedSize, int wantedBits, IconPixels* icon,
                std::string* error);

}  // namespace platform::sdl
