/*
 * Works out the folder that holds the resource pack, from a root or from the executable's place,
 * and checks for its two files. The folder is chosen first; the missing-pack message and the
 * pack-file test then take it as given.
 */
#include "platform/host/pack_place.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/host/folders.h"

namespace host {

namespace {

// stat follows links, so a link to a regular file counts; a failed stat reads as absent.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// "/a/b" gives "/a", "/b" gives "/", and a bare or empty name gives ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ExecutablePath() {
  // With a null buffer realpath allocates the result, which must be freed here once copied.
  char* resolved = realpath("/proc/self/exe", nullptr);
  if (resolved == nullptr) return std::string();
  std::string path(resolved);
  free(resolved);
  return path;
}

std::string PackFolderFor(const std::string& executable, const std::string& packFromBin) {
  const std::string directory = std::filesystem::path(executable).parent_path().string();
  const std::string beside = host::NormalPath(directory + "/Graph");
  // The index alone decides for the folder beside the executable; the fallback below is returned
  // unchecked.
  if (IsRegularFile(beside + "/vornsel.idx")) return beside;
  if (!packFromBin.empty() && packFromBin[0] == '/') {
    return host::NormalPath(packFromBin);  // installed with an absolute data directory
  }
  return host::NormalPath(directory + "/" + packFromBin);
}

std::string PackFolder(const std::string& root) {
  if (root.empty()) {
    const std::string beside = DirectoryOf(ExecutablePath());
    // "/" is dropped before joining, to give "/Graph" and not "//Graph". An unknown executable
    // path ends as "./Graph".
    return (beside == "/" ? std::string() : beside) + "/Graph";
  }
  return (root == "/" ? std::string() : root) + "/Graph";
}

std::string MissingPackMessage(const std::string& folder, const std::string& chosenBy) {
  const bool haveIndex = IsRegularFile(folder + "/vornsel.idx");
  const bool haveData = IsRegularFile(folder + "/vornsel.dat");
  if (haveIndex && haveData) return std::string();
  const char* missing = !haveIndex && !haveData ? "vornsel.idx and vornsel.dat are"
                        : !haveIndex            ? "vornsel.idx is"
                                                : "vornsel.dat is";
  return std::string("no resource pack: ") + missing + " missing in " + folder + "/ (" + chosenBy +
         "); the game runs without its pictures, sounds and levels";
}

bool IsPackFile(const std::string& root, const std::vector<std::string>& parts,
                const std::string& packFolder) {
  std::string path = root.empty() ? "/" : root;
  for (const std::string& part : parts) path += "/" + part;
  // Both sides go through NormalPath, so that different spellings of one path compare equal as
  // text.
  path = NormalPath(path);
  const std::string folder = NormalPath(packFolder);
  return path == NormalPath(folder + "/vornsel.idx") || path == NormalPath(folder + "/vornsel.dat");
}

}  // namespace host
