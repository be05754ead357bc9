// The data directory as the desktop serves it, in two layers: the pack is read from where it was
// built or installed, and every other file of the data directory (the records and their temporary
// file) lives in the player's own folder, so that an installed game never writes where it is
// installed and a build tree that is thrown away takes no records with it.
#pragma once

#include <string>
#include <vector>

namespace platform::sdl {

// $XDG_DATA_HOME/razezade, else ~/.local/share/razezade; empty when neither variable holds an
// absolute path, and then *why (when given) says what each of them holds instead.
std::string DefaultSavesDirectory(std::string* why = nullptr);

class PlayerFiles {
 public:
  // dataDirectory: the host directory the game takes for its data directory (Graph/ beside the
  // executable); packDirectory: where the pack really is; savesDirectory: the player's folder,
  // made (mode 0700) whenever a file is placed there and it is missing. All absolute. An empty
  // savesDirectory keeps the player's files nowhere: the game finds none and cannot save, and the
  // records last for the session only; noSaves says why there is no folder.
  PlayerFiles(const std::string& dataDirectory, const std::string& packDirectory,
              const std::string& savesDirectory, const std::string& noSaves = std::string());

  // Moves a path of the data directory (host components under "/") to its layer; any other path
  // stays. False when the path is the player's but there is no folder for it, or it cannot be
  // made, or it was refused (*error says why): the file is then refused.
  bool Place(std::vector<std::string>* parts, std::string* error);

  // Checks at start that the records can be kept: the folder exists or is made, is a folder of
  // the player's own (one open to others is made private, *note says so), the records file is
  // no link, and a record file can be written there. Empty when all is well, else what is wrong,
  // for the player. A folder of another user, or a link at the records file, is refused from
  // then on: no file of the player's is read or written there.
  std::string CheckSaves(std::string* note);
  // CheckSaves as on a file system without unnamed files (O_TMPFILE), which asks for the right to
  // write and the room instead of writing: for tests, on any file system.
  void CheckAsWithoutUnnamedFiles() { unnamedFiles_ = false; }

  const std::string& PackDirectory() const { return packText_; }
  const std::string& SavesDirectory() const { return savesText_; }

 private:
  std::vector<std::string> data_;
  std::vector<std::string> pack_;
  std::vector<std::string> saves_;
  std::string packText_;
  std::string savesText_;
  std::string refused_;  // why the player's files are kept nowhere; empty while they are kept
  bool unnamedFiles_ = true;
};

}  // namespace platform::sdl
