#include "platform/disk/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <thread>

namespace disk {

namespace {

constexpr int kNameTries = 100;

// Six letters or digits that no one can guess ahead, as mkstemp makes them.
std::string FreshSuffix() {
  static std::mt19937_64 generator = [] {
    std::random_device device;
    std::seed_seq seed{device(), device(), static_cast<unsigned>(getpid()),
                       static_cast<unsigned>(std::time(nullptr))};
    return std::mt19937_64(seed);
  }();
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix;
  for (int i = 0; i < 6; ++i)
    suffix += letters[generator() % (sizeof letters - 1)];
  return suffix;
}

struct Place {
  std::string folder;
  std::string name;
};

// The folder and the last name of a path; an empty name when the path ends in a folder.
Place SplitPath(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

bool NamesFolder(const std::string& name) { return name.empty() || name == "." || name == ".."; }

// The descriptor a path such as /dev/stdout stands for, or -1.
int DescriptorNamed(const std::string& path) {
  if (path == "-" || path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t length = std::strlen(prefix);
    if (path.compare(0, length, prefix) != 0 || path.size() == length || path.size() > length + 6)
      continue;
    int fd = 0;
    for (size_t i = length; i < path.size(); ++i) {
      if (path[i] < '0' || path[i] > '9') return -1;
      fd = fd * 10 + (path[i] - '0');
    }
    return fd;
  }
  return -1;
}

std::string Refusal(const std::string& path, mode_t mode, bool streams = false) {
  if (S_ISLNK(mode))
    return path + ": is a symbolic link; links are neither written through nor replaced";
  if (S_ISDIR(mode)) return path + ": is a directory";
  return path + ": is " + NodeKind(mode) +
         (streams ? "; only a regular file, a FIFO or a character device is written here"
                  : "; only a regular file is written here");
}

}  // namespace

bool IsStandardOutput(const std::string& path) { return DescriptorNamed(path) == 1; }

std::string NodeKind(mode_t mode) {
  switch (mode & S_IFMT) {
    case S_IFREG:
      return "a regular file";
    case S_IFDIR:
      return "a directory";
    case S_IFIFO:
      return "a FIFO";
    case S_IFCHR:
      return "a character device";
    case S_IFBLK:
      return "a block device";
    case S_IFSOCK:
      return "a socket";
    case S_IFLNK:
      return "a symbolic link";
    default:
      return "not a regular file";
  }
}

std::string WithoutPath(const std::string& why, const std::string& path) {
  return why.compare(0, path.size() + 2, path + ": ") == 0 ? why.substr(path.size() + 2) : why;
}

OutputFile::~OutputFile() { Discard(); }

bool OutputFile::Fail(const std::string& what, int error, std::string* why) {
  *why = path_ + ": " + what + (error != 0 ? std::string(": ") + std::strerror(error) : "");
  Discard();
  return false;
}

bool OutputFile::Open(const std::string& path, OutputStreams streams, std::string* why,
                      mode_t newFileMode) {
  Discard();
  path_ = path;
  if (streams == OutputStreams::Allowed) {
    const int fd = DescriptorNamed(path);
    if (fd >= 0) return OpenDescriptor(fd, why);
  }
  const Place place = SplitPath(path);
  folder_ = place.folder;
  name_ = place.name;
  if (NamesFolder(name_)) return Fail("names a directory, not a file", 0, why);
  folderFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0)
    return Fail("cannot open for writing: its folder " + folder_ + " cannot be opened", errno, why);
  struct stat info {};
  mode_t mode = newFileMode;
  bool replacing = false;
  if (fstatat(folderFd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    const bool streamKind = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
    if (streamKind && streams == OutputStreams::Allowed) return OpenStream(info.st_mode, why);
    if (!S_ISREG(info.st_mode)) {
      const std::string refusal =
          Refusal(path, info.st_mode, streams == OutputStreams::Allowed);
      Discard();
      *why = refusal;
      return false;
    }
    mode = info.st_mode & 0777;
    replacing = true;
  } else if (errno != ENOENT) {
    return Fail("cannot open for writing", errno, why);
  }
  // A fresh name each try: O_EXCL fails on anything already there, a link included, so nothing
  // someone left under a likely name is opened.
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string temporary = name_ + ".tmp-" + FreshSuffix();
    const int fd = openat(folderFd_, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, newFileMode);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0)
      return Fail("cannot open for writing: no temporary file can be made in " + folder_, errno,
                  why);
    temporary_ = temporary;
    struct stat made {};
    if (fstat(fd, &made) != 0) {
      const int error = errno;
      close(fd);
      return Fail("cannot create a temporary file in " + folder_, error, why);
    }
    device_ = made.st_dev;
    inode_ = made.st_ino;
    // The new file keeps the permissions of the one it replaces.
    if (replacing && (made.st_mode & 0777) != mode) fchmod(fd, mode);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
      const int error = errno;
      close(fd);
      return Fail("cannot create a temporary file in " + folder_, error, why);
    }
    return true;
  }
  return Fail("cannot find a free temporary name in " + folder_, 0, why);
}

