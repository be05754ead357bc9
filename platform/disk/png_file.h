// The one PNG reader and writer of the host programs and tools, on libpng. Pictures are written
// whole through the one output writer (output_file.h): a regular file is replaced only once
// complete, and with `streams` Allowed a FIFO or a character device is written as a stream.
// Reasons come back without the path, for the caller's message.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/disk/output_file.h"

namespace disk {

// 8-bit RGB: width x height x 3 bytes, rows top first.
bool WriteRgbPng(const std::string& path, int width, int height, const std::vector<uint8_t>& rgb,
                 std::string* why, OutputStreams streams = OutputStreams::Refused);

// The game's Rgb565 pixels widened (rgb565.h), each repeated scale x scale times.
bool WriteRgb565Png(const std::string& path, const uint16_t* pixels, int width, int height,
                    int scale, std::string* why,
                    OutputStreams streams = OutputStreams::Refused);

// A colour-mapped PNG: one palette index a pixel, rows top first, and at most 256 R G B A entries;
// the entries' alpha is written only when one of them is not opaque.
using PaletteEntry = std::array<uint8_t, 4>;
bool WritePalettePng(const std::string& path, int width, int height,
                     const std::vector<uint8_t>& indices, const std::vector<PaletteEntry>& palette,
                     std::string* why);

struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // width x height x 4 bytes, rows top first, R G B A
};

// Any PNG, expanded to 8-bit RGBA with no gamma or colour-space change, so colours stay exact. A
// picture wider or taller than maxSide is refused from its header, before anything is allocated for
// its pixels. False with *why: "cannot open for reading", "not a PNG file", "W x H is larger than
// the S x S that the tools read", or "bad PNG: " and libpng's own words.
bool ReadRgbaPng(const std::string& path, int maxSide, RgbaPicture* picture, std::string* why);

}  // namespace disk
