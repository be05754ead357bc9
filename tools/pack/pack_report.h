// What a host tells the player about the pack it is about to start the game on, with the checks of
// `razezade-pack verify`: nothing when every entry the game reads is sound; else which file, what
// is wrong with it, and the command that says more. The game then runs all the same, as it is
// made to, and shows what it makes of the pack.
#pragma once

#include <string>

namespace rz::pack {

// Empty when the pack in packDir will play. `where` says where the host looked, e.g. "Graph/
// beside the executable", and is named in the message.
std::string PackReport(const std::string& packDir, const std::string& where);

}  // namespace rz::pack
