/*
 * Works out host folder paths from the environment or from text, and creates the ones that are
 * missing. Failure shows as an empty string or as false with a message.
 */
#include "platform/disk/folders.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace disk {

std::string XdgBaseFolder(const char* variable, const char* underHome) {
  const char* base = std::getenv(variable);
  if (base != nullptr && base[0] == '/') {
    return base;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/" + underHome;
  }
  return std::string();
}

std::string NormalPath(const std::string& path) {
  std::string text = std::filesystem::path(path).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') {
    text.pop_back();
  }
  return text;
}

// Starts at 1 to step over the root slash, then makes each prefix from the top down: "/a/b" gives
// "/a", then "/a/b". One that exists already is passed over.
bool MakePrivateFolders(const std::string& directory, std::string* error) {
  for (size_t slash = 1; slash <= directory.size(); ++slash) {
    if (slash == directory.size() || directory[slash] == '/') {
      std::string part = directory.substr(0, slash);
      if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
        *error = "cannot create " + part + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  return true;
}

}  // namespace disk
