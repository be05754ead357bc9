// A pack switch that a stopped writer left, settled: each state it can be cut off in ends with the
// new pack or the old, never one file of each, and leaves nothing behind; a record of a switch
// that names anything but the pack's own fresh names moves nothing, and says what to do.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "platform/disk/pack_switch.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNewIndex = "vornsel.idx.tmp-AAAAAA";
constexpr const char* kNewData = "vornsel.dat.tmp-BBBBBB";
constexpr const char* kBackup = "vornsel.idx.old-CCCCCC";

void Put(const TempDir& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir.File(name), std::ios::binary) << text;
}

std::string Read(const TempDir& dir, const std::string& name) {
  if (!fs::is_regular_file(dir.File(name))) return fs::exists(dir.File(name)) ? "(not a file)" : "(none)";
  std::ifstream in(dir.File(name), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::set<std::string> NamesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir.Path()))
    names.insert(entry.path().filename().string());
  return names;
}

// The record a writer leaves before its first rename.
void Marker(const TempDir& dir, const std::string& index, const std::string& data,
            const std::string& backup) {
  Put(dir, "vornsel.switch",
      "razezade pack switch\nindex " + index + "\ndata " + data + "\nbackup " + backup + "\n");
}

// The old pack in place, its index kept as the writer keeps it (a second name), and the new
// files written: the state just before the record is written.
void Prepared(const TempDir& dir) {
  Put(dir, "vornsel.idx", "old index");
  Put(dir, "vornsel.dat", "old data");
  ASSERT_EQ(link(dir.File("vornsel.idx").c_str(), dir.File(kBackup).c_str()), 0);
  Put(dir, kNewIndex, "new index");
  Put(dir, kNewData, "new data");
}

void Rename(const TempDir& dir, const std::string& from, const std::string& to) {
  ASSERT_EQ(rename(dir.File(from).c_str(), dir.File(to).c_str()), 0) << from;
}

TEST(PackSwitch, EveryStateLeftEndsOldOrNewAndClean) {
  const std::set<std::string> pack = {"vornsel.idx", "vornsel.dat"};
  const struct {
    const char* what;
    std::function<void(const TempDir&)> leave;
    disk::Settled settled;
    const char* index;
    const char* data;
    std::set<std::string> names;
  } cases[] = {
      {"cut off before the first rename",
       [](const TempDir& dir) {
         Prepared(dir);
         Marker(dir, kNewIndex, kNewData, kBackup);
       },
       disk::Settled::Completed, "new index", "new data", pack},
      {"cut off between the index and the data",
       [](const TempDir& dir) {
         Prepared(dir);
         Marker(dir, kNewIndex, kNewData, kBackup);
         Rename(dir, kNewIndex, "vornsel.idx");
       },
       disk::Settled::Completed, "new index", "new data", pack},
      {"cut off after both renames",
       [](const TempDir& dir) {
         Prepared(dir);
         Marker(dir, kNewIndex, kNewData, kBackup);
         Rename(dir, kNewIndex, "vornsel.idx");
         Rename(dir, kNewData, "vornsel.dat");
       },
       disk::Settled::Completed, "new index", "new data", pack},
      {"a first build (no old index) cut off between the renames",
       [](const TempDir& dir) {
         Put(dir, kNewIndex, "new index");
         Put(dir, kNewData, "new data");
         Marker(dir, kNewIndex, kNewData, "-");
         Rename(dir, kNewIndex, "vornsel.idx");
       },
       disk::Settled::Completed, "new index", "new data", pack},
      {"the new data file gone before the index went in",
       [](const TempDir& dir) {
         Prepared(dir);
         Marker(dir, kNewIndex, kNewData, kBackup);
         ASSERT_EQ(unlink(dir.File(kNewData).c_str()), 0);
       },
       disk::Settled::Undone, "old index", "old data", pack},
      {"the data file's place taken by a folder after the index went in",
       [](const TempDir& dir) {
         Prepared(dir);
         Marker(dir, kNewIndex, kNewData, kBackup);
         Rename(dir, kNewIndex, "vornsel.idx");
         ASSERT_EQ(unlink(dir.File("vornsel.dat").c_str()), 0);
         ASSERT_EQ(mkdir(dir.File("vornsel.dat").c_str(), 0755), 0);
       },
       disk::Settled::Undone, "old index", "(not a file)", pack},
      {"the same in a first build: the new index taken out again",
       [](const TempDir& dir) {
         Put(dir, kNewIndex, "new index");
         Put(dir, kNewData, "new data");
         Marker(dir, kNewIndex, kNewData, "-");
         Rename(dir, kNewIndex, "vornsel.idx");
         ASSERT_EQ(mkdir(dir.File("vornsel.dat").c_str(), 0755), 0);
       },
       disk::Settled::Undone, "(none)", "(not a file)", {"vornsel.dat"}},
      {"no switch, only what a killed writer left before its record",
       [](const TempDir& dir) { Prepared(dir); },
       disk::Settled::Nothing, "old index", "old data", pack},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    c.leave(dir);
    if (HasFatalFailure()) return;
    std::string note;
    EXPECT_EQ(disk::SettlePack(dir.Path(), &note), c.settled) << note;
    EXPECT_EQ(Read(dir, "vornsel.idx"), c.index);
    EXPECT_EQ(Read(dir, "vornsel.dat"), c.data);
    EXPECT_EQ(NamesIn(dir), c.names);
    if (c.settled != disk::Settled::Nothing) {
      EXPECT_NE(note.find(dir.Path()), std::string::npos) << note;
    }
  }
}

// A record that is not one the writer makes is never a way to have files renamed or removed: it
// and the pack stay as they are, and the message says which file stands in the way and what to do.
TEST(PackSwitch, ARecordThatIsNoSwitchMovesNothingAndSaysWhatToDo) {
  const struct {
    const char* what;
    std::function<void(const TempDir&)> record;
  } cases[] = {
      {"it names a file of another name",
       [](const TempDir& dir) { Marker(dir, "victim", kNewData, "-"); }},
      {"it names a file of another folder",
       [](const TempDir& dir) { Marker(dir, "../vornsel.idx.tmp-AAAAAA", kNewData, "-"); }},
      {"it says more than a switch",
       [](const TempDir& dir) {
         Put(dir, "vornsel.switch",
             "razezade pack switch\nindex " + std::string(kNewIndex) + "\ndata " + kNewData +
                 "\nbackup -\nremove victim\n");
       }},
      {"a folder in its place",
       [](const TempDir& dir) { ASSERT_EQ(mkdir(dir.File("vornsel.switch").c_str(), 0755), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    Prepared(dir);
    Put(dir, "victim", "not the pack's");
    c.record(dir);
    if (HasFatalFailure()) return;
    const std::set<std::string> before = NamesIn(dir);
    std::string note;
    EXPECT_EQ(disk::SettlePack(dir.Path(), &note), disk::Settled::Failed);
    EXPECT_EQ(NamesIn(dir), before);
    EXPECT_EQ(Read(dir, "vornsel.idx"), "old index");
    EXPECT_EQ(Read(dir, "victim"), "not the pack's");
    EXPECT_NE(note.find(dir.File("vornsel.switch")), std::string::npos) << note;
    // Until it is gone no build can replace the pack, so the message says to remove it.
    EXPECT_NE(note.find("remove it"), std::string::npos) << note;
  }
}

}  // namespace
