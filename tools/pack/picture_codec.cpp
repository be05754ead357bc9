/*
 * Turns PNG sources into the colour-mapped TGA bytes that go into the pack. ReadPng yields RGBA
 * rows, top first; EncodePackPicture reduces them to a palette and one index per pixel, then lays
 * out header, colour map and flipped rows in one buffer. Neither keeps state between calls, and
 * faults are thrown with the source path in front.
 */
#include "tools/pack/picture_codec.h"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "platform/disk/png_file.h"
#include "tools/common/read_file.h"
#include "tools/pack/pack_entries.h"

namespace rz::pack {
namespace {}  // namespace

RgbaImage ReadPng(const std::filesystem::path& path) {
  rz::tools::RefuseNonFile(path);  // a FIFO would hold the open, a device feed us for ever
  disk::RgbaPicture picture;
  std::string why;
  if (!disk::ReadRgbaPng(path.string(), 4096, &picture, &why)) {
    throw std::runtime_error(path.string() + ": " + why);
  }
  return RgbaImage{picture.width, picture.height, std::move(picture.rgba)};
}

std::vector<uint8_t> EncodePackPicture(const RgbaImage& image,
                                       const std::filesystem::path& source) {
  const int w = image.width;
  const int h = image.height;
  std::map<uint32_t, int> indexOf;
  std::vector<uint32_t> colours;
  // One byte per pixel in the image's own top-first order; the flip to bottom-first waits until
  // the rows are copied out.
  std::vector<uint8_t> indices(std::size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint8_t* p = image.pixels.data() + (std::size_t(y) * w + x) * 4;
      if (p[3] != 0xFF) {
        throw std::runtime_error(source.string() + ": pixel (" + std::to_string(x) + ", " +
                                 std::to_string(y) +
                                 ") is not opaque; pack pictures have no alpha (the font's "
                                 "transparent colour is pure red, keyed tiles use pure blue)");
      }
      const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      auto found = indexOf.find(rgb);
      if (found == indexOf.end()) {
        found = indexOf.emplace(rgb, int(colours.size())).first;
        colours.push_back(rgb);
      }
      // The 257th colour has number 256 and wraps to 0 here, but such indices never leave the
      // function: the count check after the loop throws. Checking there lets the message give the
      // full number of colours.
      indices[std::size_t(y) * w + x] = uint8_t(found->second & 0xFF);
    }
  }
  if (colours.size() > 256) {
    throw std::runtime_error(source.string() + ": " + std::to_string(colours.size()) +
                             " distinct colours; a pack picture holds at most 256");
  }

  // Zero-filled, so header fields not set below, unused colour map entries and the two bytes after
  // the pixels need no writes. A 22 x 22 tile takes 484 + 788 = 1272 bytes.
  std::vector<uint8_t> tga(std::size_t(w) * h + kPictureExtraBytes, 0);
  tga[0] = 0;  // no image id
  tga[1] = 1;  // has a colour map
  tga[2] = 1;  // uncompressed, colour-mapped
  tga[3] = 0;  // colour map starts at entry 0 ...
  tga[4] = 0;
  tga[5] = 0;  // ... and has 256 entries ...
  tga[6] = 1;
  tga[7] = 24;  // ... of 24 bits
  // Sizes are stored low byte first: a width of 256 becomes 0, 1.
  tga[12] = uint8_t(w & 0xFF);
  tga[13] = uint8_t(w >> 8);
  tga[14] = uint8_t(h & 0xFF);
  tga[15] = uint8_t(h >> 8);
  tga[16] = 8;  // bits per pixel
  tga[17] = 0;  // bottom-left origin
  for (std::size_t i = 0; i < colours.size(); ++i) {
    tga[18 + 3 * i] = uint8_t(colours[i]);        // blue
    tga[19 + 3 * i] = uint8_t(colours[i] >> 8);   // green
    tga[20 + 3 * i] = uint8_t(colours[i] >> 16);  // red
  }
  // With h = 3, stored rows 0, 1, 2 come from image rows 2, 1, 0.
  for (int stored = 0; stored < h; ++stored) {
    const int y = h - 1 - stored;  // bottom row first
    std::memcpy(tga.data() + kPixelIndexOffset + std::size_t(stored) * w,
                indices.data() + std::size_t(y) * w, std::size_t(w));
  }
  return tga;
}

}  // namespace rz::pack
