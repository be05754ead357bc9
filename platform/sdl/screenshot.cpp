#include "platform/sdl/screenshot.h"

#include <png.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::sdl {

namespace {

void WidenRgb565(uint16_t pixel, uint8_t* rgb) {
  unsigned r = pixel >> 11;
  unsigned g = (pixel >> 5) & 0x3F;
  unsigned b = pixel & 0x1F;
  rgb[0] = static_cast<uint8_t>(r << 3 | r >> 2);
  rgb[1] = static_cast<uint8_t>(g << 2 | g >> 4);
  rgb[2] = static_cast<uint8_t>(b << 3 | b >> 2);
}

}  // namespace

bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height, int scale,
              std::string* error) {
  if (scale < 1) {
    scale = 1;
  }
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png == nullptr ? nullptr : png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::fclose(file);
    *error = path + ": cannot start the PNG writer";
    return false;
  }
  std::vector<uint8_t> row(static_cast<size_t>(width) * scale * 3);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::remove(path.c_str());
    *error = path + ": cannot write the PNG";
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width * scale), static_cast<png_uint_32>(height * scale),
               8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t rgb[3];
      WidenRgb565(pixels[y * width + x], rgb);
      for (int s = 0; s < scale; ++s) {
        std::memcpy(&row[(static_cast<size_t>(x) * scale + s) * 3], rgb, 3);
      }
    }
    for (int s = 0; s < scale; ++s) {
      png_write_row(png, row.data());
    }
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (std::fclose(file) != 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string ScreenshotPath(const std::string& directory, std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  std::string base = directory + "/razezade-" + stamp;
  std::string path = base + ".png";
  struct stat existing {};
  for (int n = 2; stat(path.c_str(), &existing) == 0; ++n) {
    path = base + "-" + std::to_string(n) + ".png";
  }
  return path;
}

}  // namespace platform::sdl