bool OutputFile::OpenDescriptor(int fd, std::string* why) {
  stream_ = true;
  if (fd == 1 || fd == 2) {
    file_ = fd == 1 ? stdout : stderr;
    ownsFile_ = false;
    return true;
  }
  const int copy = fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return Fail("not an open descriptor", errno, why);
  file_ = fdopen(copy, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(copy);
    return Fail("cannot write to it", error, why);
  }
  return true;
}

// Opened without waiting: a FIFO no one reads from answers ENXIO, and is tried again for a while
// rather than blocking the program for good.
bool OutputFile::OpenStream(mode_t kind, std::string* why) {
  stream_ = true;
  const auto giveUp =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kFifoReaderWaitMs);
  int fd = -1;
  for (;;) {
    fd =
        openat(folderFd_, name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO || !S_ISFIFO(kind)) break;
    if (std::chrono::steady_clock::now() >= giveUp) {
      return Fail("is a FIFO that no reader opened within " +
                      std::to_string(kFifoReaderWaitMs / 1000) + " s; nothing was written",
                  0, why);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (fd < 0) return Fail("cannot open " + NodeKind(kind) + " for writing", errno, why);
  struct stat info {};
  if (fstat(fd, &info) != 0 || (info.st_mode & S_IFMT) != (kind & S_IFMT)) {
    close(fd);
    return Fail("changed while it was being opened; nothing was written", 0, why);
  }
  // Written as any stream is once a reader is there.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  file_ = fdopen(fd, "wb");
  if (file_ == nullptr) {
    const int error = errno;
    close(fd);
    return Fail("cannot write to it", error, why);
  }
  return true;
}

bool OutputFile::Write(const void* bytes, size_t size, std::string* why) {
  if (file_ == nullptr) return Fail("not open for writing", 0, why);
  if (size != 0 && std::fwrite(bytes, 1, size, file_) != size)
    return Fail("write failed", errno, why);
  return true;
}

bool OutputFile::Finish(std::string* why) {
  if (file_ == nullptr) return Fail("not open for writing", 0, why);
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Fail("write failed", errno, why);
  if (!stream_ && fsync(fileno(file_)) != 0) return Fail("write failed", errno, why);
  std::FILE* file = file_;
  file_ = nullptr;
  if (ownsFile_ && std::fclose(file) != 0) return Fail("write failed", errno, why);
  return true;
}

bool OutputFile::PutInPlace(std::string* why) {
  // Looked at again just before: a link or a device put there meanwhile is not replaced.
  struct stat info {};
  if (fstatat(folderFd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode)) {
    const std::string refusal = Refusal(path_, info.st_mode);
    Discard();
    *why = refusal;
    return false;
  }
  if (renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0)
    return Fail("cannot replace", errno, why);
  temporary_.clear();
  fsync(folderFd_);  // the rename itself outlasts a power cut
  return true;
}

bool OutputFile::Rename(std::string* why) {
  // A stream, or a file already published, stands where it belongs.
  if (!stream_ && !temporary_.empty() && !PutInPlace(why)) return false;
  Discard();
  return true;
}

bool OutputFile::Publish(std::string* why) {
  if (file_ == nullptr) return Fail("not open for writing", 0, why);
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Fail("write failed", errno, why);
  return stream_ || temporary_.empty() || PutInPlace(why);
}

bool OutputFile::Commit(std::string* why) { return Finish(why) && Rename(why); }

void OutputFile::Discard() {
  if (file_ != nullptr && ownsFile_) std::fclose(file_);
  if (file_ != nullptr && !ownsFile_) std::fflush(file_);
  file_ = nullptr;
  if (!temporary_.empty() && folderFd_ >= 0) {
    // Only the file we made: should anything else have taken its name, it stays.
    struct stat info {};
    if (fstatat(folderFd_, temporary_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
        info.st_dev == device_ && info.st_ino == inode_) {
      unlinkat(folderFd_, temporary_.c_str(), 0);
    }
  }
  temporary_.clear();
  if (folderFd_ >= 0) close(folderFd_);
  folderFd_ = -1;
  stream_ = false;
  ownsFile_ = true;
}

bool ReplaceFile(const std::string& path, const void* bytes, size_t size, std::string* why,
                 mode_t newFileMode) {
  OutputFile out;
  return out.Open(path, OutputStreams::Refused, why, newFileMode) && out.Write(bytes, size, why) &&
         out.Commit(why);
}

bool ReplaceFile(const std::string& path, const std::string& bytes, std::string* why,
                 mode_t newFileMode) {
  return ReplaceFile(path, bytes.data(), bytes.size(), why, newFileMode);
}

bool WriteOutput(const std::string& path, const void* bytes, size_t size, std::string* why) {
  OutputFile out;
  return out.Open(path, OutputStreams::Allowed, why) && out.Write(bytes, size, why) &&
         out.Commit(why);
}

namespace {

// The fallback where a file system has no hard links: the bytes copied to a fresh file.
bool CopyToFresh(int folderFd, const std::string& name, const std::string& copy, int* error) {
  const int in = openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (in < 0) {
    *error = errno;
    return false;
  }
  struct stat info {};
  if (fstat(in, &info) != 0 || !S_ISREG(info.st_mode)) {
    *error = errno != 0 ? errno : EINVAL;
    close(in);
    return false;
  }
  const int out = openat(folderFd, copy.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777);
  if (out < 0) {
    *error = errno;
    close(in);
    return false;
  }
  char chunk[1 << 16];
  bool ok = true;
  for (;;) {
    const ssize_t got = read(in, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      ok = got == 0;
      break;
    }
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t put = write(out, chunk + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      done += put > 0 ? put : 0;
    }
    if (!ok) break;
  }
  ok = ok && fsync(out) == 0;
  *error = errno;
  close(in);
  close(out);
  if (!ok) unlinkat(folderFd, copy.c_str(), 0);
  return ok;
}

}  // namespace

bool KeepBackup(const std::string& path, std::string* backup, std::string* why) {
  const Place place = SplitPath(path);
  const int folderFd = open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0) {
    *why = path + ": cannot open its folder " + place.folder + ": " + std::strerror(errno);
    return false;
  }
  struct stat info {};
  if (fstatat(folderFd, place.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    *why = path + ": cannot keep a copy: " + std::strerror(errno);
    close(folderFd);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *why = Refusal(path, info.st_mode);
    close(folderFd);
    return false;
  }
  int error = 0;
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string name = place.name + ".old-" + FreshSuffix();
    // A second name for the same file costs nothing whatever its size; a copy where that fails.
    const bool linked = linkat(folderFd, place.name.c_str(), folderFd, name.c_str(), 0) == 0;
    error = linked ? 0 : errno;
    if (error == EEXIST) continue;
    if (linked || CopyToFresh(folderFd, place.name, name, &error)) {
      *backup = path.substr(0, path.size() - place.name.size()) + name;
      close(folderFd);
      return true;
    }
    if (error != EEXIST) break;
  }
  close(folderFd);
  *why = path + ": cannot keep a copy: " + std::strerror(error != 0 ? error : EEXIST);
  return false;
}

bool RestoreBackup(const std::string& backup, const std::string& path, std::string* why) {
  struct stat info {};
  if (lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    *why = Refusal(path, info.st_mode);
    return false;
  }
  if (std::rename(backup.c_str(), path.c_str()) != 0) {
    *why = path + ": cannot put back " + backup + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void DropBackup(const std::string& backup) { unlink(backup.c_str()); }

}  // namespace disk
