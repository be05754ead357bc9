// Pictures for the pack: PNG in and out, the colour-mapped TGA layout the game decodes, and the
// game's own decoding of such an entry.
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

struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height * 3 bytes, rows top first, R G B
};

// Any PNG, expanded to 8-bit RGBA. Throws std::runtime_error naming the file and the fault.
RgbaImage ReadPng(const std::filesystem::path& path);
// Writes an 8-bit RGB PNG to `path`. Throws std::runtime_error naming `shown`, the file the user
// asked for, when it cannot; a file begun is removed again.
void WritePng(const std::filesystem::path& path, const RgbImage& image, const std::filesystem::path& shown);

// The pack's picture layout: TGA type 1, no image id, a colour map of 256 entries x 24 bits (B G R)
// from entry 0, 8-bit indices, bottom-left origin, bottom row first, then two trailing zero bytes.
// Colours are numbered in order of first appearance, top row first. Throws std::runtime_error
// naming `source` when a pixel is not opaque or there are more than 256 colours.
std::vector<uint8_t> EncodePackPicture(const RgbaImage& image, const std::filesystem::path& source);

// What the game makes of `bytes` read from an entry at w x h: the first w * h + 788 bytes (zero
// where the data ended first), header ignored, colour map to Rgb565, rows bottom-up.
std::vector<uint16_t> DecodeAsGame(const std::vector<uint8_t>& bytes, int width, int height);

// Rgb565 to 8-bit channels by repeating each channel's top bits.
RgbImage WidenRgb565(const std::vector<uint16_t>& pixels, int width, int height);

}  // namespace rz::pack
