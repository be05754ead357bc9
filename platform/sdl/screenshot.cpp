/*
 * Chooses the folder and the file name for a screenshot. An absolute XDG_PICTURES_DIR in the
 * environment wins, and the user-dirs file is read only without one. Whichever gives a folder, it
 * must exist or be made; otherwise the Pictures folder in the home is tried, which is never
 * created here, and then the caller's fallback. The name comes from local time, numbered on until
 * no file has it.
 */
#include "platform/sdl/screenshot.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/disk/folders.h"
#include "platform/disk/host_file.h"

namespace platform::sdl {

namespace {

bool IsFolder(const std::string& path) {
  struct stat info {};
  // stat follows links, so a symbolic link to a folder counts as one.
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// XDG_PICTURES_DIR="$HOME/Pictures" in user-dirs.dirs: a path in quotes, absolute or from $HOME.
// "$HOME/" alone means the player turned the folder off.
std::string FromUserDirs(const std::string& home) {
  const std::string config = disk::XdgBaseFolder("XDG_CONFIG_HOME", ".config");
  std::string text;
  std::string error;
  if (config.empty() ||
      ReadHostFile(config + "/user-dirs.dirs", 64 * 1024, &text, &error) != HostRead::Read) {
    return std::string();
  }
  const std::string key = "XDG_PICTURES_DIR=\"";
  std::string found;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    // Without a final newline this passes the text's size, which ends the loop.
    start = end + 1;
    // The size test keeps the key's own opening quote from being taken for the closing one.
    if (line.rfind(key, 0) != 0 || line.size() < key.size() + 1 || line.back() != '"') continue;
    std::string value = line.substr(key.size(), line.size() - key.size() - 1);
    if (value.rfind("$HOME/", 0) == 0) {
      // substr(5) drops "$HOME" but keeps the slash: "$HOME/Shots" with home "/home/u" gives
      // "/home/u/Shots".
      value = home.empty() || value == "$HOME/" ? std::string() : home + value.substr(5);
    } else if (value.empty() || value[0] != '/') {
      value.clear();
    }
    // An unusable later line therefore also clears a good earlier one.
    found = value;  // the last line wins, as when the shell reads the file
  }
  return found;
}

}  // namespace

std::string PicturesDirectory(const std::string& fallback) {
  const char* pictures = std::getenv("XDG_PICTURES_DIR");
  const char* homeVariable = std::getenv("HOME");
  const std::string home = homeVariable != nullptr && homeVariable[0] == '/' ? homeVariable : "";
  std::string folder = pictures != nullptr && pictures[0] == '/' ? pictures : FromUserDirs(home);
  std::string error;
  if (!folder.empty() && disk::MakePrivateFolders(folder, &error) && IsFolder(folder)) {
    return disk::NormalPath(folder);
  }
  if (!home.empty() && IsFolder(home + "/Pictures")) {
    return disk::NormalPath(home + "/Pictures");
  }
  return fallback;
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
