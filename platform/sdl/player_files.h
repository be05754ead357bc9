// The data directory as the desktop serves it, in two layers: the pack is read from where it was
// built or installed, and every other file of the data directory (the records and their temporary
// file) lives in the player's own folder, so that an installed game never writes where it is
// installed and a build tree that is thrown away takes no records with it.
#pragma once

#include <string>
#include <vector>

namespace platform::sdl {

// $XDG_DATA_HOME/razezade, else ~/.local/share/razezade; empty when neither variable holds an
// absolute path.
std::string DefaultSavesDirectory();

class PlayerFiles {
 public:
  // dataDirectory: the host directory the game takes for its data directory (Graph/ beside the
  // executable); packDirectory: where the pack really is; savesDirectory: the player's folder,
  // made (mode 0700) whenever a file is placed there and it is missing. All absolute. An empty savesDirectory
  // keeps the other files in the pack's directory.
  PlayerFiles(const std::string& dataDirectory, const std::string& packDirectory,
              const std::string& savesDirectory);

  // Moves a path of the data directory (host components under "/") to its layer; any other path
  // stays. False when the player's folder is needed but cannot be made (*error says why); the
  // path then stays where it is.
  bool Place(std::vector<std::string>* parts, std::string* error);

  const std::string& PackDirectory() const { return packText_; }
  const std::string& SavesDirectory() const { return savesText_; }

 private:
  std::vector<std::string> data_;
  std::vector<std::string> pack_;
  std::vector<std::string> saves_;
  std::string packText_;
  std::string savesText_;
};

}  // namespace platform::sdl
