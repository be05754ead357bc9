/*
 * Decides which folder the pack is read from, whether its index and data file are there, and
 * whether the paths involved fit the game's fixed UTF-16 buffers. The work starts from a path, the
 * executable's or a root directory's, and ends in a folder, a yes or no, or a sentence for the
 * user. Functions that report a problem return an empty string when there is none. Nothing is
 * remembered between calls, so a check of the pack files looks at the disk afresh.
 */
#include "platform/disk/pack_place.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>

#include "assets/data_directory.h"

#include "platform/disk/folders.h"

namespace disk {

namespace {

// stat follows symbolic links, so a link to a regular file counts, while a directory, a FIFO or a
// dangling link does not.
bool IsRegularFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Works on the text alone: "/opt/kq/app" gives "/opt/kq", "/app" gives "/", and a bare "app" gives
// ".".
std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string ExecutablePath() {
  // With a null buffer realpath allocates the result itself, so it has to be released with free
  // once copied.
  char* resolved = realpath("/proc/self/exe", nullptr);
  if (resolved == nullptr) return std::string();
  std::string path(resolved);
  free(resolved);
  return path;
}

namespace {

// The number of UTF-16 units of a UTF-8 text; -1 when it is no UTF-8.
long Utf16Length(const std::string& text) {
  long units = 0;
  for (size_t i = 0; i < text.size();) {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra = 0;
    uint32_t code = lead;
    if (lead >= 0x80) {
      // The lead byte's high bits give the number of continuation bytes. A stray continuation byte
      // such as 0x80 matches no pattern, leaves 0 and is refused on the next line, as is a
      // sequence cut off by the end of the text.
      extra = (lead & 0xE0) == 0xC0 ? 1 : (lead & 0xF0) == 0xE0 ? 2 : (lead & 0xF8) == 0xF0 ? 3 : 0;
      if (extra == 0 || i + extra >= text.size()) return -1;
      code = lead & (0x3F >> extra);
    }
    for (int k = 1; k <= extra; ++k) {
      const unsigned char next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return -1;
      code = (code << 6) | (next & 0x3F);
    }
    const uint32_t least[] = {0, 0x80, 0x800, 0x10000};
    // Refuses overlong forms, values past Unicode's end and surrogates. The bytes C0 AF decode to
    // 0x2F, which is below the 0x80 that a two-byte form must reach.
    if (code < least[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return -1;
    // Code points from 0x10000 up take a surrogate pair, so F0 9F 98 80 (U+1F600) counts as 2 and
    // C3 A9 (U+00E9) as 1.
    units += code >= 0x10000 ? 2 : 1;
    i += static_cast<size_t>(extra) + 1;
  }
  return units;
}

// Whether the game can name every file of its data directory under this executable's folder:
// the folder, "Graph\" and the longest name the game gives there, within its buffers.
bool FitsTheGame(const std::string& executable) {
  const std::string folder = DirectoryOf(executable);
  // The root folder counts as empty because the sums below already include the separator after the
  // folder.
  const long units = Utf16Length(folder == "/" ? std::string() : folder);
  const long name = Utf16Length(executable.substr(executable.rfind('/') + 1));
  if (units < 0 || name < 0) return false;
  constexpr long longest = 15;  // KQhighscore.tmp, the longest name the game gives there
  // folder + "\" + the executable's name < MAX_PATH; folder + "\Graph\" + name + NUL fits.
  return units + 1 + name < static_cast<long>(MAX_PATH) && units + 7 + longest + 1 <= PathBufferSize;
}

}  // namespace

std::string WhyTheGameCannotReach(const std::string& executable) {
  if (executable.empty() || FitsTheGame(executable)) return std::string();
  const std::string folder = DirectoryOf(executable);
  const long units = Utf16Length(folder);
  return "the game cannot name the files of its folder " + folder + ": " +
         (Utf16Length(executable) < 0 ? std::string("the path is not valid UTF-8")
                    : "the path is " + std::to_string(units) +
                          " characters long, and the game's paths hold 260 with the file names in "
                          "them");
}

std::string PackFolderFor(const std::string& executable, const std::string& packFromBin) {
  const std::string directory = std::filesystem::path(executable).parent_path().string();
  const std::string beside = disk::NormalPath(directory + "/Graph");
  // The index alone decides: a Graph folder holding just the data file is passed over for the
  // installed pack.
  if (IsRegularFile(beside + "/vornsel.idx")) return beside;
  if (!packFromBin.empty() && packFromBin[0] == '/') {
    return disk::NormalPath(packFromBin);  // installed with an absolute data directory
  }
  return disk::NormalPath(directory + "/" + packFromBin);
}

std::string PackFolder(const std::string& root) {
  if (root.empty()) {
    // When the executable's path is unknown, DirectoryOf turns the empty string into ".", and the
    // result is "./Graph".
    const std::string beside = DirectoryOf(ExecutablePath());
    return (beside == "/" ? std::string() : beside) + "/Graph";
  }
  return (root == "/" ? std::string() : root) + "/Graph";
}

std::string MissingPackMessage(const std::string& folder, const std::string& chosenBy,
                               const std::vector<SearchedFolder>& alsoSearched) {
  // The two files are tested separately so that the message can name exactly what is absent.
  const bool haveIndex = IsRegularFile(folder + "/vornsel.idx");
  const bool haveData = IsRegularFile(folder + "/vornsel.dat");
  if (haveIndex && haveData) return std::string();
  const char* missing = !haveIndex && !haveData ? "vornsel.idx and vornsel.dat are"
                        : !haveIndex            ? "vornsel.idx is"
                                                : "vornsel.dat is";
  std::string message = std::string("no resource pack: ") + missing + " missing in " + folder +
                        "/ (" + chosenBy + ")";
  for (const SearchedFolder& other : alsoSearched) {
    message += ", and " + NormalPath(other.folder) + "/ (" + other.chosenBy +
               ") has no vornsel.idx either";
  }
  return message + "; the game runs without its pictures, sounds and levels ('razezade-pack verify " +
         folder + "' checks every entry). To play with them, reinstall the game, or make a pack in " +
         folder + "/ with 'razezade-pack build' (razezade-pack --help says how)";
}

bool IsPackFile(const std::string& root, const std::vector<std::string>& parts,
                const std::string& packFolder) {
  // An empty root stands for "/", so the part "a" makes "//a" before NormalPath. Both sides go
  // through NormalPath so that different spellings of one path compare equal as strings.
  std::string path = root.empty() ? "/" : root;
  for (const std::string& part : parts) path += "/" + part;
  path = NormalPath(path);
  const std::string folder = NormalPath(packFolder);
  return path == NormalPath(folder + "/vornsel.idx") || path == NormalPath(folder + "/vornsel.dat");
}

bool IsPackIndex(const std::string& root, const std::vector<std::string>& parts,
                 const std::string& packFolder) {
  std::string path = root.empty() ? "/" : root;
  for (const std::string& part : parts) path += "/" + part;
  return NormalPath(path) == NormalPath(NormalPath(packFolder) + "/vornsel.idx");
}

}  // namespace disk
