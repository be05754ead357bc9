// Where the desktop saves a screenshot (the picture itself is written by platform/host/png_file.h,
// at the window's integer scale).
#pragma once

#include <ctime>
#include <string>

namespace platform::sdl {

// "razezade-YYYYMMDD-HHMMSS.png" in the directory, with "-2", "-3", ... when that name is taken.
std::string ScreenshotPath(const std::string& directory, std::time_t when);

}  // namespace platform::sdl
