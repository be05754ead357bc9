// Where the game will read its pack, and whether the pack is there: the one place that decides it
// and says so, for every host program (the headless runner, the desktop).
#pragma once

#include <string>

namespace host {

// The running executable's path, links resolved; empty when the system does not say.
std::string ExecutablePath();

// The folder the game reads its pack from: DIR/Graph under a root DIR (as --root gives it; "/" is
// the host's own root), else Graph beside the executable (an empty root).
std::string PackFolder(const std::string& root);

// Empty when both pack files are in the folder; otherwise the message that says which are missing,
// where, and what the game does without them. `rooted` tells how the folder was chosen.
std::string MissingPackMessage(const std::string& folder, bool rooted);

}  // namespace host
