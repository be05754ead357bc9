// Writes presented frames as PNG files with libpng.
#include "platform/runner/screenshot.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace runner {

// Turns a frame of 5-6-5 pixels into an 8-bit RGB PNG on disk. WritePng widens the pixels into one
// packed buffer, builds row pointers into it, opens the file and hands both to Encode, which
// drives libpng. A libpng error jumps back into Encode with its text left in WritePng's string;
// WritePng then puts the path in front and removes the file.
Rgb8 WidenRgb565(uint16_t pixel) {
  const unsigned r5 = (pixel >> 11) & 0x1F;
  const unsigned g6 = (pixel >> 5) & 0x3F;
  const unsigned b5 = pixel & 0x1F;
  return Rgb8{static_cast<uint8_t>(r5 << 3 | r5 >> 2), static_cast<uint8_t>(g6 << 2 | g6 >> 4),
              static_cast<uint8_t>(b5 << 3 | b5 >> 2)};
}

namespace {

struct PngWriter {
  png_structp png = nullptr;
  png_infop info = nullptr;
  // Runs on each return from Encode, including the one where png exists but info could not be
  // made.
  ~PngWriter() { png_destroy_write_struct(&png, info != nullptr ? &info : nullptr); }
};

void ReportPngError(png_structp png, png_const_charp message) {
  auto* error = static_cast<std::string*>(png_get_error_ptr(png));
  *error = message;
  // libpng requires that an error handler does not return, so this goes back to the setjmp in
  // Encode.
  png_longjmp(png, 1);
}

void IgnorePngWarning(png_structp, png_const_charp) {}

// libpng reports through longjmp, so everything with a destructor lives outside this function.
bool Encode(FILE* file, const std::vector<png_bytep>& rows, int width, int height,
            std::string* pngError) {
  PngWriter writer;
  writer.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, pngError, ReportPngError,
                                       IgnorePngWarning);
  if (writer.png == nullptr) {
    *pngError = "out of memory";
    return false;
  }
  writer.info = png_create_info_struct(writer.png);
  if (writer.info == nullptr) {
    *pngError = "out of memory";
    return false;
  }
  // Both structs are made before this point: a local changed between setjmp and longjmp would have
  // an indeterminate value when the destructor reads it.
  if (setjmp(png_jmpbuf(writer.png))) return false;
  png_init_io(writer.png, file);
  png_set_IHDR(writer.png, writer.info, static_cast<png_uint_32>(width),
               static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(writer.png, writer.info);
  png_write_image(writer.png, const_cast<png_bytepp>(rows.data()));
  png_write_end(writer.png, nullptr);
  return true;
}

}  // namespace

bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height,
              std::string* error) {
  std::vector<uint8_t> rgb(static_cast<size_t>(width) * height * 3);
  for (size_t i = 0; i < static_cast<size_t>(width) * height; ++i) {
    // For example, 0xF800 has r5 = 31, giving 248 | 7 = 255, with green and blue 0.
    const Rgb8 colour = WidenRgb565(pixels[i]);
    rgb[3 * i] = colour.r;
    rgb[3 * i + 1] = colour.g;
    rgb[3 * i + 2] = colour.b;
  }
  std::vector<png_bytep> rows(static_cast<size_t>(height));
  for (int y = 0; y < height; ++y) rows[y] = rgb.data() + static_cast<size_t>(y) * width * 3;

  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = path + ": cannot write the screenshot: " + std::strerror(errno);
    return false;
  }
  std::string pngError;
  bool written = Encode(file, rows, width, height, &pngError);
  // Closing flushes buffered bytes, so a full disk may show only here. An earlier libpng message
  // is kept.
  if (std::fclose(file) != 0 && written) {
    pngError = std::strerror(errno);
    written = false;
  }
  if (!written) {
    *error = path + ": cannot write the screenshot: " + pngError;
    std::remove(path.c_str());
  }
  return written;
}

}  // namespace runner
