/*
 * Gives fuzz targets a scratch folder, created lazily by a function-local static whose destructor
 * deletes it at normal exit, and a writer that replaces a whole file there.
 */
#include "fuzz/targets/fuzz_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace fuzz {

namespace {

struct Scratch {
  Scratch() {
    const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : nullptr;
    std::string pattern = std::string(base != nullptr ? base : std::filesystem::temp_directory_path().c_str()) +
                          "/razezade-fuzz-XXXXXX";
    // mkdtemp fills in the X's in place, so pattern holds the real folder name afterwards.
    if (mkdtemp(pattern.data()) == nullptr) {
      throw std::runtime_error("cannot make a scratch folder: " + pattern);
    }
    path = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  std::string path;
};

}  // namespace

const std::string& ScratchDirectory() {
  static Scratch scratch;
  return scratch.path;
}

bool WriteWholeFile(const std::string& path, const uint8_t* bytes, size_t size) {
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    return false;
  }
  size_t done = 0;
  while (done < size) {
    // One write may take fewer bytes than asked, so the loop resumes at done; a failure leaves a
    // partial file.
    ssize_t wrote = write(fd, bytes + done, size - done);
    if (wrote <= 0) {
      close(fd);
      return false;
    }
    done += static_cast<size_t>(wrote);
  }
  return close(fd) == 0;
}

}  // namespace fuzz
