// What a game window shows, against the headless device's frames: PNG pictures of frames, and the
// pixels of a frame that a window capture does not show.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/platform/sdl/x_session.h"

constexpr int kFrameWidth = 176;
constexpr int kFrameHeight = 220;

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
};

inline bool ReadPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  picture->rgb.resize(PNG_IMAGE_SIZE(image));
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  return png_image_finish_read(&image, nullptr, picture->rgb.data(), 0, nullptr) != 0;
}

// Pixels of the 176 x 220 frame, in its first `rows` rows, that the window does not show: a channel
// off by more than the renderer's rounding, or a scaled pixel whose block is not one colour
// (blurred, not sharp).
inline int Mismatches(const Capture& capture, const Picture& frame, int rows = kFrameHeight) {
  int scale = capture.width / kFrameWidth;
  if (scale < 1 || capture.width != kFrameWidth * scale || capture.height != kFrameHeight * scale) {
    return kFrameWidth * kFrameHeight;
  }
  int wrong = 0;
  for (int y = 0; y < std::min(rows, kFrameHeight); ++y) {
    for (int x = 0; x < kFrameWidth; ++x) {
      const uint8_t* want = &frame.rgb[(static_cast<size_t>(y) * kFrameWidth + x) * 3];
      const uint8_t* first = &capture.rgb[(static_cast<size_t>(y * scale) * capture.width + x * scale) * 3];
      bool bad = false;
      for (int c = 0; c < 3; ++c) bad = bad || std::abs(first[c] - want[c]) > 8;
      for (int dy = 0; dy < scale && !bad; ++dy) {
        for (int dx = 0; dx < scale && !bad; ++dx) {
          const uint8_t* at = &capture.rgb[(static_cast<size_t>(y * scale + dy) * capture.width + x * scale + dx) * 3];
          bad = at[0] != first[0] || at[1] != first[1] || at[2] != first[2];
        }
      }
      wrong += bad;
    }
  }
  return wrong;
}
