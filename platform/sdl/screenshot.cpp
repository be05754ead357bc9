#include "platform/sdl/screenshot.h"

#include <sys/stat.h>

namespace platform::sdl {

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
