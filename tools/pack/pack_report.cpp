#include "tools/pack/pack_report.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <exception>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/disk/pack_place.h"
#include "platform/disk/pack_switch.h"
#include "tools/common/game_pack.h"
#include "tools/pack/pack_check.h"

namespace rz::pack {

namespace {

namespace fs = std::filesystem;

// A damaged pack can fault every entry; the first few say what happened.
constexpr size_t kFaultsShown = 3;

const char* const kWithout = "the game runs without its pictures, sounds and levels";

std::string Diagnose(const std::string& packDir) {
  return "; 'razezade-pack verify " + packDir + "' checks every entry";
}

// What a player can do about a pack that is there but will not play.
std::string Remedy(const std::string& packDir) {
  return " To mend it, reinstall the game, or make the pack in " + packDir +
         "/ again with 'razezade-pack build' (razezade-pack --help says how).";
}

std::string RealPath(const std::string& path) {
  char* resolved = realpath(path.c_str(), nullptr);
  const std::string real = resolved != nullptr ? resolved : std::string();
  free(resolved);
  return real;
}

bool Beneath(const std::string& path, const std::string& root) {
  return path == root || root == "/" || path.compare(0, root.size() + 1, root + "/") == 0;
}

// Why the game's jail keeps it from `path`: the first component, from the root down, that is a
// link leading out of the root (as the game's folder names it, e.g. "Graph"), or empty.
std::string LinkOut(const std::string& root, const std::string& path) {
  const std::string realRoot = RealPath(root);
  const fs::path relative = fs::path(path).lexically_relative(root);
  if (realRoot.empty() || relative.empty() || *relative.begin() == "..") return std::string();
  fs::path walked = root;
  fs::path named;
  for (const fs::path& part : relative) {
    walked /= part;
    named /= part;
    struct stat info {};
    if (lstat(walked.c_str(), &info) != 0) return std::string();
    if (!S_ISLNK(info.st_mode)) continue;
    const std::string target = RealPath(walked.string());
    if (target.empty() || !Beneath(target, realRoot)) return named.string();
  }
  return std::string();
}

// The pack as the game cannot open it: a link out of its folder, or files that are not there.
std::string Unopened(const std::string& root, const std::string& packDir, const std::string& where,
                     const std::vector<disk::SearchedFolder>& alsoSearched, bool haveIndex,
                     bool haveData) {
  for (const auto& [have, name] : {std::pair<bool, const char*>{haveIndex, "vornsel.idx"},
                                   std::pair<bool, const char*>{haveData, "vornsel.dat"}}) {
    if (have) continue;
    const std::string link = LinkOut(root, packDir + "/" + name);
    if (!link.empty()) {
      return "no resource pack: " + link + " is a link that leaves the game's folder " + root +
             "; links out are not followed, so " + kWithout +
             ". To play with it, put the pack's files themselves in " + packDir +
             "/, or give the game its folder with --root.";
    }
  }
  const std::string missing = disk::MissingPackMessage(packDir, where, alsoSearched);
  if (!missing.empty()) return missing + ".";
  return "the resource pack in " + packDir + "/ cannot be opened by the game; " + kWithout +
         Diagnose(packDir) + "." + Remedy(packDir);
}

}  // namespace

PackVerdict ReportPack(const std::string& root, const std::string& packDir,
                       const std::string& where,
                       const std::vector<disk::SearchedFolder>& alsoSearched) {
  PackVerdict verdict;
  // A replacement of the pack that a kill cut off is finished first (or undone), so that the game
  // never starts on one file of the new pack beside the other of the old.
  std::string settled;
  switch (disk::SettlePack(packDir, &settled)) {
    case disk::Settled::Completed:
    case disk::Settled::Undone:
      verdict.note = settled;
      break;
    case disk::Settled::Failed:
      verdict.message = settled + Diagnose(packDir) + ".";
      return verdict;
    case disk::Settled::Nothing:
    case disk::Settled::Busy:
      break;
  }
  std::vector<EntryCheck> checks;
  {
    // Opened exactly as the game opens it; only sizes are asked for before anything is read.
    rz::tools::GamePack game(root.empty() ? "/" : root, packDir);
    const std::optional<uint64_t> indexSize = game.IndexSize();
    const std::optional<uint64_t> dataSize = game.DataSize();
    if (!indexSize || !dataSize) {
      verdict.message = Unopened(root.empty() ? "/" : root, packDir, where, alsoSearched,
                                 indexSize.has_value(), dataSize.has_value());
      return verdict;
    }
    if (*indexSize > kMaxPlayedIndexBytes) {
      verdict.withheld = true;
      verdict.message = "the resource pack's index " + packDir + "/vornsel.idx is " +
                        std::to_string(*indexSize) + " bytes, more than the " +
                        std::to_string(kMaxPlayedIndexBytes >> 20) +
                        " MiB a pack may have: the game reads its whole index for each of its "
                        "lookups, so it is given no pack, and " +
                        kWithout + Diagnose(packDir) + "." + Remedy(packDir);
      return verdict;
    }
    try {
      checks = CheckPackAsOpened(game, packDir);
    } catch (const std::exception& error) {
      verdict.message = "the resource pack in " + packDir + "/ cannot be read: " + error.what() +
                        "; the game runs with what it can read" + Diagnose(packDir) + "." +
                        Remedy(packDir);
      return verdict;
    }
  }
  std::vector<std::string> faults;
  for (const EntryCheck& check : checks) {
    if (!check.fault.empty()) faults.push_back(std::string(check.entry->name) + ": " + check.fault);
  }
  if (faults.empty()) return verdict;
  std::string report = "the resource pack in " + packDir + "/ is damaged, " +
                       std::to_string(faults.size()) +
                       (faults.size() == 1 ? " entry is faulty:" : " entries are faulty:");
  for (size_t i = 0; i < faults.size() && i < kFaultsShown; ++i)
    report += "\n  " + faults[i];
  if (faults.size() > kFaultsShown) {
    report += "\n  and " + std::to_string(faults.size() - kFaultsShown) + " more";
  }
  verdict.message =
      report + "\nThe game runs with what it can read" + Diagnose(packDir) + "." + Remedy(packDir);
  return verdict;
}

}  // namespace rz::pack
