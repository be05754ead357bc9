// Where the desktop saves its screenshots.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

#include "platform/sdl/screenshot.h"
#include "tests/support/temp_dir.h"

namespace {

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
