/*
 * Writes output files so that a reader finds either the old content or the complete new one, and
 * keeps or restores backups of files about to be replaced. Opening either attaches to a stream or
 * creates a locked temporary in the target's folder; the bytes then pass through one stdio handle,
 * and committing flushes, sets permissions, syncs and renames. Failures during this go through a
 * common path that builds the message and discards the temporary. Steps inside a folder name files
 * relative to its open descriptor. The lock on a temporary is the signal between processes:
 * cleanup removes only those it can lock itself.
 */
#include "platform/disk/output_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

namespace disk {

namespace {

// Bounds the retries on a name already taken. With 62 characters in six places there are about 57
// billion suffixes, so a second try is already rare.
constexpr int kNameTries = 100;

// Six letters or digits that no one can guess ahead, as mkstemp makes them.
std::string FreshSuffix() {
  // Seeded once per process. The process id and the time are mixed in so that two runs differ even
  // where random_device yields the same numbers.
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
  // "a" gives folder "." and name "a"; "/a" gives "/" and "a"; "out/" gives "out" and an empty
  // name, which NamesFolder then turns down.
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
    // At most six digits are taken, so fd stays at or below 999999 and the sum cannot overflow an
    // int. "/dev/fd/12" gives 12; "/dev/fd/" with no digits falls through to -1, as does a longer
    // number.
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

// The streams flag changes only the wording of the last case, so that the message lists what this
// particular caller would have accepted.
std::string Refusal(const std::string& path, mode_t mode, bool streams = false) {
  if (S_ISLNK(mode))
    return path + ": is a symbolic link; links are neither written through nor replaced";
  if (S_ISDIR(mode)) return path + ": is a directory";
  return path + ": is " + NodeKind(mode) +
         (streams ? "; only a regular file, a FIFO or a character device is written here"
                  : "; only a regular file is written here");
}

bool IsLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The process's umask, read without changing it where the system says it (another thread may be
// creating files meanwhile); else set and put back at once.
mode_t CurrentUmask() {
#ifdef __EMSCRIPTEN__
  // The browser's file system masks nothing, and its umask() answers 0777 until one is set: a
  // file given that mask would be 0000, which the page cannot read back.
  return 0;
#else
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // strtoul skips the tab after the label and reads octal: "Umask: 0022" gives 022, which turns
    // a requested 0666 into 0644.
    if (line.compare(0, 6, "Umask:") == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8)) & 0777;
  }
  const mode_t mask = umask(022);
  umask(mask);
  return mask;
#endif
}

}  // namespace

bool IsFreshNameOf(const std::string& name, const std::string& of, const std::string& kind) {
  // For "save.dat" and kind "tmp" the prefix "save.dat.tmp-" has 13 characters, so only names of
  // exactly 19 can match. The exact length and the character check keep similar names out of the
  // cleanup, which deletes what matches here.
  const std::string prefix = of + "." + kind + "-";
  if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!IsLetterOrDigit(name[i])) return false;
  }
  return true;
}

Folder::~Folder() {
  if (fd_ >= 0) close(fd_);
}

bool Folder::Open(const std::string& path, std::string* why) {
  // A Folder can be opened again; the earlier descriptor goes first, and with it a lock held
  // through it unless a duplicate is still open.
  if (fd_ >= 0) close(fd_);
  path_ = path;
  fd_ = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    *why = path + ": cannot open the folder: " + std::strerror(errno);
    return false;
  }
  return true;
}

std::string Folder::Named(const std::string& name) const {
  return path_.empty() || path_.back() == '/' ? path_ + name : path_ + "/" + name;
}

