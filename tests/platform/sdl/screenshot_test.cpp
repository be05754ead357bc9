#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sdl/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

bool ReadPng(const std::string& path, int* width, int* height, std::vector<uint8_t>* rgb) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  image.format = PNG_FORMAT_RGB;
  rgb->resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, rgb->data(), 0, nullptr) != 0;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  return ok;
}

TEST(Screenshot, WritesTheFrameAtScaleWithWidenedChannels) {
  TempDir dir;
  // Two rows of three: pure channels at full strength, black, white, and a low mixed value.
  const uint16_t pixels[6] = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, 0x0821};
  const uint8_t expected[6][3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                  {0, 0, 0},   {255, 255, 255}, {8, 4, 8}};
  std::string path = dir.Path() + "/shot.png";
  std::string error;
  ASSERT_TRUE(platform::sdl::WritePng(path, pixels, 3, 2, 2, &error)) << error;
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  ASSERT_TRUE(ReadPng(path, &width, &height, &rgb));
  ASSERT_EQ(width, 6);
  ASSERT_EQ(height, 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const uint8_t* want = expected[(y / 2) * 3 + x / 2];
      const uint8_t* got = &rgb[(y * width + x) * 3];
      EXPECT_EQ(got[0], want[0]) << x << "," << y;
      EXPECT_EQ(got[1], want[1]) << x << "," << y;
      EXPECT_EQ(got[2], want[2]) << x << "," << y;
    }
  }
  EXPECT_FALSE(platform::sdl::WritePng(dir.Path() + "/no/such/dir.png", pixels, 3, 2, 1, &error));
  EXPECT_NE(error.find("/no/such/dir.png"), std::string::npos);
}

TEST(Screenshot, NamedByDateAndTimeWithoutOverwriting) {
  TempDir dir;
  std::tm when{};
  when.tm_year = 2024 - 1900;
  when.tm_mon = 1;
  when.tm_mday = 29;
  when.tm_hour = 13;
  when.tm_min = 5;
  when.tm_sec = 9;
  when.tm_isdst = -1;
  std::time_t stamp = std::mktime(&when);
  std::string first = platform::sdl::ScreenshotPath(dir.Path(), stamp);
  EXPECT_EQ(first, dir.Path() + "/razezade-20240229-130509.png");
  std::ofstream(first) << "taken";
  EXPECT_EQ(platform::sdl::ScreenshotPath(dir.Path(), stamp), dir.Path() + "/razezade-20240229-130509-2.png");
}

}  // namespace
