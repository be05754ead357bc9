/*
 * Reads a whole regular file into memory under a size limit, telling a missing file apart from one
 * it refuses. The type and size are checked on the open descriptor, so they describe the very file
 * that is then read.
 */
#include "platform/disk/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <cstring>

#include "platform/disk/output_file.h"

namespace platform {

namespace {

// Uses the larger unit only where it divides evenly, so the limit in a message is exact: 2048
// gives "2 KiB", 1536 stays "1536 bytes".
std::string Size(size_t bytes) {
  if (bytes >= (size_t{1} << 20) && bytes % (size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
  if (bytes >= 1024 && bytes % 1024 == 0) return std::to_string(bytes >> 10) + " KiB";
  return std::to_string(bytes) + " bytes";
}

}  // namespace

HostRead ReadHostFile(const std::string& path, size_t limit, std::string* bytes, std::string* error) {
  bytes->clear();
  // Non-blocking, so that a FIFO cannot hold the open; the type is checked before any read.
  int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return HostRead::Missing;
    *error = path + ": cannot open: " + std::strerror(errno);
    return HostRead::Refused;
  }
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    *error = path + ": cannot open: " + std::strerror(errno);
    close(fd);
    return HostRead::Refused;
  }
  if (!S_ISREG(info.st_mode)) {
    *error = path + ": is " + disk::NodeKind(info.st_mode) + ", not a file";
    close(fd);
    return HostRead::Refused;
  }
  const std::string tooLarge = path + ": larger than " + Size(limit) + ", too large for its kind of file";
  if (static_cast<unsigned long long>(info.st_size) > limit) {
    *error = tooLarge;
    close(fd);
    return HostRead::Refused;
  }
  bytes->reserve(static_cast<size_t>(info.st_size));
  // The file may grow while we read: never more than one byte past the limit is taken.
  char chunk[1 << 16];
  for (;;) {
    // The extra byte is what reveals a file that grew: with a limit of 10 and 10 bytes held, room
    // is 1, so end of file gives 0, while one more byte makes 11 and is refused below.
    const size_t room = bytes->size() <= limit ? limit - bytes->size() + 1 : 0;
    ssize_t got = read(fd, chunk, std::min(sizeof chunk, room));
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) {
      *error = path + ": read failed: " + std::strerror(errno);
      close(fd);
      // Nothing partial is handed back: a refusal part way through leaves the caller an empty
      // string.
      bytes->clear();
      return HostRead::Refused;
    }
    if (got == 0) break;
    bytes->append(chunk, static_cast<size_t>(got));
    if (bytes->size() > limit) {
      *error = tooLarge;
      close(fd);
      bytes->clear();
      return HostRead::Refused;
    }
  }
  close(fd);
  return HostRead::Read;
}

}  // namespace platform