bool Folder::Lock(bool wait) {
  for (;;) {
    // A signal only restarts the attempt. Without waiting, a lock held elsewhere makes flock fail
    // at once and ends the loop with false. There is no unlock call: the lock lasts until the
    // descriptor and its duplicates are closed.
    if (flock(fd_, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0) return true;
    if (errno != EINTR) return false;
  }
}

int RemoveAbandonedTemporaries(int folderFd, const std::string& name) {
  // A descriptor of its own, because closedir closes the one it was given and the caller still
  // needs folderFd.
  const int listingFd = openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listingFd < 0) return 0;
  DIR* listing = fdopendir(listingFd);
  if (listing == nullptr) {
    close(listingFd);
    return 0;
  }
  // Names are gathered first and removed after the listing is closed, so the folder does not
  // change while readdir walks it.
  std::vector<std::string> candidates;
  while (const dirent* entry = readdir(listing)) {
    if (IsFreshNameOf(entry->d_name, name, "tmp")) candidates.push_back(entry->d_name);
  }
  closedir(listing);
  int removed = 0;
  for (const std::string& candidate : candidates) {
    // A link under a matching name is not followed, and a FIFO there cannot hold up the open. The
    // checks below then run on this descriptor, and the name is compared with it again just before
    // the unlink.
    const int fd =
        openat(folderFd, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // Ours, a regular file, still under that name, and no writer holds it: a process that made it
    // holds its lock from the moment it exists until it is in place or removed.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        fstatat(folderFd, candidate.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        unlinkat(folderFd, candidate.c_str(), 0) == 0) {
      ++removed;
    }
    close(fd);
  }
  return removed;
}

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
  // "a.txt: is a FIFO" with path "a.txt" becomes "is a FIFO"; a message that does not begin with
  // the path is returned whole.
  return why.compare(0, path.size() + 2, path + ": ") == 0 ? why.substr(path.size() + 2) : why;
}

OutputFile::~OutputFile() { Discard(); }

// The error number comes in as a value because the cleanup in Discard makes system calls that may
// overwrite errno. It returns false so that callers can fail and clean up in one return statement.
bool OutputFile::Fail(const std::string& what, int error, std::string* why) {
  *why = path_ + ": " + what + (error != 0 ? std::string(": ") + std::strerror(error) : "");
  Discard();
  return false;
}

bool OutputFile::Open(const std::string& path, OutputStreams streams, std::string* why,
                      mode_t newFileMode) {
  // An object may be used again; whatever it still held uncommitted is dropped before the new path
  // is taken.
  Discard();
  path_ = path;
  if (streams == OutputStreams::Allowed) {
    const int fd = DescriptorNamed(path);
    if (fd >= 0) return OpenDescriptor(fd, why);
  }
  const Place place = SplitPath(path);
  folder_ = place.folder;
  name_ = place.name;
  // Discard does not clear the path, so the message can still name it.
  if (NamesFolder(name_)) return Fail("names a directory, not a file", 0, why);
  folderFd_ = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd_ < 0)
    return Fail("cannot open for writing: its folder " + folder_ + " cannot be opened", errno, why);
  return OpenIn(streams, why, newFileMode);
}

bool OutputFile::Open(const Folder& folder, const std::string& name, std::string* why,
                      mode_t newFileMode) {
  Discard();
  path_ = folder.Named(name);
  folder_ = folder.Path();
  name_ = name;
  if (NamesFolder(name_) || name_.find('/') != std::string::npos)
    return Fail("names no file of its folder", 0, why);
  // A duplicate, so this output outlives the Folder and closes only its own copy. It shares the
  // Folder's lock, which therefore stays held until both are closed. The minimum of 3 keeps it off
  // the standard descriptors, should one of those be closed.
  folderFd_ = fcntl(folder.Descriptor(), F_DUPFD_CLOEXEC, 3);
  if (folderFd_ < 0) return Fail("cannot open for writing: its folder is not open", errno, why);
  return OpenIn(OutputStreams::Refused, why, newFileMode);
}

