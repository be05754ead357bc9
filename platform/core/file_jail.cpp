// The device's files are a jail: the kernel resolves a path beneath the root where it can
// (openat2 with RESOLVE_BENEATH), and we walk the components ourselves where it cannot or where
// it refuses an absolute link that may still point inside the root.
#include "platform/core/file_jail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef __linux__
#include <linux/openat2.h>
#include <sys/syscall.h>
#endif

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <deque>
#include <utility>

namespace platform::core {

namespace {

bool walkOnly = false;
bool kernelLacksOpenat2 = false;
std::function<void(int, const std::string&)> beforeFinalOpen;

constexpr int kMostLinks = 40;  // as the kernel's own limit

std::string Joined(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) {
    if (!path.empty()) {
      path += '/';
    }
    path += part;
  }
  return path.empty() ? "." : path;
}

std::vector<std::string> Split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) {
      end = path.size();
    }
    if (end > start) {
      parts.push_back(path.substr(start, end - start));
    }
    start = end + 1;
  }
  return parts;
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) {
      int saved = errno;
      close(fd_);
      errno = saved;
    }
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

#ifndef __linux__
// Other hosts (the browser's file system among them) have no openat2: the walk does it all.
int OpenWithKernel(int /*rootFd*/, const std::string& /*path*/, int /*flags*/, mode_t /*mode*/,
                   bool /*followLast*/) {
  errno = ENOSYS;
  return -1;
}
#else
int OpenWithKernel(int rootFd, const std::string& path, int flags, mode_t mode, bool followLast) {
  open_how how{};
  how.flags = static_cast<uint64_t>(flags | (followLast ? 0 : O_NOFOLLOW));
  how.mode = (flags & O_CREAT) != 0 ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  for (;;) {
    long fd = syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
    if (fd >= 0 || errno != EINTR) {
      return static_cast<int>(fd);
    }
  }
}
#endif

bool ReadLinkAt(int rootFd, const std::string& path, std::string* target) {
  char buffer[PATH_MAX];
  ssize_t length = readlinkat(rootFd, path.c_str(), buffer, sizeof buffer);
  if (length < 0 || static_cast<size_t>(length) >= sizeof buffer) {
    errno = length < 0 ? errno : ENAMETOOLONG;
    return false;
  }
  target->assign(buffer, static_cast<size_t>(length));
  return true;
}

// An absolute link target stays inside when it names the root or something below it.
bool InsideRoot(const std::string& rootReal, const std::string& target, std::string* rest) {
  if (rootReal == "/") {
    *rest = target;
    return true;
  }
  if (target.compare(0, rootReal.size(), rootReal) != 0 ||
      (target.size() > rootReal.size() && target[rootReal.size()] != '/')) {
    return false;
  }
  *rest = target.substr(rootReal.size());
  return true;
}

// The folders walked so far, each held open, so that every step is taken from the folder the
// last one checked: a folder swapped for a link behind our back is never followed.
class FolderChain {
 public:
  explicit FolderChain(int rootFd) : rootFd_(rootFd) {}
  ~FolderChain() { Clear(); }
  FolderChain(const FolderChain&) = delete;
  FolderChain& operator=(const FolderChain&) = delete;
  int Innermost() const { return folders_.empty() ? rootFd_ : folders_.back(); }
  bool AtRoot() const { return folders_.empty(); }
  bool Enter(const std::string& name) {
    int fd = openat(Innermost(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      return false;
    }
    folders_.push_back(fd);
    return true;
  }
  void Leave() {
    close(folders_.back());
    folders_.pop_back();
  }
  void Clear() {
    int saved = errno;
    while (!folders_.empty()) {
      Leave();
    }
    errno = saved;
  }

 private:
  int rootFd_;
  std::vector<int> folders_;
};

int OpenByWalking(int rootFd, const std::string& rootReal, const std::vector<std::string>& parts,
                  int flags, mode_t mode, bool followLast) {
  std::deque<std::string> pending(parts.begin(), parts.end());
  FolderChain chain(rootFd);
  std::string lastName;
  int links = 0;
  while (!pending.empty()) {
    std::string part = pending.front();
    pending.pop_front();
    if (part == ".") {
      continue;
    }
    if (part == "..") {
      if (chain.AtRoot()) {
        errno = EXDEV;  // a link that climbs above the root
        return -1;
      }
      chain.Leave();
      continue;
    }
    const bool last = pending.empty();
    struct stat info {};
    if (fstatat(chain.Innermost(), part.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT && last) {
        lastName = part;  // a file still to be created
        break;
      }
      return -1;
    }
    if (S_ISLNK(info.st_mode)) {
      if (last && !followLast) {
        errno = ELOOP;
        return -1;
      }
      if (++links > kMostLinks) {
        errno = ELOOP;
        return -1;
      }
      std::string target;
      if (!ReadLinkAt(chain.Innermost(), part, &target)) {
        return -1;
      }
      if (!target.empty() && target[0] == '/') {
        std::string rest;
        if (!InsideRoot(rootReal, target, &rest)) {
          errno = EXDEV;
          return -1;
        }
        chain.Clear();
        target = rest;
      }
      std::vector<std::string> targetParts = Split(target);
      pending.insert(pending.begin(), targetParts.begin(), targetParts.end());
      continue;
    }
    if (last) {
      lastName = part;
      break;
    }
    if (!S_ISDIR(info.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    if (!chain.Enter(part)) {
      return -1;
    }
  }
  if (lastName.empty()) {
    errno = EISDIR;  // the path named a folder, never a file
    return -1;
  }
  if (beforeFinalOpen) {
    beforeFinalOpen(chain.Innermost(), lastName);
  }
  // Every link on the way is resolved: the last component must not turn into one now.
  for (;;) {
    int fd = openat(chain.Innermost(), lastName.c_str(), flags | O_NOFOLLOW, mode);
    if (fd >= 0 || errno != EINTR) {
      return fd;
    }
  }
}

}  // namespace

void WalkComponentsOnly(bool only) { walkOnly = only; }

void BeforeFinalOpen(std::function<void(int folder, const std::string& name)> hook) {
  beforeFinalOpen = std::move(hook);
}

int OpenBeneath(const std::string& root, const std::vector<std::string>& parts, int flags,
                mode_t mode, bool followLast) {
  const std::string rootPath = root.empty() ? "/" : root;
  Descriptor rootFd(open(rootPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (rootFd.get() < 0) {
    return -1;
  }
  if (!walkOnly && !kernelLacksOpenat2) {
    int fd = OpenWithKernel(rootFd.get(), Joined(parts), flags, mode, followLast);
    if (fd >= 0) {
      return fd;
    }
    if (errno == ENOSYS) {
      kernelLacksOpenat2 = true;
    } else if (errno != EXDEV && errno != EAGAIN && errno != EPERM) {
      return -1;  // EXDEV: an absolute link or a climb, which the walk judges; EAGAIN: a race
    }
  }
  char real[PATH_MAX];
  if (realpath(rootPath.c_str(), real) == nullptr) {
    return -1;
  }
  return OpenByWalking(rootFd.get(), real, parts, flags, mode, followLast);
}

}  // namespace platform::core
