// The window icon: its pictures (32 x 32 and 16 x 16, in 16 and in 256 colours), the .ico file
// image built from them, and the C++ source that registers that image as a resource.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/artgen/image.h"

namespace artgen {

struct IconPicture {
  std::string name;  // file name without extension
  Image image;       // with alpha: transparent pixels become the mask
  int bits;          // 4 or 8 bits per pixel in the .ico
};

// In .ico order: 32x32 and 16x16 in 16 colours, then 32x32 and 16x16 in 256 colours.
std::vector<IconPicture> AllIconPictures();

// A standard .ico: ICONDIR, one ICONDIRENTRY per picture, each image a BITMAPINFOHEADER DIB with
// its palette, XOR bitmap and AND mask, rows bottom-up. Throws if a picture has too many colours.
std::vector<uint8_t> EncodeIco(const std::vector<IconPicture>& pictures);

// A C++ source holding the bytes, registering them as icon resource `id` before main() runs.
std::string IconResourceSource(const std::vector<uint8_t>& ico, int id, const std::string& from);

}  // namespace artgen