bool OutputFile::OpenIn(OutputStreams streams, std::string* why, mode_t newFileMode) {
  struct stat info {};
  mode_t mode = newFileMode;
  bool replacing = false;
  // Looks at the name itself rather than what a link points to, so a link counts as a link and is
  // refused below.
  if (fstatat(folderFd_, name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
    const bool streamKind = S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode);
    if (streamKind && streams == OutputStreams::Allowed) return OpenStream(info.st_mode, why);
    if (!S_ISREG(info.st_mode)) {
      const std::string refusal =
          Refusal(path_, info.st_mode, streams == OutputStreams::Allowed);
      Discard();
      *why = refusal;
      return false;
    }
    // Only the nine permission bits carry over; set-user-ID, set-group-ID and sticky bits are not
    // passed to the replacement.
    mode = info.st_mode & 0777;
    replacing = true;
  } else if (errno != ENOENT) {
    return Fail("cannot open for writing", errno, why);
  }
  // The new file keeps the permissions of the one it replaces; a new one has what was asked
  // less the umask, as open would give it.
  finalMode_ = replacing ? mode : (newFileMode & 0777 & ~CurrentUmask());
  RemoveAbandonedTemporaries(folderFd_, name_);
  // A fresh name each try: O_EXCL fails on anything already there, a link included, so nothing
  // someone left under a likely name is opened.
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string temporary = name_ + ".tmp-" + FreshSuffix();
    const int fd = openat(folderFd_, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0)
      return Fail("cannot open for writing: no temporary file can be made in " + folder_, errno,
                  why);
    // Held from now on; a later run that took it between our open and our lock has removed the
    // name, and we start again under another.
    struct stat made {};
    // Waits if a cleanup in another process holds the lock for a moment. That cleanup may unlink
    // the file before letting go, which the link count below reveals.
    while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
    }
    if (fstat(fd, &made) != 0) {
      const int error = errno;
      close(fd);
      return Fail("cannot create a temporary file in " + folder_, error, why);
    }
    if (made.st_nlink == 0) {
      close(fd);
      continue;
    }
    // From here on Discard will remove the file; device and inode let it recognise the file later,
    // even if another has taken the name.
    temporary_ = temporary;
    device_ = made.st_dev;
    inode_ = made.st_ino;
    // The duplicate shares the lock with the descriptor that stdio takes over. Finish closes the
    // stdio handle before the rename, and without this second descriptor the lock would end there,
    // leaving the finished temporary open to another process's cleanup.
    lockFd_ = fcntl(fd, F_DUPFD_CLOEXEC, 3);
    file_ = fdopen(fd, "wb");
    if (file_ == nullptr) {
      const int error = errno;
      // After a failed fdopen the descriptor is still ours to close; Fail then removes the
      // temporary and closes the duplicate.
      close(fd);
      return Fail("cannot create a temporary file in " + folder_, error, why);
    }
    return true;
  }
  return Fail("cannot find a free temporary name in " + folder_, 0, why);
}

bool OutputFile::OpenDescriptor(int fd, std::string* why) {
  stream_ = true;
  // The program's own stdout and stderr objects are used, so these bytes keep their order with
  // anything else it prints through them. They are marked as not owned, so they get flushed but
  // never closed here.
  if (fd == 1 || fd == 2) {
    file_ = fd == 1 ? stdout : stderr;
    ownsFile_ = false;
    return true;
  }
  // The copy is what fclose will close later; the descriptor named by the caller stays open.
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
    // Only a FIFO without a reader is worth waiting for. Success, any other error, or ENXIO from a
    // device leaves the loop at once.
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
  // The name was examined before this open and may have come to mean something else since, so the
  // kind is compared again on what was really opened.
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
  // An empty write succeeds without touching the pointer, so null bytes with size 0 are fine. A
  // short write discards the whole output, so the object cannot go on with a gap in it.
  if (size != 0 && std::fwrite(bytes, 1, size, file_) != size)
    return Fail("write failed", errno, why);
  return true;
}

bool OutputFile::GiveFinalMode(std::string* why) {
  // Streams keep the permissions they have, and a published file already got its own, which is why
  // an empty temporary name counts as done.
  if (stream_ || temporary_.empty()) return true;
  if (fchmod(fileno(file_), finalMode_) != 0) return Fail("cannot set its permissions", errno, why);
  return true;
}

