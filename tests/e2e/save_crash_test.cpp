// The records save proven from outside: a headless game killed (SIGKILL) at random moments around
// its save, a full disk and a read-only data folder. The records file is always the old table or
// the new one, whole; the game runs on; the next start leaves no temporary file.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <random>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kLevel = 3;

// The level solved from the title screen, a record against the defaults: the run saves once.
std::string SolveScript(int* solveFrame) {
  const auto found = Solutions().find(kLevel);
  if (found == Solutions().end() || found->second.empty()) {
    ADD_FAILURE() << "no solution for level " << kLevel;
    return "";
  }
  ScriptBuilder script;
  script.StartLevelFromTitle(kLevel).Wait(40).FlipCells(found->second);
  *solveFrame = script.LastTaken();
  return script.Text();
}

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

// A sleep wakes late on a busy machine, after the game has long finished its save; a spin keeps
// the kill moment where it was drawn.
void SpinFor(unsigned long micros) {
  const Clock::time_point until = Clock::now() + std::chrono::microseconds(micros);
  while (Clock::now() < until) {
  }
}

bool Exited(pid_t child) {
  int status = 0;
  return waitpid(child, &status, WNOHANG) == child;
}

TEST(SaveCrash, AKillAtAnyMomentAroundASaveLeavesTheOldTableOrTheNewAndTheNextStartIsClean) {
  GameRoot root;
  TempDir work;
  int solveFrame = 0;
  WriteFile(work.File("solve.script"), SolveScript(&solveFrame));
  const std::vector<std::string> play = {GameBinary(), "--headless", "--root", root.Path(), "--script",
                                         work.File("solve.script"), "--frames", std::to_string(solveFrame + 30)};
  const std::string records = root.RecordsPath();
  const std::string temporary = root.Graph() + "/KQhighscore.tmp";
  const std::string oldTable = RecordsImage();

  // A second of play after the save keeps the game alive past it, so that kills after the rename
  // strike a running game too. The new table, and how long a whole run and its save take here.
  WriteFile(records, oldTable);
  const Clock::time_point started = Clock::now();
  const pid_t calibration = StartQuietly(play);
  Clock::time_point saveBegan{};
  Clock::time_point saveEnded{};
  while (!Exited(calibration)) {
    const bool there = Exists(temporary);
    if (saveBegan == Clock::time_point{} && there) saveBegan = Clock::now();
    if (saveBegan != Clock::time_point{} && saveEnded == Clock::time_point{} && !there) saveEnded = Clock::now();
  }
  if (saveEnded == Clock::time_point{}) saveEnded = Clock::now();
  const auto runTime = Clock::now() - started;
  const std::string newTable = ReadFile(records);
  ASSERT_NE(newTable, oldTable) << "the run saved no record";
  ASSERT_EQ(newTable.size(), 800u);
  ASSERT_FALSE(Exists(temporary));
  const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(runTime).count();
  // Kills within a save fall up to twice its length after it began, so about as many land after
  // the rename as before it, however fast this disk syncs.
  // A save too quick for the poll to see counts as a millisecond.
  const auto saveMicros = saveBegan == Clock::time_point{}
                              ? 1000
                              : std::chrono::duration_cast<std::chrono::microseconds>(saveEnded - saveBegan).count();
  const unsigned long withinSpan = static_cast<unsigned long>(std::min(2 * saveMicros, runMicros) + 500);

  std::mt19937 random(20261222);
  int kills = 0;
  int sawOld = 0;
  int sawNew = 0;
  int leftTemporary = 0;
  // Attempts that finish before their kill do not count, and on a loaded machine most do: the cap
  // leaves room for a low hit rate.
  for (int attempt = 0; kills < 300 && attempt < 6000; ++attempt) {
    WriteFile(records, oldTable);
    // Most kills strike within the save, from the moment its temporary file appears; the rest
    // anywhere in the run. A leftover of the last kill stays for the next start to remove, in
    // runs that are killed by the clock alone.
    const bool withinTheSave = attempt % 4 != 3;
    if (withinTheSave) fs::remove(temporary);
    const pid_t game = StartQuietly(play);
    bool finished = false;
    if (withinTheSave) {
      while (!Exists(temporary) && !(finished = Exited(game))) {
      }
      SpinFor(random() % withinSpan);
    } else {
      SpinFor(random() % (runMicros + 1));
    }
    if (!finished) {
      kill(game, SIGKILL);
      int status = 0;
      waitpid(game, &status, 0);
      finished = !(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    if (!finished) ++kills;
    const std::string now = ReadFile(records);
    ASSERT_TRUE(now == oldTable || now == newTable)
        << "attempt " << attempt << ": a records file of " << now.size() << " bytes, neither table";
    sawOld += now == oldTable;
    sawNew += now == newTable;
    leftTemporary += Exists(temporary);

    // Every tenth: a start after the kill runs clean, removes the leftover and keeps the table.
    if (attempt % 10 == 9) {
      const RunResult next = RunProgram({GameBinary(), "--headless", "--root", root.Path(), "--frames", "2"});
      ASSERT_EQ(next.exitCode, 0) << next.err;
      EXPECT_FALSE(Exists(temporary)) << "attempt " << attempt;
      EXPECT_EQ(ReadFile(records), now);
    }
  }
  EXPECT_GE(kills, 300);
  // The kills fell before, inside and after the replacing rename.
  EXPECT_GT(sawOld, 0);
  EXPECT_GT(sawNew, 0);
  EXPECT_GT(leftTemporary, 0);
  std::printf("%d kills (a save takes %ld us here): %d old tables, %d new, %d temporary files left\n",
              kills, static_cast<long>(saveMicros), sawOld, sawNew, leftTemporary);
}

// A small file system of our own (a tmpfs), with a copy of the pack: full, or read-only.
class OwnFileSystem {
 public:
  explicit OwnFileSystem(const std::string& where) : where_(where) {
    fs::create_directories(where_);
    if (mount("tmpfs", where_.c_str(), "tmpfs", 0, "size=2m,mode=0755") != 0) {
      why_ = std::string("cannot mount a small tmpfs (needs root): ") + std::strerror(errno);
      return;
    }
    mounted_ = true;
  }
  ~OwnFileSystem() {
    if (mounted_) umount2(where_.c_str(), MNT_DETACH);
  }
  bool Mounted() const { return mounted_; }
  const std::string& Why() const { return why_; }
  bool MakeReadOnly() {
    return mount("tmpfs", where_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=2m") == 0;
  }

 private:
  std::string where_;
  std::string why_;
  bool mounted_ = false;
};

// Copies the default pack and the old records into DIR/Graph.
void LayOutGame(const std::string& directory, const std::string& records) {
  fs::create_directories(directory + "/Graph");
  for (const char* name : {"vornsel.idx", "vornsel.dat"}) {
    fs::copy_file(DefaultPackDirectory() + "/" + name, directory + "/Graph/" + name);
  }
  WriteFile(directory + "/Graph/KQhighscore.dat", records);
}

void ExpectTheSolveRunsAndKeepsTheOldTable(const std::string& directory, const std::string& oldTable) {
  TempDir work;
  int solveFrame = 0;
  WriteFile(work.File("solve.script"), SolveScript(&solveFrame));
  const RunResult run = RunProgram({GameBinary(), "--headless", "--root", directory, "--script",
                                    work.File("solve.script"), "--frames", std::to_string(solveFrame + 30),
                                    "--trace", work.File("trace")});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const Trace trace = ParseTrace(ReadFile(work.File("trace")));
  EXPECT_TRUE(trace.endIsLast);
  EXPECT_EQ(trace.Frame(solveFrame).state, 1) << "solved with a record, as on any disk";
  EXPECT_EQ(ReadFile(directory + "/Graph/KQhighscore.dat"), oldTable);
  EXPECT_FALSE(Exists(directory + "/Graph/KQhighscore.tmp"));
}

TEST(SaveCrash, AFullDiskLeavesTheOldTableWholeAndTheGameRunning) {
  TempDir place;
  OwnFileSystem disk(place.File("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  const std::string directory = place.File("disk");
  const std::string oldTable = RecordsImage({{7, {12, 34}}});
  LayOutGame(directory, oldTable);
  // Fill what is left, to the last byte.
  {
    const int filler = open((directory + "/filler").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(filler, 0);
    const std::string block(4096, 'x');
    while (write(filler, block.data(), block.size()) > 0) {
    }
    while (write(filler, block.data(), 1) > 0) {
    }
    close(filler);
  }
  ExpectTheSolveRunsAndKeepsTheOldTable(directory, oldTable);
}

TEST(SaveCrash, AReadOnlyDataFolderLeavesTheOldTableWholeAndTheGameRunning) {
  TempDir place;
  const std::string oldTable = RecordsImage({{7, {12, 34}}});
  if (geteuid() != 0) {
    // Permissions bind every user but root.
    LayOutGame(place.Path(), oldTable);
    fs::permissions(place.File("Graph"), fs::perms::owner_read | fs::perms::owner_exec);
    ExpectTheSolveRunsAndKeepsTheOldTable(place.Path(), oldTable);
    fs::permissions(place.File("Graph"), fs::perms::owner_all);
    return;
  }
  OwnFileSystem disk(place.File("disk"));
  if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
  LayOutGame(place.File("disk"), oldTable);
  if (!disk.MakeReadOnly()) GTEST_SKIP() << "cannot make the tmpfs read-only: " << std::strerror(errno);
  ExpectTheSolveRunsAndKeepsTheOldTable(place.File("disk"), oldTable);
}

}  // namespace
}  // namespace e2e
