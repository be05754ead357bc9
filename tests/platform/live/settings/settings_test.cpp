/*
 * Exercises SettingsStore against real files in a temporary folder. Apply changes one setting by
 * rewriting the file, Load gives the settings as a map, and Read also gives line numbers and the
 * lines that are no settings. The tests check that a change keeps the rest of the file, and that
 * whatever can't be read or is no plain file is refused by name and left as it was. They compare
 * bytes, inodes and the number of files in the folder, since a rewrite goes through a temporary
 * file and a rename. The last test covers the default path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/live/settings/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::live::SettingsStore;

// Returns the file's bytes unchanged, following links; a file that can't be opened gives an empty
// string.
std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts entries whose name doesn't begin with a dot, which leaves out "." and ".." but also
// hidden files. Links count as themselves, dangling or not, and a folder that can't be opened
// gives 0.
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
  // Neither config nor razezade exists yet, so the first Apply has to create both folders.
  std::string path = dir.Path() + "/config/razezade/settings.txt";
  std::string error;
  {
    SettingsStore store(path);
    ASSERT_TRUE(store.Apply("Sounds\\ControlPanel\\Sounds\\KeyPress/Mode", "1", &error)) << error;
    // Key and value hold the characters the format itself uses: the equals sign, the percent sign
    // and a newline. They must be escaped on writing, or the line would split in the wrong place
    // when read.
    ASSERT_TRUE(store.Apply("Other/odd=name%", "a=b\nc", &error)) << error;
    ASSERT_TRUE(store.Apply("Sounds\\ControlPanel\\Sounds\\KeyPress/Mode", "0", &error)) << error;
  }
  // A new store on the same path, so the values can only come from the file.
  SettingsStore later(path);
  auto settings = later.Load();
  // Two settings from three Apply calls: the second value for KeyPress/Mode replaced the first.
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
    out << "# comment\nno equals sign\n=empty key\nbad%zzescape=1\nA/b=2\n";
  }
  SettingsStore store(path);
  auto settings = store.Load();
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings["A/b"], "2");
  // A missing file is no error for Load; it reads as no settings.
  EXPECT_TRUE(SettingsStore(dir.Path() + "/missing.txt").Load().empty());

  // Read for the player: the settings in file order, every other line but comments and blank
  // lines named with its number.
  const platform::live::SettingsFile file = store.Read();
  ASSERT_EQ(file.settings.size(), 1u);
  EXPECT_EQ(file.settings[0].key, "A/b");
  EXPECT_EQ(file.settings[0].line, 5);
  const std::pair<int, const char*> faults[] = {
      {2, "'no equals sign' is not a setting"},
      {3, "'=empty key' is not a setting"},
      {4, "'bad%zzescape=1' is not a setting"},
  };
  ASSERT_EQ(file.faults.size(), std::size(faults));
  for (size_t i = 0; i < std::size(faults); ++i) {
    EXPECT_EQ(file.faults[i].line, faults[i].first);
    // rfind from position 0 matches only at the start, so the fault text may say more after the
    // quoted line.
    EXPECT_EQ(file.faults[i].text.rfind(faults[i].second, 0), 0u) << file.faults[i].text;
  }
}

TEST(SettingsStore, ApplyKeepsEveryOtherLineAsItWas) {
  TempDir dir;
  std::string path = dir.Path() + "/settings.txt";
  // The last of these lines ends in a carriage return and a newline; both bytes must survive the
  // rewrite.
  const std::string others = "# my own note\nno equals sign\n=empty key\nbad%zzescape=1\nA/b=2\r\n";
  {
    std::ofstream out(path);
    // Key/mode stands twice and the text ends without a newline, which covers both the removal of
    // a duplicate and the joining of lines.
    out << others << "Key/mode=1\nZ/z=3\nKey/mode=5\nlast line without newline";
  }
  SettingsStore store(path);
  std::string error;
  ASSERT_TRUE(store.Apply("Key/mode", "0", &error)) << error;
  // The setting in place of its first line, its later duplicate gone (it would win when read).
  EXPECT_EQ(Read(path), others + "Key/mode=0\nZ/z=3\nlast line without newline\n");
  // A key not yet in the file is appended. The newline that the first Apply put after the last
  // line keeps New/one=7 on a line of its own.
  ASSERT_TRUE(store.Apply("New/one", "7", &error)) << error;
  EXPECT_EQ(Read(path), others + "Key/mode=0\nZ/z=3\nlast line without newline\nNew/one=7\n");
  EXPECT_EQ(store.Load()["Key/mode"], "0");
  EXPECT_EQ(FilesIn(dir.Path()), 1) << "no temporary file left beside it";
}

// A file that is there but cannot be read must not be taken for an empty one: the next write
// would replace every setting in it.
TEST(SettingsStore, AFileThatCannotBeReadIsNotOverwritten) {
  TempDir dir;
  struct Case {
    const char* name;
    std::function<void(const std::string& path)> make;
  };
  std::vector<Case> cases = {
      {"a link that loops", [](const std::string& path) { ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0); }},
      {"a directory", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); }},
  };
  if (geteuid() != 0) {  // root reads any file
    cases.push_back({"a file we may not read", [](const std::string& path) {
                       std::ofstream(path) << "A/b=1\n";
                       // Mode 0200 lets the owner write but not read, so the file's own
                       // permissions would not stop an overwrite; the refusal has to come from the
                       // failed read.
                       ASSERT_EQ(chmod(path.c_str(), 0200), 0);
                     }});
  }
  for (const Case& row : cases) {
    // The distance from the first element is the case's index, so each case gets its own folder:
    // 0, 1, 2. This needs row to be a reference into the vector, not a copy.
    std::string path = dir.Path() + "/" + std::to_string(&row - cases.data()) + "/settings.txt";
    ASSERT_EQ(mkdir(path.substr(0, path.rfind('/')).c_str(), 0700), 0);
    row.make(path);
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0) << row.name;
    SettingsStore store(path);
    std::string error;
    EXPECT_FALSE(store.Apply("A/b", "2", &error)) << row.name;
    EXPECT_NE(error.find("cannot read " + path), std::string::npos) << row.name << ": " << error;
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << row.name;
    // A rename over the name would bring in another inode, so equal inodes mean the same entry is
    // still there.
    EXPECT_EQ(after.st_ino, before.st_ino) << row.name << " was replaced";
    EXPECT_EQ(after.st_mode, before.st_mode) << row.name << " was replaced";
    EXPECT_EQ(FilesIn(path.substr(0, path.rfind('/'))), 1) << row.name << ": a temporary file was left";
  }
}

// A settings "file" that is a FIFO, a device, a folder or far too large is refused at once by name:
// nothing waits, nothing reads for ever, and it is left as it is.
TEST(SettingsStore, WhatIsNoSettingsFileIsRefusedAndLeftAlone) {
  TempDir dir;
  const std::string path = dir.File("settings.txt");
  // The makers capture path by reference and all build at that one name, so the loop must clear it
  // before each.
  const struct {
    const char* what;
    std::function<void()> make;
    const char* message;
  } cases[] = {
      {"a FIFO", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }, ": is a FIFO"},
      {"/dev/zero", [&] { ASSERT_EQ(symlink("/dev/zero", path.c_str()), 0); }, ": is a character device"},
      {"a folder", [&] { ASSERT_EQ(mkdir(path.c_str(), 0755), 0); }, ": is a directory"},
      {"a huge file", [&] { std::ofstream(path) << std::string(platform::live::kMaxSettingsBytes + 1, '#'); },
       ": larger than 64 KiB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Errors are ignored on purpose: in the first round there is nothing to remove, and rmdir
    // matters only when a folder stands there.
    std::remove(path.c_str());
    rmdir(path.c_str());
    c.make();
    struct stat before {};
    lstat(path.c_str(), &before);
    SettingsStore store(path);
    // Load can only answer with an empty map here; the reason for the refusal comes from Apply.
    EXPECT_TRUE(store.Load().empty());
    std::string error;
    EXPECT_FALSE(store.Apply("Sounds/Mode", "0", &error));
    // The /dev/zero case is a link, yet it is reported as the character device it leads to. The
    // huge file is just one byte over the limit.
    EXPECT_NE(error.find(path + c.message), std::string::npos) << error;
    struct stat after {};
    lstat(path.c_str(), &after);
    EXPECT_EQ(after.st_ino, before.st_ino) << "replaced";
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(FilesIn(dir.Path()), 1) << "a temporary file was left";
  }
}

// A link at the settings' name is neither written through nor replaced, dangling or not: the
// change is refused by name and the file it points to keeps its bytes.
TEST(SettingsStore, ALinkAtTheSettingsNameIsNeverWrittenThrough) {
  TempDir dir;
  const std::string path = dir.File("settings.txt");
  const std::string victim = dir.File("victim.txt");
  // The first target exists and the second doesn't, so the link is whole in one round and dangling
  // in the other.
  for (const std::string& target : {victim, dir.File("nowhere.txt")}) {
    SCOPED_TRACE(target);
    // Written anew each round, so the victim exists in both and the count below is two: victim and
    // link.
    std::ofstream(victim) << "A/b=1\n";
    std::remove(path.c_str());
    ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
    std::string error;
    EXPECT_FALSE(SettingsStore(path).Apply("A/b", "2", &error));
    EXPECT_NE(error.find(path + ": is a symbolic link"), std::string::npos) << error;
    EXPECT_EQ(Read(victim), "A/b=1\n");
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    // Writing through the dangling link would have created this file.
    EXPECT_EQ(access(dir.File("nowhere.txt").c_str(), F_OK), -1);
    EXPECT_EQ(FilesIn(dir.Path()), 2) << "a temporary file was left";
  }
}

// The temporary files of rewrites cut off by a crash go at the next start; nothing else does.
TEST(SettingsStore, LeftoverTemporaryFilesAreRemoved) {
  TempDir dir;
  const std::string path = dir.File("settings.txt");
  std::ofstream(path) << "A/b=1\n";
  for (const char* name : {"settings.txt.tmp-Ab12Cd", "settings.txt.tmp-zzzzzz"}) std::ofstream(dir.File(name)) << "x";
  // The suffix has six characters like the real leftovers, so the link itself is removed, while
  // the settings file it points to must stay.
  ASSERT_EQ(symlink(path.c_str(), dir.File("settings.txt.tmp-LINK00").c_str()), 0);
  // Near misses that must stay: other endings, a suffix of eight characters instead of six, and
  // another file's temporary name.
  for (const char* name : {"settings.txt.bak", "settings.txt.backup", "settings.txt.tmp-toolong7", "other.txt.tmp-Ab12Cd"}) {
    std::ofstream(dir.File(name)) << "keep";
  }
  // The name fits the pattern, but a folder is not removed.
  ASSERT_EQ(mkdir(dir.File("settings.txt.tmp-FOLDER").c_str(), 0755), 0);
  SettingsStore(path).RemoveLeftovers();
  EXPECT_EQ(FilesIn(dir.Path()), 6);  // the file, four others and the folder
  EXPECT_EQ(Read(path), "A/b=1\n");
  EXPECT_EQ(access(dir.File("settings.txt.tmp-Ab12Cd").c_str(), F_OK), -1);
  EXPECT_EQ(access(dir.File("settings.txt.bak").c_str(), F_OK), 0);
  EXPECT_EQ(access(dir.File("settings.txt.backup").c_str(), F_OK), 0) << "a player's own copy is theirs";
}

TEST(SettingsStore, UnwritablePlaceIsReported) {
  TempDir dir;
  std::string blocker = dir.Path() + "/file";
  std::ofstream(blocker) << "x";
  SettingsStore store(blocker + "/razezade/settings.txt");  // a file where a directory must be
  std::string error;
  // The folder can't be created below a plain file, and the error must name that file's path.
  EXPECT_FALSE(store.Apply("A/b", "1", &error));
  EXPECT_NE(error.find(blocker), std::string::npos) << error;
  std::string none;
  EXPECT_FALSE(SettingsStore("").Apply("A/b", "1", &none));
}

TEST(SettingsStore, FollowsTheXdgConfigDirectory) {
  // The environment belongs to the whole process, so both values are copied before they are
  // changed and put back at the end for later tests.
  std::string savedConfig = getenv("XDG_CONFIG_HOME") ? getenv("XDG_CONFIG_HOME") : "";
  std::string savedHome = getenv("HOME") ? getenv("HOME") : "";
  setenv("XDG_CONFIG_HOME", "/cfg", 1);
  setenv("HOME", "/home/player", 1);
  EXPECT_EQ(platform::live::DefaultSettingsPath(), "/cfg/razezade/settings.txt");
  // Without XDG_CONFIG_HOME the path falls back to .config under HOME.
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(platform::live::DefaultSettingsPath(), "/home/player/.config/razezade/settings.txt");
  setenv("XDG_CONFIG_HOME", "relative", 1);  // not absolute: ignored, as XDG says
  EXPECT_EQ(platform::live::DefaultSettingsPath(), "/home/player/.config/razezade/settings.txt");
  // An empty copy stands for a variable that was not set, so it is unset again.
  savedConfig.empty() ? unsetenv("XDG_CONFIG_HOME") : setenv("XDG_CONFIG_HOME", savedConfig.c_str(), 1);
  savedHome.empty() ? unsetenv("HOME") : setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
