/*
 * Checks that settings written through one store object can be read back by another, and that the
 * default path follows the environment. The storage tests each work in a temporary directory,
 * where Apply puts names and values into a text file and Load turns that text back into a map.
 * Read and FilesIn look at the disk without going through the store, so the file's text and the
 * lack of leftovers are checked independently of Load.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sdl/settings_store.h"
#include "tests/sdl/temp_dir.h"

namespace {

using platform::sdl::SettingsStore;

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Names starting with a dot are skipped, which leaves out "." and ".." but hidden files too; a
// directory that cannot be opened counts as 0.
int FilesIn(const std::string& directory) {
  int count = 0;
  if (DIR* listing = opendir(directory.c_str())) {
    while (dirent* entry = readdir(listing)) {
      count += entry->d_name[0] != '.';
    }
    closedir(listing);
  }
  return count;
}

TEST(SettingsStore, KeepsEverySettingAcrossRuns) {
  TempDir dir;
  std::string path = dir.Path() + "/config/razezade/settings.txt";
  std::string error;
  {
    // This store is destroyed before the second one loads, so nothing held in the object can
    // supply the values.
    SettingsStore store(path);
    ASSERT_TRUE(store.Apply("Sounds\\ControlPanel\\Sounds\\KeyPress/Mode", "1", &error)) << error;
    // Both separators of the format, '=' and the newline, occur inside this pair, so it survives
    // only if they are escaped.
    ASSERT_TRUE(store.Apply("Other/odd=name%", "a=b\nc", &error)) << error;
    ASSERT_TRUE(store.Apply("Sounds\\ControlPanel\\Sounds\\KeyPress/Mode", "0", &error)) << error;
  }
  SettingsStore later(path);
  auto settings = later.Load();
  ASSERT_EQ(settings.size(), 2u);
  EXPECT_EQ(settings["Sounds\\ControlPanel\\Sounds\\KeyPress/Mode"], "0");
  EXPECT_EQ(settings["Other/odd=name%"], "a=b\nc");
  EXPECT_NE(Read(path).find("Sounds\\ControlPanel\\Sounds\\KeyPress/Mode=0\n"), std::string::npos);
  // Replaced by rename: nothing but the file is left in its directory.
  EXPECT_EQ(FilesIn(dir.Path() + "/config/razezade"), 1);
}

TEST(SettingsStore, DamagedLinesAreDroppedAndTheRestKept) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.txt";
  {
    std::ofstream out(path);
    // Only A/b=2 survives; "zz" after the percent sign is not a pair of hex digits.
    out << "# comment\nno equals sign\n=empty key\nbad%zzescape=1\nA/b=2\n";
  }
  SettingsStore store(path);
  auto settings = store.Load();
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings["A/b"], "2");
  EXPECT_TRUE(SettingsStore(dir.Path() + "/missing.txt").Load().empty());
}

TEST(SettingsStore, UnwritablePlaceIsReported) {
  TempDir dir;
  std::string blocker = dir.Path() + "/file";
  std::ofstream(blocker) << "x";
  SettingsStore store(blocker + "/razezade/settings.txt");  // a file where a directory must be
  std::string error;
  EXPECT_FALSE(store.Apply("A/b", "1", &error));
  EXPECT_NE(error.find(blocker), std::string::npos) << error;
  std::string none;
  EXPECT_FALSE(SettingsStore("").Apply("A/b", "1", &none));
}

TEST(SettingsStore, FollowsTheXdgConfigDirectory) {
  // Copied into strings because a later setenv may change the storage getenv points to.
  std::string savedConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(platform::sdl::DefaultSettingsPath(), "/cfg/razezade/settings.txt");
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::sdl::DefaultSettingsPath(), "/home/player/.config/razezade/settings.txt");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG says
  EXPECT_EQ(platform::sdl::DefaultSettingsPath(), "/home/player/.config/razezade/settings.txt");
  savedConfig.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
