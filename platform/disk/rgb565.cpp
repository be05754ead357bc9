/*
 * Enlarges by whole pixels into one packed R G B buffer with no padding between rows.
 */
#include "platform/disk/rgb565.h"

namespace disk {

std::vector<uint8_t> WidenToRgb(const uint16_t* pixels, int width, int height, int scale) {
  // A scale of zero or less counts as 1, so the picture keeps its size.
  if (scale < 1) scale = 1;
  const size_t outWidth = static_cast<size_t>(width) * scale;
  std::vector<uint8_t> rgb(outWidth * static_cast<size_t>(height) * scale * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const Rgb8 colour = WidenRgb565(pixels[static_cast<size_t>(y) * width + x]);
      for (int sy = 0; sy < scale; ++sy) {
        // With width 2 and scale 3, pixel (1, 1) starts at byte (3 * 6 + 3) * 3 = 63.
        uint8_t* out = rgb.data() + ((static_cast<size_t>(y) * scale + sy) * outWidth +
                                     static_cast<size_t>(x) * scale) * 3;
        for (int sx = 0; sx < scale; ++sx, out += 3) {
          out[0] = colour.r;
          out[1] = colour.g;
          out[2] = colour.b;
        }
      }
    }
  }
  return rgb;
}

}  // namespace disk
