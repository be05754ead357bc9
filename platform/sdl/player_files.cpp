#include "platform/sdl/player_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/host/folders.h"

namespace platform::sdl {

namespace {

// The pack's own files; everything else in the data directory belongs to the player.
bool IsPackFile(const std::string& name) { return name == "vornsel.idx" || name == "vornsel.dat"; }

std::vector<std::string> Components(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& part : std::filesystem::path(path).lexically_normal()) {
    std::string text = part.string();
    if (!text.empty() && text != "/") {
      parts.push_back(text);
    }
  }
  return parts;
}

// Creates every missing folder of an absolute path, private to the player; the last one must
// end up a folder of its own, not a link or a file.
bool MakePrivateDirectory(const std::string& directory, std::string* error) {
  if (!host::MakePrivateFolders(directory, error)) {
    return false;
  }
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = directory + " is not a directory";
    return false;
  }
  return true;
}

}  // namespace

std::string DefaultSavesDirectory() {
  const char* data = std::getenv("XDG_DATA_HOME");
  if (data != nullptr && data[0] == '/') {
    return host::NormalPath(std::string(data) + "/razezade");
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return host::NormalPath(std::string(home) + "/.local/share/razezade");
  }
  return std::string();
}

PlayerFiles::PlayerFiles(const std::string& dataDirectory, const std::string& packDirectory,
                         const std::string& savesDirectory)
    : data_(Components(dataDirectory)),
      pack_(Components(packDirectory)),
      saves_(Components(savesDirectory)),
      packText_(host::NormalPath(packDirectory)),
      savesText_(savesDirectory.empty() ? std::string() : host::NormalPath(savesDirectory)) {}

bool PlayerFiles::Place(std::vector<std::string>* parts, std::string* error) {
  if (parts->size() != data_.size() + 1 ||
      !std::equal(data_.begin(), data_.end(), parts->begin())) {
    return true;  // not a file of the data directory
  }
  const std::string name = parts->back();
  if (IsPackFile(name) || saves_.empty()) {
    *parts = pack_;
  } else {
    if (!MakePrivateDirectory(savesText_, error)) {
      return false;
    }
    *parts = saves_;
  }
  parts->push_back(name);
  return true;
}

}  // namespace platform::sdl
