// SDL reads its drivers from the environment when a subsystem starts (in a child process too, when
// the game starts there): these give a test the drivers it needs, and take them away when it ends.
#pragma once

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace rz_test {

using EnvValues = std::vector<std::pair<std::string, std::string>>;

// Variables set for as long as the object lives, unset after.
class ScopedEnv {
 public:
  explicit ScopedEnv(EnvValues values) : values_(std::move(values)) {
    for (const auto& [name, value] : values_)
      setenv(name.c_str(), value.c_str(), 1);
  }
  ~ScopedEnv() {
    for (const auto& entry : values_)
      unsetenv(entry.first.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  EnvValues values_;
};

// SDL's disk audio driver, which writes what the device would play to `file`.
inline EnvValues DiskAudio(const std::string& file) {
  return {{"SDL_AUDIODRIVER", "disk"}, {"SDL_DISKAUDIOFILE", file}};
}

// SDL's dummy video driver, which needs no display: a window made here never lies over the
// window tests' window on a shared X server while they read its pixels back.
inline EnvValues DummyVideo() { return {{"SDL_VIDEODRIVER", "dummy"}}; }

}  // namespace rz_test
