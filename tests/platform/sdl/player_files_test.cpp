// The desktop's two layers of the data directory: the pack from where it was built or installed,
// the records in the player's own folder.
#include "platform/sdl/player_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "assets/data_directory.h"
#include "assets/records.h"
#include "platform/headless/headless_device.h"
#include "platform/host_interface.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::sdl::DefaultSavesDirectory;
using platform::sdl::PlayerFiles;

// Sets environment variables for one test and puts them back afterwards.
class Environment {
 public:
  // A null value removes the variable, which differs from setting it to "". The value it replaces
  // is noted first, with nullopt for one that was not set, so the destructor can tell the two
  // apart as well.
  void Set(const char* name, const char* value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string before anything changes, since the pointer from getenv
    // may not outlive a setenv or unsetenv of the same name.
    saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  ~Environment() {
    // Newest first: if a name was set twice, its earliest saved value is written back last and is
    // the one that stays.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Splits a path into the list form that Place rewrites. Walking an absolute fs::path yields its
// root as an element of its own, which is dropped: "/a/b" becomes {"a", "b"}.
std::vector<std::string> Parts(const std::string& path) {
  std::vector<std::string> parts;
  for (const auto& part : fs::path(path)) {
    if (part != "/") parts.push_back(part.string());
  }
  return parts;
}

// The way back from Parts for an absolute path: {"a", "b"} becomes "/a/b", and an empty list
// becomes "".
std::string Join(const std::vector<std::string>& parts) {
  std::string path;
  for (const std::string& part : parts) path += "/" + part;
  return path;
}

// A file that cannot be opened reads as an empty string, so a missing records file shows up as a
// wrong size.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A null dataHome or home stands for a variable that is not set, as Environment::Set takes it.
// What expected holds depends on the test: the directory in one, the explanation of its absence in
// the other.
struct SavesCase {
  const char* dataHome;
  const char* home;
  const char* expected;
};

TEST(PlayerFilesTest, SavesLiveInTheXdgDataHomeElseInTheHomeFolder) {
  const SavesCase cases[] = {
      {"/data", "/home/p", "/data/razezade"},
      {"/data/", "/home/p", "/data/razezade"},
      {"relative", "/home/p", "/home/p/.local/share/razezade"},  // only absolute paths count
      {"", "/home/p", "/home/p/.local/share/razezade"},
      {nullptr, "/home/p", "/home/p/.local/share/razezade"},
      {nullptr, nullptr, ""},
      {nullptr, "relative", ""},
  };
  for (const SavesCase& c : cases) {
    // Made anew for each case, so both variables are back to their former values before the next
    // case begins.
    Environment environment;
    environment.Set("XDG_DATA_HOME", c.dataHome);
    environment.Set("HOME", c.home);
    EXPECT_EQ(DefaultSavesDirectory(), c.expected)
        << "XDG_DATA_HOME=" << (c.dataHome ? c.dataHome : "(unset)")
        << " HOME=" << (c.home ? c.home : "(unset)");
  }
}

// The path is appended to the data directory. The first word of expected, "pack", "saves" or
// "data", stands for one of the test's three directories.
struct PlaceCase {
  const char* path;
  const char* expected;
};

TEST(PlayerFilesTest, ThePackStaysWithThePackAndEverythingElseGoesToThePlayer) {
  TempDir dir;
  const std::string data = dir.File("prefix/bin/Graph");
  const std::string pack = dir.File("prefix/share/razezade/Graph");
  const std::string saves = dir.File("home/.local/share/razezade");
  // All three arguments are strings, so a swapped pair would still compile: the directory the game
  // asks in, then the pack's, then the player's.
  PlayerFiles files(data, pack, saves);
  const PlaceCase cases[] = {
      {"/vornsel.idx", "pack/vornsel.idx"},
      {"/vornsel.dat", "pack/vornsel.dat"},
      {"/KQhighscore.dat", "saves/KQhighscore.dat"},
      {"/KQhighscore.tmp", "saves/KQhighscore.tmp"},
      {"/other.txt", "saves/other.txt"},
      {"/sub/vornsel.idx", "data/sub/vornsel.idx"},  // only the data directory's own files move
      {"", "data"},                                  // the directory itself stays
  };
  for (const PlaceCase& c : cases) {
    std::vector<std::string> parts = Parts(data + c.path);
    std::string error;
    ASSERT_TRUE(files.Place(&parts, &error)) << error;
    std::string expected = c.expected;
    // Puts the real directory in place of the leading word: "saves/other.txt" becomes the saves
    // path followed by "/other.txt". The result begins with "/", so no later word in the list can
    // match it again.
    for (auto [prefix, directory] : {std::pair<std::string, std::string>{"pack", pack},
                                     {"saves", saves}, {"data", data}}) {
      if (expected.compare(0, prefix.size(), prefix) == 0) {
        expected = directory + expected.substr(prefix.size());
      }
    }
    EXPECT_EQ(Join(parts), expected) << c.path;
  }
  // A neighbour of the data directory, not something inside it, so its path must come back
  // unchanged.
  std::vector<std::string> elsewhere = Parts(dir.File("prefix/bin/razezade"));
  std::string error;
  ASSERT_TRUE(files.Place(&elsewhere, &error));
  EXPECT_EQ(Join(elsewhere), dir.File("prefix/bin/razezade"));
}

TEST(PlayerFilesTest, ThePlayersFolderIsMadePrivateAndOnlyWhenNeeded) {
  TempDir dir;
  const std::string saves = dir.File("home/.local/share/razezade");
  PlayerFiles files(dir.File("bin/Graph"), dir.File("share/Graph"), saves);
  // The pack's file has to be placed first: once a record has been placed the player's folder
  // exists, and the check that reading leaves it unmade would mean nothing.
  std::vector<std::string> pack = Parts(dir.File("bin/Graph/vornsel.idx"));
  std::string error;
  ASSERT_TRUE(files.Place(&pack, &error));
  EXPECT_FALSE(fs::exists(saves)) << "reading the pack made the player's folder";

  std::vector<std::string> records = Parts(dir.File("bin/Graph/KQhighscore.dat"));
  ASSERT_TRUE(files.Place(&records, &error)) << error;
  struct stat info {};
  ASSERT_EQ(stat(saves.c_str(), &info), 0);
  EXPECT_TRUE(S_ISDIR(info.st_mode));
  // The mask keeps only the permission bits, without the file type. 0700 leaves the folder to its
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST(PlayerFilesTest, APlayersFolderThatCannotBeMadeIsNamed) {
  TempDir dir;
  // A plain file in the parent's place makes creating the folder fail even for root, which
  // permissions alone would not.
  std::ofstream(dir / "home") << "a file where the folder should be";
  PlayerFiles files(dir.File("bin/Graph"), dir.File("share/Graph"), dir.File("home/razezade"));
  std::vector<std::string> records = Parts(dir.File("bin/Graph/KQhighscore.dat"));
  std::string error;
  EXPECT_FALSE(files.Place(&records, &error));
  // The search also succeeds when the message names the longer path, home/razezade, since that
  // contains this one.
  EXPECT_NE(error.find(dir.File("home")), std::string::npos) << error;
}

TEST(PlayerFilesTest, WithoutAPlayersFolderTheRecordsAreKeptNowhere) {
  TempDir dir;
  // An empty saves directory means there is none, and the fourth argument is the reason that Place
  // must then give in its error.
  PlayerFiles files(dir.File("bin/Graph"), dir.File("share/Graph"), "", "HOME is not set");
  std::vector<std::string> records = Parts(dir.File("bin/Graph/KQhighscore.dat"));
  std::string error;
  EXPECT_FALSE(files.Place(&records, &error));
  EXPECT_NE(error.find("HOME is not set"), std::string::npos) << error;
  // The missing folder may fail only the files bound for it; the same object must go on placing
  // the pack's.
  std::vector<std::string> pack = Parts(dir.File("bin/Graph/vornsel.idx"));
  EXPECT_TRUE(files.Place(&pack, &error)) << "the pack is still read";
}

TEST(PlayerFilesTest, WhyThereIsNoPlayersFolderSaysWhatTheVariablesHold) {
  const SavesCase cases[] = {
      {nullptr, nullptr, "XDG_DATA_HOME is not set and HOME is not set"},
      {"", "rel", "XDG_DATA_HOME is empty and HOME is 'rel', not an absolute path"},
  };
  for (const SavesCase& c : cases) {
    Environment environment;
    environment.Set("XDG_DATA_HOME", c.dataHome);
    environment.Set("HOME", c.home);
    std::string why;
    // The reason is optional: the earlier test calls this without it. An empty result is what
    // tells the caller there is no folder.
    EXPECT_EQ(DefaultSavesDirectory(&why), "");
    EXPECT_EQ(why, c.expected);
  }
}

// The game's own records code through the platform, on a device that places its files as the
// desktop does: the installed pack is read, the records land whole in the player's folder, and
// nothing is written where the game is installed.
class PlacingDevice : public platform::HeadlessDevice {
 public:
  explicit PlacingDevice(PlayerFiles files) : files_(std::move(files)) {}
  // A failed placement is recorded as a test failure, yet the call still returns true, so the run
  // goes on with the parts as they stand.
  bool PlaceFile(std::vector<std::string>* parts) override {
    std::string error;
    EXPECT_TRUE(files_.Place(parts, &error)) << error;
    return true;
  }

 private:
  PlayerFiles files_;
};

TEST(PlayerFilesTest, TheGamesRecordsSaveLandsInThePlayersFolderAndReadsBack) {
  TempDir dir;
  const std::string prefix = dir.File("prefix");
  const std::string pack = prefix + "/share/razezade/Graph";
  const std::string saves = dir.File("data/razezade");
  // Only bin is made, not bin/Graph, so finding bin/Graph at the end would show that something was
  // written beside the program.
  fs::create_directories(prefix + "/bin");
  fs::create_directories(pack);
  // The index exists in the pack's directory alone. Opening it through the data directory can
  // therefore succeed only if the device moved the path.
  std::ofstream(pack + "/vornsel.idx") << "installed index";

  PlacingDevice device(PlayerFiles(prefix + "/bin/Graph", pack, saves));
  device.SetRoot("");
  platform::InstallDevice(&device);
  platform::ResetPlatform();
  // The module path must be set before the data directory is resolved, so that the lookup starts
  // from the program in prefix/bin.
  device.SetModulePath(platform::DevicePathFor(prefix + "/bin/razezade"));
  ResolveDataDirectory();

  WCHAR index[PathBufferSize];
  ASSERT_TRUE(JoinPath(DataDirectory, TEXT("vornsel.idx"), index));
  HANDLE file = CreateFileW(index, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  char bytes[32] = {};
  DWORD got = 0;
  EXPECT_TRUE(ReadFile(file, bytes, sizeof bytes, &got, nullptr));
  // The string is built from the count read, 15 bytes here, and not from the whole 32-byte buffer.
  EXPECT_EQ(std::string(bytes, got), "installed index");
  CloseHandle(file);

  ResetRecords();
  LoadRecords();
  RecordTable[3].bestSeconds = 17;
  RecordTable[3].bestFlips = 2;
  SaveRecords();
  EXPECT_EQ(ReadAll(saves + "/KQhighscore.dat").size(), static_cast<size_t>(RecordTableBytes));
  // The temporary name must not remain once the save is complete.
  EXPECT_FALSE(fs::exists(saves + "/KQhighscore.tmp"));
  EXPECT_FALSE(fs::exists(prefix + "/bin/Graph"));
  EXPECT_FALSE(fs::exists(pack + "/KQhighscore.dat"));

  // Without this reset the checks below would pass on the values still in memory, whether or not
  // the file was read.
  ResetRecords();
  LoadRecords();
  EXPECT_EQ(RecordTable[3].bestSeconds, 17);
  EXPECT_EQ(RecordTable[3].bestFlips, 2);

  // The installed device is a local of this test, so the platform must let go of its pointer
  // before the test returns.
  platform::ResetPlatform();
  platform::InstallDevice(nullptr);
}

}  // namespace
