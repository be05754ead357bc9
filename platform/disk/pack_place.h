// Where the game will read its pack, and whether the pack is there: the one place that decides it
// and says so, for every host program (the headless runner, the desktop).
#pragma once

#include <string>
#include <vector>

namespace disk {

// The running executable's path, links resolved; empty when the system does not say.
std::string ExecutablePath();

// Empty when the game can name its data directory's files beside this executable (from the host's
// root); else why not. The game keeps paths of at most 260 UTF-16 characters, its data directory's
// files included, and names them in UTF-16: a folder whose path is longer, or is no UTF-8, leaves
// it without its pack and records unless the host hands it a path that fits.
std::string WhyTheGameCannotReach(const std::string& executable);

// The folder an installed game reads its pack from, for an executable at this host path: Graph/
// beside it when that holds a pack index (a build tree), else the installed pack, packFromBin
// being its place relative to the executable's folder (or absolute). Lexically normal.
std::string PackFolderFor(const std::string& executable, const std::string& packFromBin);

// The folder the game reads its pack from: DIR/Graph under a root DIR (as --root gives it; "/" is
// the host's own root), else Graph beside the executable (an empty root).
std::string PackFolder(const std::string& root);

// How a host chose the folder, for the message below.
constexpr const char* kPackUnderRoot = "DIR/Graph/ of --root DIR";
constexpr const char* kPackBesideExecutable = "Graph/ beside the executable";
constexpr const char* kPackInstalled = "where the game is installed";

// Empty when both pack files are in the folder; otherwise the message that says which are missing,
// where (and how that folder was chosen), every other folder looked in (`alsoSearched`: a folder
// that held no pack index, and how it was chosen), what the game does without them, and what to do.
struct SearchedFolder {
  std::string folder;
  std::string chosenBy;
};
std::string MissingPackMessage(const std::string& folder, const std::string& chosenBy,
                               const std::vector<SearchedFolder>& alsoSearched = {});

// Whether a device's file call names a file of the pack in packFolder: `parts` are the host
// components under the device's root, as the core hands them to Device::Withholds.
bool IsPackFile(const std::string& root, const std::vector<std::string>& parts,
                const std::string& packFolder);
// The same for the pack's index alone.
bool IsPackIndex(const std::string& root, const std::vector<std::string>& parts,
                 const std::string& packFolder);

}  // namespace disk
