// A private file-system root for the headless device with the default pack in Graph/.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace game_test {

// Owns a uniquely named temporary directory from construction to destruction, so each object gives
// a test its own device root and removes it afterwards; copying is deleted because two owners
// would remove the same tree.
class GameRoot {
 public:
  explicit GameRoot(bool withPack = true) {
    std::string pattern = (std::filesystem::temp_directory_path() / "rz_game_XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real path only after this call.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    path_ = pattern;
    std::filesystem::create_directory(path_ + "/Graph");
    if (!withPack) return;
    for (const char* name : {"vornsel.idx", "vornsel.dat"}) {
      std::filesystem::copy_file(std::string(RZ_DEFAULT_PACK_DIR) + "/" + name,
                                 path_ + "/Graph/" + name);
    }
  }
  ~GameRoot() {
    // The error_code overload reports failure here instead of throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  GameRoot(const GameRoot&) = delete;
  GameRoot& operator=(const GameRoot&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace game_test
