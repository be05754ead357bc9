// Pictures for the pack: PNG sources in, and the colour-mapped TGA layout the game decodes out.
// (The game's own decoder, assets/picture.h, shows what it makes of them.)
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace rz::pack {

struct RgbaImage {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // width * height * 4 bytes, rows top first, R G B A
};

// Any PNG, expanded to 8-bit RGBA. Throws std::runtime_error naming the file and the fault.
RgbaImage ReadPng(const std::filesystem::path& path);
// The pack's picture layout: TGA type 1, no image id, a colour map of 256 entries x 24 bits (B G R)
// from entry 0, 8-bit indices, bottom-left origin, bottom row first, then two trailing zero bytes.
// Colours are numbered in order of first appearance, top row first. Throws std::runtime_error
// naming `source` when a pixel is not opaque or there are more than 256 colours.
std::vector<uint8_t> EncodePackPicture(const RgbaImage& image, const std::filesystem::path& source);

}  // namespace rz::pack
