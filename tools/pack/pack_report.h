// What a host tells the player about the pack it is about to start the game on, with the checks of
// `razezade-pack verify` made on the pack as the game itself opens it (through the same file jail,
// so a link that leaves the game's folder is seen as the game sees it): nothing when every entry
// the game reads is sound; else which file, what is wrong with it, and the command that says more.
// The game then runs all the same, as it is made to, and shows what it makes of the pack; only an
// index too large to play is withheld from it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/disk/pack_place.h"

namespace rz::pack {

// The largest index the hosts hand the game: 37,449 records, thousands of times what any pack of
// its 12 entries needs. The game reads its index whole for each of its lookups, so a larger one
// would hold the first frame back.
constexpr std::size_t kMaxPlayedIndexBytes = std::size_t{1} << 20;

struct PackVerdict {
  std::string message;    // empty when the pack will play
  std::string note;       // what was settled first (a replacement a kill cut off), for the log
  bool withheld = false;  // the host must give the game no pack: it runs as with none
};

// The pack in packDir, a folder under `root` (the host folder the game's device path "\" is: "/"
// for the host's own). `where` says how the host chose it, e.g. "Graph/ beside the executable",
// and is named in the message with every other folder the host looked in (`alsoSearched`).
PackVerdict ReportPack(const std::string& root, const std::string& packDir,
                       const std::string& where,
                       const std::vector<disk::SearchedFolder>& alsoSearched = {});

}  // namespace rz::pack
