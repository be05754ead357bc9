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

#include "tools/common/read_file.h"
#include "tools/pack/pack_entries.h"

namespace rz::pack {
namespace {

// libpng reports errors by longjmp; these plain functions keep every C++ object outside the jump.
struct PngError {
  char message[256] = "";
};

void OnPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<PngError*>(png_get_error_ptr(png));
  std::snprintf(error->message, sizeof error->message, "%s", message);
  std::longjmp(png_jmpbuf(png), 1);
}

void OnPngWarning(png_structp, png_const_charp) {}

struct PngHeader {
  png_uint_32 width = 0;
  png_uint_32 height = 0;
};

bool ReadPngHeader(png_structp png, png_infop info, std::FILE* file, PngHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_init_io(png, file);
  png_read_info(png, info);
  // Everything becomes 8-bit RGBA; no gamma or colour-space change, so colours stay exact.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->width = png_get_image_width(png, info);
  header->height = png_get_image_height(png, info);
  return png_get_rowbytes(png, info) == std::size_t(header->width) * 4;
}

bool ReadPngRows(png_structp png, png_infop info, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

RgbaImage ReadPng(const std::filesystem::path& path) {
  rz::tools::RefuseNonFile(path);  // a FIFO would hold the open, a device feed us for ever
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) throw std::runtime_error(path.string() + ": cannot open for reading");
  unsigned char signature[8] = {};
  if (std::fread(signature, 1, 8, file.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
    throw std::runtime_error(path.string() + ": not a PNG file");
  }
  std::rewind(file.get());

  PngError error;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &error, OnPngError, OnPngWarning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    throw std::runtime_error(path.string() + ": out of memory reading PNG");
  }
  PngHeader header;
  RgbaImage image;
  bool ok = ReadPngHeader(png, info, file.get(), &header);
  if (ok) {
    if (header.width > 4096 || header.height > 4096) {
      png_destroy_read_struct(&png, &info, nullptr);
      throw std::runtime_error(path.string() + ": " + std::to_string(header.width) + "x" +
                               std::to_string(header.height) +
                               " is far larger than any picture of the game");
    }
    image.width = int(header.width);
    image.height = int(header.height);
    image.pixels.resize(std::size_t(image.width) * image.height * 4);
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
      rows[y] = image.pixels.data() + std::size_t(y) * image.width * 4;
    ok = ReadPngRows(png, info, rows.data());
  } else if (error.message[0] == 0) {
    std::snprintf(error.message, sizeof error.message,
                  "unexpected row layout after conversion to RGBA");
  }
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) throw std::runtime_error(path.string() + ": bad PNG: " + error.message);
  return image;
}

std::vector<uint8_t> EncodePackPicture(const RgbaImage& image,
                                       const std::filesystem::path& source) {
  const int w = image.width;
  const int h = image.height;
  std::map<uint32_t, int> indexOf;
  std::vector<uint32_t> colours;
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
      indices[std::size_t(y) * w + x] = uint8_t(found->second & 0xFF);
    }
  }
  if (colours.size() > 256) {
    throw std::runtime_error(source.string() + ": " + std::to_string(colours.size()) +
                             " distinct colours; a pack picture holds at most 256");
  }

  std::vector<uint8_t> tga(std::size_t(w) * h + kPictureExtraBytes, 0);
  tga[0] = 0;  // no image id
  tga[1] = 1;  // has a colour map
  tga[2] = 1;  // uncompressed, colour-mapped
  tga[3] = 0;  // colour map starts at entry 0 ...
  tga[4] = 0;
  tga[5] = 0;  // ... and has 256 entries ...
  tga[6] = 1;
  tga[7] = 24;  // ... of 24 bits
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
  for (int stored = 0; stored < h; ++stored) {
    const int y = h - 1 - stored;  // bottom row first
    std::memcpy(tga.data() + kPixelIndexOffset + std::size_t(stored) * w,
                indices.data() + std::size_t(y) * w, std::size_t(w));
  }
  return tga;
}

}  // namespace rz::pack
