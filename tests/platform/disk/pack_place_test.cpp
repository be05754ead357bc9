// Where the hosts look for the pack, and how they say that it is not there.
#include "platform/disk/pack_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Only the index is created, so its presence alone decides for the folder beside the executable;
// no vornsel.dat is needed. The executables named here do not exist either, so the answer comes
// from their paths.
TEST(PackPlace, ThePackBesideTheExecutableWinsOverTheInstalledOne) {
  TempDir dir;
  fs::create_directories(dir / "build/bin/Graph");
  std::ofstream(dir / "build/bin/Graph/vornsel.idx") << "index";
  fs::create_directories(dir / "prefix/bin");

  EXPECT_EQ(disk::PackFolderFor(dir.File("build/bin/razezade"), "../share/razezade/Graph"),
            dir.File("build/bin/Graph"));
  // A relative installed folder is taken from the executable's folder and tidied:
  // prefix/bin/../share/razezade/Graph becomes prefix/share/razezade/Graph.
  EXPECT_EQ(disk::PackFolderFor(dir.File("prefix/bin/razezade"), "../share/razezade/Graph"),
            dir.File("prefix/share/razezade/Graph"));
  // An absolute installed folder stands as given, whatever the executable's place, and loses its
  // trailing slash.
  EXPECT_EQ(disk::PackFolderFor(dir.File("prefix/bin/razezade"), "/opt/pack/"), "/opt/pack");
}

TEST(PackPlace, UnderARootThePackIsInItsGraphFolder) {
  EXPECT_EQ(disk::PackFolder("/srv/game"), "/srv/game/Graph");
  // The root already ends in a slash, and joining must not double it.
  EXPECT_EQ(disk::PackFolder("/"), "/Graph");
  const std::string beside = disk::PackFolder("");
  // Six is the length of "/Graph". The folder before it depends on where the test binary runs, so
  // it is compared with that binary's own path on the next line.
  EXPECT_EQ(beside.substr(beside.size() - 6), "/Graph");
  EXPECT_EQ(fs::path(beside).parent_path(), fs::path(disk::ExecutablePath()).parent_path());
}

TEST(PackPlace, AMissingPackIsSaidFileByFile) {
  TempDir dir;
  const struct {
    bool index;
    bool data;
    // Goes into the middle of the full message, so it carries the verb that fits one missing file
    // or two.
    std::string said;  // empty: nothing to say
  } cases[] = {
      {true, true, ""},
      {false, true, "vornsel.idx is missing"},
      {true, false, "vornsel.dat is missing"},
      {false, false, "vornsel.idx and vornsel.dat are missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // The folder is emptied for each case, or files from the case before would count as present.
    fs::remove_all(dir / "Graph");
    fs::create_directories(dir / "Graph");
    // One byte is enough, as only the presence of the files is judged here; checking the contents
    // is left to the verify command that the message names.
    if (c.index) std::ofstream(dir / "Graph/vornsel.idx") << "i";
    if (c.data) std::ofstream(dir / "Graph/vornsel.dat") << "d";
    const std::string message = disk::MissingPackMessage(dir.File("Graph"), disk::kPackUnderRoot);
    if (c.said.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message, "no resource pack: " + c.said + " in " + dir.File("Graph") +
                             "/ (DIR/Graph/ of --root DIR); the game runs without its pictures, "
                             "sounds and levels ('razezade-pack verify " +
                             dir.File("Graph") +
                             "' checks every entry). To play with them, reinstall the game, or "
                             "make a pack in " +
                             dir.File("Graph") +
                             "/ with 'razezade-pack build' (razezade-pack --help says how)");
    }
  }
}

// The desktop reads the installed pack when Graph/ beside it holds no index: a missing pack then
// names both folders, so that a player of a build tree is not sent to a share/ folder alone.
TEST(PackPlace, AMissingPackNamesEveryFolderLookedIn) {
  // Neither folder is created, so both lookups fail. The first folder is the one the advice is
  // about, and it is the one named for verify and build; the listed one is only reported as having
  // no index. Its path goes in as bin/../bin/Graph and must come out as bin/Graph, so that the
  // player reads a plain path.
  TempDir dir;
  const std::string message = disk::MissingPackMessage(
      dir.File("share/razezade/Graph"), disk::kPackInstalled,
      {{dir.File("bin/../bin/Graph"), disk::kPackBesideExecutable}});
  EXPECT_EQ(message, "no resource pack: vornsel.idx and vornsel.dat are missing in " +
                         dir.File("share/razezade/Graph") + "/ (where the game is installed), and " +
                         dir.File("bin/Graph") +
                         "/ (Graph/ beside the executable) has no vornsel.idx either; the game runs "
                         "without its pictures, sounds and levels ('razezade-pack verify " +
                         dir.File("share/razezade/Graph") +
                         "' checks every entry). To play with them, reinstall the game, or make "
                         "a pack in " +
                         dir.File("share/razezade/Graph") +
                         "/ with 'razezade-pack build' (razezade-pack --help says how)");
}

}  // namespace

namespace {

// The executable is a std::string because the long paths are built at run time; said is only a
// fragment to look for, so the rest of the wording may change freely.
struct ReachCase {
  const char* name;
  std::string executable;
  const char* said;  // "" when the game can name its folder's files
};

TEST(PackPlace, AFolderTheGameCannotNameIsSaidWhy) {
  // The folder, "\Graph\" and "KQhighscore.tmp" with its terminator fill the game's 262 units.
  const std::string fits = "/" + std::string(238, 'f') + "/razezade";
  // The slash and 238 letters make a folder of 239 characters; 7 for "\Graph\", 15 for the file
  // name and 1 for the terminator bring it to exactly 262. One letter more gives 240 and a total
  // of 263, which is refused. The message reports the length of the folder, not of the whole path,
  // hence 301 for 300 letters. A lone \xe9 lacks the continuation bytes it announces, and \xff
  // never occurs in UTF-8; the last case shows that the executable's own name is checked as well
  // as its folder.
  const ReachCase cases[] = {
      {"a short path", "/usr/games/razezade", ""},
      {"the longest folder that fits", fits, ""},
      {"one character more", "/" + std::string(239, 'f') + "/razezade", "240 characters long"},
      {"a 300-character path", "/" + std::string(300, 'p') + "/razezade", "301 characters long"},
      {"UTF-8 counts by character", "/home/caf\xc3\xa9/razezade", ""},
      {"a folder name that is no UTF-8", "/home/caf\xe9/razezade", "not valid UTF-8"},
      {"an executable's name that is no UTF-8", "/home/razezade\xff", "not valid UTF-8"},
  };
  for (const ReachCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string why = disk::WhyTheGameCannotReach(c.executable);
    if (c.said[0] == 0) {
      EXPECT_EQ(why, "");
    } else {
      EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
  }
}

}  // namespace
