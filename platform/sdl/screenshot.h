// Where the desktop saves a screenshot (the picture itself is written by platform/disk/png_file.h,
// at the window's integer scale).
#pragma once

#include <ctime>
#include <string>

namespace platform::sdl {

// The player's pictures folder, as xdg-user-dir PICTURES finds it: $XDG_PICTURES_DIR, else
// XDG_PICTURES_DIR in $XDG_CONFIG_HOME/user-dirs.dirs (else ~/.config/user-dirs.dirs), made when
// missing; else ~/Pictures when it is a folder; else `fallback` (the records' folder). Absolute
// paths only; empty when none holds.
std::string PicturesDirectory(const std::string& fallback);

// "razezade-YYYYMMDD-HHMMSS.png" in the directory, with "-2", "-3", ... when that name is taken.
std::string ScreenshotPath(const std::string& directory, std::time_t when);

}  // namespace platform::sdl
