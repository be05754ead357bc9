// A private temporary directory for one test, removed with everything in it.
#pragma once

#include <filesystem>
#include <string>

class TempDir {
 public:
  // Throws std::runtime_error when the directory cannot be made: without its own directory a test
  // would work in (and clean up) whatever directory it is in.
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return path_; }
  std::string File(const std::string& name) const { return path_ + "/" + name; }
  std::filesystem::path operator/(const std::string& name) const {
    return std::filesystem::path(path_) / name;
  }

 private:
  std::string path_;
};
