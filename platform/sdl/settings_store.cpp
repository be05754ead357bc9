/*
 * Keeps settings as key=value lines in a text file under the user's configuration directory. Load
 * reads the file into a map, undoing the percent codes that Escape puts in, and Apply runs Load,
 * changes one entry and writes the whole map back. No settings are held in memory between calls,
 * so each Apply starts from what is on disk. Apply reports failure through its error string, while
 * Load just passes over lines it cannot read.
 */
#include "platform/sdl/settings_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace platform::sdl {

namespace {

// Codes the separator and line breaks, so the first '=' in a line ends the key: key "a=b" with
// value "50%" is stored as "a%3Db=50%25".
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '%': out += "%25"; break;
      case '=': out += "%3D"; break;
      case '\r': out += "%0D"; break;
      case '\n': out += "%0A"; break;
      default: out += c;
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out->push_back(text[i]);
      continue;
    }
    // A code needs two characters after the '%': in "a%2" the '%' is at 1 and 1 + 2 reaches the
    // size 3, so the text is refused.
    if (i + 2 >= text.size()) {
      return false;
    }
    std::string code = text.substr(i + 1, 2);
    if (code == "25") {
      out->push_back('%');
    } else if (code == "3D") {
      out->push_back('=');
    } else if (code == "0D") {
      out->push_back('\r');
    } else if (code == "0A") {
      out->push_back('\n');
    } else {
      return false;
    }
    i += 2;
  }
  return true;
}

// Creates every missing directory of a path, private to the user.
bool MakeDirectories(const std::string& directory, std::string* error) {
  // Starting at 1 skips a leading '/', which would give an empty part. "/a/b" makes "/a", then
  // "/a/b" when slash reaches the size.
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

bool WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  // write may take only part of the text, so each round goes on from what is done; an interrupted
  // call is tried again.
  while (done < text.size()) {
    ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace

std::string DefaultSettingsPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  if (config != nullptr && config[0] == '/') {
    return std::string(config) + "/razezade/settings.txt";
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/') {
    return std::string(home) + "/.config/razezade/settings.txt";
  }
  return std::string();
}

// A missing file gives an empty map, and of two lines with the same key the later wins.
std::map<std::string, std::string> SettingsStore::Load() const {
  std::map<std::string, std::string> settings;
  std::ifstream in(path_);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') {
      continue;
    }
    size_t equals = line.find('=');
    std::string key;
    std::string value;
    if (equals == std::string::npos || !Unescape(line.substr(0, equals), &key) ||
        !Unescape(line.substr(equals + 1), &value) || key.empty()) {
      continue;
    }
    settings[key] = value;
  }
  return settings;
}

bool SettingsStore::Apply(const std::string& key, const std::string& value, std::string* error) {
  if (path_.empty()) {
    *error = "no settings file: neither XDG_CONFIG_HOME nor HOME is set";
    return false;
  }
  // Comments and unreadable lines are not in the map, so the rewrite drops them.
  std::map<std::string, std::string> settings = Load();
  settings[key] = value;
  std::ostringstream text;
  text << "# RazezAde settings: characteristic path/parm=value\n";
  for (const auto& [name, setting] : settings) {
    text << Escape(name) << '=' << Escape(setting) << '\n';
  }
  size_t slash = path_.rfind('/');
  std::string directory = slash == std::string::npos ? "." : path_.substr(0, slash);
  if (!MakeDirectories(directory, error)) {
    return false;
  }
  // Written beside the file and renamed over it, so a crash leaves the old or the new file.
  std::string temporary = path_ + ".tmp" + std::to_string(static_cast<long>(getpid()));
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cannot write " + temporary + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, text.str()) && fsync(fd) == 0;
  // Saved before close and unlink can change errno.
  int cause = errno;
  // close stands first so that it runs even when the write failed.
  ok = close(fd) == 0 && ok;
  if (!ok) {
    unlink(temporary.c_str());
    *error = "cannot write " + temporary + ": " + std::strerror(cause);
    return false;
  }
  if (rename(temporary.c_str(), path_.c_str()) != 0) {
    cause = errno;
    unlink(temporary.c_str());
    *error = "cannot replace " + path_ + ": " + std::strerror(cause);
    return false;
  }
  int directoryFd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directoryFd >= 0) {
    fsync(directoryFd);  // the rename itself outlasts a power cut
    close(directoryFd);
  }
  return true;
}

}  // namespace platform::sdl
