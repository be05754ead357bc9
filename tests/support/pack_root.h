// A private file-system root with a copy of the default pack in Graph/, so that the records file a
// run writes never touches the build's pack or another test's.
#pragma once

#include <string>

#include "tests/support/temp_dir.h"

// Where the build leaves the default pack.
std::string DefaultPackDirectory();

// Makes DIRECTORY/Graph with a copy of the default pack; false when the pack has not been built or
// cannot be copied.
bool MakeGameRoot(const std::string& directory);

// A temporary directory made a game root; without the pack, Graph/ is there but empty.
class GameRoot : public TempDir {
 public:
  // Throws std::runtime_error when the default pack cannot be copied.
  explicit GameRoot(bool withPack = true);
  std::string Graph() const { return File("Graph"); }
  std::string RecordsPath() const { return File("Graph/KQhighscore.dat"); }
};
