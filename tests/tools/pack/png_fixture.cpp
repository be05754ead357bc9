/*
 * Writes and reads PNG files for tests through libpng's simplified API, where a zeroed png_image
 * with its version set carries the state of each call.
 */
#include "tests/tools/pack/png_fixture.h"

#include <png.h>

#include <cstring>

namespace assets_test {

bool WriteRgbaPng(const std::filesystem::path& path, int width, int height, const std::vector<uint8_t>& rgba) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path.c_str(), 0, rgba.data(), 0, nullptr) != 0;
}

std::vector<uint8_t> ReadRgbPng(const std::filesystem::path& path, int* width, int* height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  // Set between begin and finish: begin fills in the file's own format, while PNG_IMAGE_SIZE and
  // the conversion in finish go by this field, here 3 bytes per pixel.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return pixels;
}

}  // namespace assets_test
