#include "platform/sdl/player_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "assets/records.h"
#include "platform/disk/folders.h"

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
  if (!disk::MakePrivateFolders(directory, error)) {
    return false;
  }
  struct stat info {};
  if (lstat(directory.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    *error = directory + " is not a folder";
    return false;
  }
  return true;
}

// What an environment variable holds when it is no absolute path, for the message.
std::string Unusable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) {
    return std::string(name) + " is not set";
  }
  if (value[0] == 0) {
    return std::string(name) + " is empty";
  }
  return std::string(name) + " is '" + value + "', not an absolute path";
}

std::string RecordsName() {
  std::string name;
  for (const WCHAR* c = RecordsFileName; *c != 0; ++c) {
    name += static_cast<char>(*c);  // the game's file names are ASCII
  }
  return name;
}

// Whether a record file fits in the folder: written in full to a file that has no name, so that
// nothing is left behind and no other copy's save is touched. Empty when it fits, else why not.
std::string TryWriting(const std::string& folder, bool unnamedFiles) {
  int fd = unnamedFiles ? open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600) : -1;
  if (!unnamedFiles || (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL))) {
    // A file system without unnamed files: ask for the right to write and the room instead.
    struct statvfs room {};
    if (access(folder.c_str(), W_OK | X_OK) != 0) {
      return std::strerror(errno);
    }
    if (statvfs(folder.c_str(), &room) == 0 &&
        static_cast<unsigned long long>(room.f_bavail) * room.f_frsize < 2 * RecordTableBytes) {
      return std::strerror(ENOSPC);
    }
    return std::string();
  }
  if (fd < 0) {
    return std::strerror(errno);
  }
  char bytes[RecordTableBytes] = {};
  size_t done = 0;
  std::string why;
  while (done < sizeof bytes && why.empty()) {
    ssize_t wrote = write(fd, bytes + done, sizeof bytes - done);
    if (wrote > 0) {
      done += static_cast<size_t>(wrote);
    } else if (wrote == 0 || errno != EINTR) {
      why = std::strerror(wrote == 0 ? ENOSPC : errno);
    }
  }
  if (close(fd) != 0 && why.empty()) {
    why = std::strerror(errno);
  }
  return why;
}

}  // namespace

std::string DefaultSavesDirectory(std::string* why) {
  const std::string data = disk::XdgBaseFolder("XDG_DATA_HOME", ".local/share");
  if (!data.empty()) {
    return disk::NormalPath(data + "/razezade");
  }
  if (why != nullptr) {
    *why = Unusable("XDG_DATA_HOME") + " and " + Unusable("HOME");
  }
  return std::string();
}

PlayerFiles::PlayerFiles(const std::string& dataDirectory, const std::string& packDirectory,
                         const std::string& savesDirectory, const std::string& noSaves)
    : data_(Components(dataDirectory)),
      pack_(Components(packDirectory)),
      saves_(Components(savesDirectory)),
      packText_(disk::NormalPath(packDirectory)),
      savesText_(savesDirectory.empty() ? std::string() : disk::NormalPath(savesDirectory)) {
  if (savesDirectory.empty()) {
    refused_ = "there is no folder for them";
    if (!noSaves.empty()) {
      refused_ += " (" + noSaves + ")";
    }
  }
}

bool PlayerFiles::Place(std::vector<std::string>* parts, std::string* error) {
  if (parts->size() != data_.size() + 1 ||
      !std::equal(data_.begin(), data_.end(), parts->begin())) {
    return true;  // not a file of the data directory
  }
  const std::string name = parts->back();
  if (IsPackFile(name)) {
    *parts = pack_;
  } else {
    if (!refused_.empty()) {
      *error = refused_;
      return false;
    }
    if (!MakePrivateDirectory(savesText_, error)) {
      return false;
    }
    *parts = saves_;
  }
  parts->push_back(name);
  return true;
}

std::string PlayerFiles::CheckSaves(std::string* note) {
  if (!refused_.empty()) {
    return refused_;
  }
  std::string error;
  if (!MakePrivateDirectory(savesText_, &error)) {
    return error;
  }
  struct stat info {};
  if (lstat(savesText_.c_str(), &info) != 0) {
    return savesText_ + ": " + std::strerror(errno);
  }
  if (info.st_uid != geteuid()) {
    // Another user could swap the records under us, or read them: not a folder to use.
    refused_ = savesText_ + " belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    return refused_;
  }
  if ((info.st_mode & 077) != 0) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    if (chmod(savesText_.c_str(), 0700) != 0) {
      refused_ = savesText_ + " is open to other users (mode " + mode +
                 ") and cannot be made private: " + std::strerror(errno);
      return refused_;
    }
    *note = "made " + savesText_ + " private to you: mode 0700, it was " + mode;
  }
  const std::string records = savesText_ + "/" + RecordsName();
  if (lstat(records.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
    // The save replaces the file by a rename, which would put a plain file where the link was.
    refused_ = records +
               " is a symbolic link, and the game follows no link there (put the file "
               "itself in its place)";
    return refused_;
  }
  const std::string why = TryWriting(savesText_, unnamedFiles_);
  return why.empty() ? std::string() : "cannot write in " + savesText_ + ": " + why;
}

}  // namespace platform::sdl
