// Screenshots: the frame as shown, at the window's integer scale, as a PNG. Channels are widened
// by repeating their top bits (r8 = r5 << 3 | r5 >> 2, g8 = g6 << 2 | g6 >> 4).
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace platform::sdl {

bool WritePng(const std::string& path, const uint16_t* pixels, int width, int height, int scale,
              std::string* error);

// "razezade-YYYYMMDD-HHMMSS.png" in the directory, with "-2", "-3", ... when that name is taken.
std::string ScreenshotPath(const std::string& directory, std::time_t when);

}  // namespace platform::sdl
