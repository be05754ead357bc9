// Where the hosts look for the pack, and how they say that it is not there.
#include "platform/host/pack_place.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// Only the first executable has a pack beside it. The second falls back to the installed place,
// which is taken from the executable's folder: prefix/bin and ../share give prefix/share.
TEST(PackPlace, ThePackBesideTheExecutableWinsOverTheInstalledOne) {
  TempDir dir;
  fs::create_directories(dir / "build/bin/Graph");
  // The index alone is enough here for the folder to count as holding a pack.
  std::ofstream(dir / "build/bin/Graph/vornsel.idx") << "index";
  fs::create_directories(dir / "prefix/bin");

  EXPECT_EQ(host::PackFolderFor(dir.File("build/bin/razezade"), "../share/razezade/Graph"),
            dir.File("build/bin/Graph"));
  EXPECT_EQ(host::PackFolderFor(dir.File("prefix/bin/razezade"), "../share/razezade/Graph"),
            dir.File("prefix/share/razezade/Graph"));
  // An absolute place is used as it stands, apart from its trailing slash.
  EXPECT_EQ(host::PackFolderFor(dir.File("prefix/bin/razezade"), "/opt/pack/"), "/opt/pack");
}

TEST(PackPlace, UnderARootThePackIsInItsGraphFolder) {
  EXPECT_EQ(host::PackFolder("/srv/game"), "/srv/game/Graph");
  EXPECT_EQ(host::PackFolder("/"), "/Graph");
  // An empty root means the folder of the running executable, which differs between builds, so the
  // test checks the ending and the parent instead of a fixed path.
  const std::string beside = host::PackFolder("");
  EXPECT_EQ(beside.substr(beside.size() - 6), "/Graph");
  EXPECT_EQ(fs::path(beside).parent_path(), fs::path(host::ExecutablePath()).parent_path());
}

TEST(PackPlace, AMissingPackIsSaidFileByFile) {
  TempDir dir;
  const struct {
    bool index;
    bool data;
    std::string said;  // empty: nothing to say
  } cases[] = {
      {true, true, ""},
      {false, true, "vornsel.idx is missing"},
      {true, false, "vornsel.dat is missing"},
      {false, false, "vornsel.idx and vornsel.dat are missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    // Clears what the previous case wrote, since a leftover file would hide a missing one.
    fs::remove_all(dir / "Graph");
    fs::create_directories(dir / "Graph");
    if (c.index) std::ofstream(dir / "Graph/vornsel.idx") << "i";
    if (c.data) std::ofstream(dir / "Graph/vornsel.dat") << "d";
    // Returns an empty string when both files exist, otherwise one sentence naming what is
    // missing, the folder, and the hint passed as the second argument.
    const std::string message = host::MissingPackMessage(dir.File("Graph"), host::kPackUnderRoot);
    if (c.said.empty()) {
      EXPECT_EQ(message, "");
    } else {
      EXPECT_EQ(message, "no resource pack: " + c.said + " in " + dir.File("Graph") +
                             "/ (DIR/Graph/ of --root DIR); the game runs without its pictures, "
                             "sounds and levels");
    }
  }
}

}  // namespace
