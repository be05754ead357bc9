/*
 * Guards the tools' file inputs and turns each failure into a std::runtime_error. ReadWholeFile
 * leaves the reading and the size limit to platform::ReadHostFile and maps its outcome, while the
 * two Refuse functions only look at what stands at a path.
 */
#include "tools/common/read_file.h"

#include <sys/stat.h>

#include <stdexcept>
#include <string>

#include "platform/disk/host_file.h"

namespace rz::tools {

void RefuseDirectory(const std::filesystem::path& path) {
  std::error_code error;
  if (std::filesystem::is_directory(path, error))
    throw std::runtime_error(path.string() + ": is a directory");
}

void RefuseNonFile(const std::filesystem::path& path) {
  struct stat info {};
  // stat follows links, so a link to a regular file passes. A failed stat returns quietly.
  if (stat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode)) return;
  if (S_ISDIR(info.st_mode)) throw std::runtime_error(path.string() + ": is a directory");
  throw std::runtime_error(path.string() + ": is " +
                           (S_ISFIFO(info.st_mode) ? "a FIFO" : "a device or socket") +
                           ", not a file");
}

std::vector<uint8_t> ReadWholeFile(const std::filesystem::path& path, std::size_t limit) {
  std::string bytes;
  std::string error;
  switch (platform::ReadHostFile(path.string(), limit, &bytes, &error)) {
    case platform::HostRead::Read:
      return std::vector<uint8_t>(bytes.begin(), bytes.end());
    case platform::HostRead::Missing:
      throw std::runtime_error(path.string() +
                               ": cannot open for reading: No such file or directory");
    // Leaves the switch so that the text ReadHostFile put in error is thrown below.
    case platform::HostRead::Refused:
      break;
  }
  throw std::runtime_error(error);
}

}  // namespace rz::tools