bool OutputFile::Finish(std::string* why) {
  if (file_ == nullptr) return Fail("not open for writing", 0, why);
  // The order matters: stdio's buffer goes to the system first, then the mode is set, then fsync
  // covers both. Only after that may the rename make the file visible, or a power cut could leave
  // the name on incomplete data.
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Fail("write failed", errno, why);
  if (!GiveFinalMode(why)) return false;
  // Skipped for streams, since fsync fails on a FIFO.
  if (!stream_ && fsync(fileno(file_)) != 0) return Fail("write failed", errno, why);
  std::FILE* file = file_;
  // Cleared before closing, so that a failing fclose does not lead Discard to close the same
  // handle twice.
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
  // Both names are in the same folder, so the rename replaces the old file in one step and a
  // reader never meets a missing or half-written one.
  if (renameat(folderFd_, temporary_.c_str(), folderFd_, name_.c_str()) != 0)
    return Fail("cannot replace", errno, why);
  // The file now belongs to its final name. With the temporary name empty, a later failure or the
  // destructor leaves it standing.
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

// The handle stays open across the rename and still refers to the same file, so later writes land
// in the published one. There is no fsync of the content here; that comes with Finish when the
// output is committed.
bool OutputFile::Publish(std::string* why) {
  if (file_ == nullptr) return Fail("not open for writing", 0, why);
  if (std::fflush(file_) != 0 || std::ferror(file_)) return Fail("write failed", errno, why);
  return stream_ || temporary_.empty() || (GiveFinalMode(why) && PutInPlace(why));
}

// Success leaves the handle null, so a second Commit without a new Open fails with "not open for
// writing".
bool OutputFile::Commit(std::string* why) { return Finish(why) && Rename(why); }

void OutputFile::Leave() {
  // Forgetting the name makes Discard skip the unlink, so a caller must read TemporaryName
  // beforehand. The lock ends here too: the next write to the same target would take the file for
  // abandoned and remove it, so it has to be put in place before then.
  temporary_.clear();
  Discard();
}

// Can be called in any state and any number of times, since each resource is tested and then
// reset. The temporary is unlinked while its lock is still held, and the folder descriptor is
// closed last because the unlink needs it.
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
  if (lockFd_ >= 0) close(lockFd_);
  lockFd_ = -1;
  if (folderFd_ >= 0) close(folderFd_);
  folderFd_ = -1;
  stream_ = false;
  ownsFile_ = true;
}

bool ReplaceFile(const std::string& path, const void* bytes, size_t size, std::string* why,
                 mode_t newFileMode) {
  OutputFile out;
  // The chain stops at the first failure, which has already set the message and cleaned up.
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
  // Does not follow a link or wait on a FIFO that took the name since the caller looked; the type
  // is checked again on the open file.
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
    // write may take only part of a chunk: of 65536 bytes it may accept 40000, and the next round
    // offers the remaining 25536 from there.
    for (ssize_t done = 0; done < got && ok;) {
      const ssize_t put = write(out, chunk + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      ok = put > 0;
      done += put > 0 ? put : 0;
    }
    if (!ok) break;
  }
  // The copy counts as made only once it is on the disk; otherwise its partial file is removed
  // below.
  ok = ok && fsync(out) == 0;
  *error = errno;
  close(in);
  close(out);
  if (!ok) unlinkat(folderFd, copy.c_str(), 0);
  return ok;
}

}  // namespace

bool KeepBackup(const Folder& folder, const std::string& name, std::string* backup,
                std::string* why) {
  const int folderFd = folder.Descriptor();
  const std::string path = folder.Named(name);
  struct stat info {};
  if (fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    *why = path + ": cannot keep a copy: " + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(info.st_mode)) {
    *why = Refusal(path, info.st_mode);
    return false;
  }
  int error = 0;
  for (int tries = 0; tries < kNameTries; ++tries) {
    const std::string copy = name + ".old-" + FreshSuffix();
    // A second name for the same file costs nothing whatever its size; a copy where that fails.
    const bool linked = linkat(folderFd, name.c_str(), folderFd, copy.c_str(), 0) == 0;
    error = linked ? 0 : errno;
    if (error == EEXIST) continue;
    if (linked || CopyToFresh(folderFd, name, copy, &error)) {
      *backup = copy;
      return true;
    }
    // A name taken in the meantime, reported by either method, earns another suffix; any other
    // error would only repeat, so it ends the search.
    if (error != EEXIST) break;
  }
  *why = path + ": cannot keep a copy: " + std::strerror(error != 0 ? error : EEXIST);
  return false;
}

bool RestoreBackup(const Folder& folder, const std::string& backup, const std::string& name,
                   std::string* why) {
  const std::string path = folder.Named(name);
  struct stat info {};
  // A missing name is fine here, since the new file may never have been put in place; a link,
  // folder or device is left alone.
  if (fstatat(folder.Descriptor(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
      !S_ISREG(info.st_mode)) {
    *why = Refusal(path, info.st_mode);
    return false;
  }
  if (renameat(folder.Descriptor(), backup.c_str(), folder.Descriptor(), name.c_str()) != 0) {
    *why = path + ": cannot put back " + folder.Named(backup) + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void DropBackup(const Folder& folder, const std::string& backup) {
  // The result is ignored: a backup that cannot be removed stays behind as an extra file, and the
  // caller is not told.
  unlinkat(folder.Descriptor(), backup.c_str(), 0);
}

}  // namespace disk
