// The razezade-levels command as a user runs it: exit codes, exact output, messages naming files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <fstream>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "tests/tools/test_files.h"
#include "tools/levels/level_source.h"
#include "tools/levels/level_table.h"

namespace rz::levels {
namespace {

using rz::testing::PackRecordBytes;
using rz::testing::ReadFile;
using rz::testing::WriteFile;
using rz::testing::WritePack;

// What one run of the tool left behind. The exit code is -1 when the wait status does not describe
// a normal exit, so it matches none of the codes the tests expect.
struct Result {
  int exit;
  std::string out;
  std::string err;
};

// Wraps an argument for the shell in single quotes, inside which nothing is special but the quote
// itself. That one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. The temporary paths and odd arguments thus reach the tool unchanged, and an empty
// argument stays an argument.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s)
    q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// Runs the built tool through the shell in a temporary directory of its own for each test.
// googletest makes a new fixture object per test, so files left by one are not seen by another.
class LevelsTool : public ::testing::Test {
 protected:
  // Sends both output streams to files named out and err in the temporary directory, and reads
  // them back once std::system has waited for the command. Each run overwrites them, so a test
  // must not use those two names for its own files, and must keep the Result if it needs an
  // earlier run's output.
  Result Run(const std::vector<std::string>& args) {
    std::string command = Quote(RZ_LEVELS_TOOL);
    for (const std::string& a : args)
      command += " " + Quote(a);
    command += " >" + Quote((dir_ / "out").string()) + " 2>" + Quote((dir_ / "err").string());
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, ReadFile(dir_ / "out"),
            ReadFile(dir_ / "err")};
  }
  std::string Path(const std::string& name) { return (dir_ / name).string(); }

  TempDir dir_;
};

// Levels of the solve fixture: the expected line beside the board.
struct SolveCase {
  Board board;
  const char* line;
};
// The position in the array is the level number SolveFixture stores the board under, so a new case
// goes at the end, its line must carry its own position, and the numbers listed in the solve test
// must grow with it. The flips in a line are listed by row, then column, whatever order made the
// board: 6,0 comes before 1,2.
const SolveCase kSolveCases[] = {
    {FlipMask(4, 4), "level 0 flips 1: 4,4"},
    {0, "level 1 flips 0:"},
    {CellMask(0, 0), "level 2 unsolvable"},
    {FlipMask(6, 0) ^ FlipMask(1, 2) ^ FlipMask(4, 4), "level 3 flips 3: 6,0 1,2 4,4"},
    {FlipMask(3, 3) ^ FlipMask(4, 3), "level 4 flips 2: 3,3 4,3"},
};

LevelTable SolveFixture() {
  LevelTable table{};
  for (std::size_t i = 0; i < std::size(kSolveCases); ++i)
    StoreLevel(table, int(i), kSolveCases[i].board);
  return table;
}

// 100 distinct solvable levels written as source text.
std::string GoodSource() {
  std::string text;
  for (int level = 0; level < LevelCount; ++level) {
    FlipSet flips = CellMask(level % 8, level / 8 % 8);
    // The first flips of these levels lie in rows 0 to 4 and the second in row 7, so they stay two
    // cells.
    if (level >= 64) flips |= CellMask(7 - level % 8, 7);
    text += FormatLevel(level, ApplyFlips(0, flips)) + "\n";
  }
  return text;
}

TEST_F(LevelsTool, ExplainsItselfAndRejectsUnknownCommands) {
  const Result overview = Run({"--help"});
  EXPECT_EQ(overview.exit, 0);
  for (const char* command : {"solve", "verify", "show", "build", "generate"}) {
    EXPECT_NE(overview.out.find(command), std::string::npos) << command;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{command, "--help"}, std::vector<std::string>{"help", command}}) {
      const Result help = Run(args);
      EXPECT_EQ(help.exit, 0) << command;
      // Searching backwards from position 0 can match only at the very start, so this is a prefix
      // test.
      EXPECT_EQ(help.out.rfind(std::string("usage: razezade-levels ") + command, 0), 0u)
          << help.out;
    }
  }
  // Exit code 2 is for a wrong command line; 1, seen in later tests, is for input or output that
  // fails.
  EXPECT_EQ(Run({}).exit, 2);
  const Result unknown = Run({"frobnicate"});
  EXPECT_EQ(unknown.exit, 2);
  EXPECT_NE(unknown.err.find("unknown command 'frobnicate'"), std::string::npos);
  const Result extra = Run({"verify"});
  EXPECT_EQ(extra.exit, 2);
  EXPECT_NE(extra.err.find("usage: razezade-levels verify"), std::string::npos);
}

TEST_F(LevelsTool, SolvePrintsOneLinePerLevelFromAFileOrAPack) {
  const LevelTable table = SolveFixture();
  SaveLevelTable(table, Path("levels.dat"));
  const std::string bytes(table.begin(), table.end());
  WritePack(Path("pack"), PackRecordBytes("click.wav", 0) + PackRecordBytes("levels.dat", 3),
            "wav" + bytes);

  std::string expected;
  std::vector<std::string> args = {"solve", "", "0", "1", "2", "3", "4"};
  for (const SolveCase& c : kSolveCases)
    expected += std::string(c.line) + "\n";
  for (const std::string& source : {Path("levels.dat"), Path("pack")}) {
    args[1] = source;
    const Result result = Run(args);
    EXPECT_EQ(result.exit, 0) << result.err;
    EXPECT_EQ(result.out, expected) << source;
  }
  // Without level numbers, all 100, in order; the empty ones solve with no flips.
  const Result all = Run({"solve", Path("levels.dat")});
  EXPECT_EQ(all.exit, 0);
  EXPECT_EQ(all.out.substr(0, expected.size()), expected);
  EXPECT_NE(all.out.find("\nlevel 99 flips 0:\n"), std::string::npos);
  EXPECT_EQ(std::count(all.out.begin(), all.out.end(), '\n'), 100);
}

TEST_F(LevelsTool, SolveWarnsOfACellByteOtherThanZeroOrOneAndSolvesItAsOn) {
  LevelTable table = SolveFixture();
  table[LevelCellOffset(4, 4, 0)] = 2;  // the game counts it as on, as the 1 it replaces
  SaveLevelTable(table, Path("levels.dat"));
  const Result result = Run({"solve", Path("levels.dat"), "0"});
  EXPECT_EQ(result.exit, 0);
  EXPECT_EQ(result.out, "level 0 flips 1: 4,4\n");
  // The warning goes to the error stream, so standard output still holds nothing but the solution
  // line.
  EXPECT_EQ(result.err, Path("levels.dat") +
                            ": level 0 has cell bytes other than 0 or 1; the level table allows "
                            "only 0 and 1 per cell (the game counts any non-zero byte as on)\n");
}

// Inputs that are no files (a FIFO, /dev/zero) or far too large are refused by name, at once.
TEST_F(LevelsTool, InputsThatAreNoFilesAreRefusedByName) {
  // Opening a FIFO to read normally waits for a writer, and none comes here, so a tool that opened
  // it before looking at its type would hang the test.
  ASSERT_EQ(mkfifo(Path("fifo").c_str(), 0644), 0);
  // A link is used so the tool has to look at what the path leads to; reading the device would
  // never reach an end.
  std::filesystem::create_symlink("/dev/zero", Path("zero"));
  { std::ofstream(Path("huge.txt")) << "# far larger than any level source\n"; }
  // One byte over the limit: 16 * 1048576 + 1 = 16777217. Growing the file this way fills it with
  // zeros without writing them out here.
  std::filesystem::resize_file(Path("huge.txt"), (std::uintmax_t{16} << 20) + 1);
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"build", Path("fifo"), Path("out.dat")}, Path("fifo") + ": is a FIFO"},
      {{"build", Path("zero"), Path("out.dat")}, Path("zero") + ": is a character device"},
      {{"build", Path("huge.txt"), Path("out.dat")}, Path("huge.txt") + ": larger than 16 MiB"},
      {{"verify", Path("fifo")}, Path("fifo") + ": is a FIFO"},
      {{"solve", Path("zero")}, Path("zero") + ": is a character device"},
      {{"show", Path("huge.txt")}, Path("huge.txt") + ": larger than"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    const Result run = Run(c.args);
    EXPECT_EQ(run.exit, 1) << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  EXPECT_FALSE(std::filesystem::exists(Path("out.dat")));
}

TEST_F(LevelsTool, SolveAndShowRejectBadArguments) {
  SaveLevelTable(SolveFixture(), Path("levels.dat"));
  WriteFile(Path("short.dat"), std::string(100, '\0'));
  std::filesystem::create_directories(Path("folder"));
  std::filesystem::create_directories(Path("indexfolder/vornsel.idx"));
  // WritePack makes a valid index and a data file, which is then swapped for a directory of the
  // same name. The index is thus read without trouble, and the error has to name the data file.
  WritePack(Path("datafolder"), PackRecordBytes("levels.dat", 0), "");
  std::filesystem::remove(Path("datafolder/vornsel.dat"));
  std::filesystem::create_directories(Path("datafolder/vornsel.dat"));
  struct Case {
    std::vector<std::string> args;
    int exit;
    std::string message;
  };
  const Case cases[] = {
      {{"solve", Path("levels.dat"), "100"}, 2, "level '100' is not a number from 0 to 99"},
      {{"show", Path("levels.dat"), "x"}, 2, "level 'x' is not a number from 0 to 99"},
      {{"solve"}, 2, "missing FILE or PACKDIR"},
      {{"solve", Path("short.dat")},
       1,
       Path("short.dat") + ": level table is 100 bytes, expected 6400"},
      {{"show", Path("none.dat")}, 1, Path("none.dat") + ": cannot open"},
      {{"show", Path("folder")},
       1,
       Path("folder") + ": is a directory, and holds no pack index vornsel.idx"},
      {{"solve", Path("indexfolder")}, 1, Path("indexfolder/vornsel.idx") + ": is a directory"},
      {{"verify", Path("datafolder")}, 1, Path("datafolder/vornsel.dat") + ": is a directory"},
  };
  for (const Case& c : cases) {
    const Result result = Run(c.args);
    EXPECT_EQ(result.exit, c.exit) << c.message;
    EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
  }
}

TEST_F(LevelsTool, BuildThenVerifyAndShowRoundTrip) {
  WriteFile(Path("levels.txt"), "; a test source\n" + GoodSource());
  const Result build = Run({"build", Path("levels.txt"), Path("levels.dat")});
  ASSERT_EQ(build.exit, 0) << build.err;
  ASSERT_EQ(ReadFile(Path("levels.dat")).size(), std::size_t(LevelTableBytes));

  const Result verify = Run({"verify", Path("levels.dat")});
  EXPECT_EQ(verify.exit, 0) << verify.out;
  // Level 99 is left out of the range. Here the first 64 levels take one flip and the others two.
  EXPECT_EQ(verify.out, Path("levels.dat") +
                            ": ok, 100 levels; fewest flips of levels 0 to 98 run from 1 to 2\n");

  // show prints the source form, which builds the same table again.
  const Result show = Run({"show", Path("levels.dat")});
  EXPECT_EQ(show.exit, 0);
  WriteFile(Path("shown.txt"), show.out);
  ASSERT_EQ(Run({"build", Path("shown.txt"), Path("again.dat")}).exit, 0);
  EXPECT_EQ(ReadFile(Path("again.dat")), ReadFile(Path("levels.dat")));

  // Levels 9, 64 and 99 of the source: one flip at (1,1); flips at (0,0) and (7,7); flips at
  // (3,4) and (4,7). Named levels come in the order given, a blank line between them.
  const Result some = Run({"show", Path("levels.dat"), "9", "64", "99"});
  EXPECT_EQ(some.exit, 0);
  EXPECT_EQ(some.out,
            "level 9 flips 1\n"
            "###.....\n###.....\n###.....\n........\n........\n........\n........\n........\n"
            "\n"
            "level 64 flips 2\n"
            "##......\n##......\n........\n........\n........\n........\n......##\n......##\n"
            "\n"
            "level 99 flips 2\n"
            "........\n........\n........\n..###...\n..###...\n..###...\n...###..\n...###..\n");
}

TEST_F(LevelsTool, VerifyReportsEveryFaultAndFails) {
  const std::vector<SourceLevel> levels = ParseLevelSource(GoodSource(), "good");
  LevelTable table = BuildLevelTable(levels, "good");
  StoreLevel(table, 3, CellMask(0, 0));
  StoreLevel(table, 4, 0);
  StoreLevel(table, 60, LevelBoard(table, 6));
  // The corner was off in level 99, and any non-zero byte counts as on, so the board also becomes
  // unsolvable: it meets the null set 0,1,3,4,6,7 of row 7 in three cells, 3, 4 and 7. The
  // expected output still names only the bad byte for that level, not the lack of a solution.
  table[LevelCellOffset(7, 7, 99)] = 2;
  SaveLevelTable(table, Path("bad.dat"));
  const std::string file = Path("bad.dat");
  const Result result = Run({"verify", file});
  EXPECT_EQ(result.exit, 1);
  // Bad bytes come first, then the levels in order, and last the count: one byte line and four
  // level lines make 5.
  EXPECT_EQ(result.out,
            file + ": byte 6399 (cell 7,7 of level 99) is 2, expected 0 or 1\n" + file +
                ": level 3 is unsolvable\n" + file + ": level 4 is empty (every cell off)\n" +
                file + ": level 60 is the same board as level 6\n" + file +
                ": level 99 has cell bytes other than 0 or 1; the level table allows only 0 "
                "and 1 per cell\n" +
                file + ": 5 faults\n");
}

TEST_F(LevelsTool, BuildRejectsBrokenSourcesAndWritesNothing) {
  const std::string good = GoodSource();
  struct Case {
    const char* what;
    std::string source;
    std::string message;
  };
  std::string wrongCount = good;
  // 16 is the length of the header text, and the new one is as long, so no line moves.
  wrongCount.replace(wrongCount.find("level 70 flips 2"), 16, "level 70 flips 3");
  std::string badRow = good;
  // The 16 skips the header with its newline, so the 8 cells of the first row are replaced. The
  // new row has the right length too, and the x is the one thing wrong with it.
  badRow.replace(badRow.find("level 1 flips 1\n") + 16, 8, "##x#....");
  const Case cases[] = {
      {"a recorded count the solver does not confirm", wrongCount,
       ":701: level 70 records 3 flips, but its fewest-flip solution takes 2"},
      {"a bad row", badRow, ":12: level 1 row 1: expected 8 cells"},
      {"too few levels", good.substr(0, good.find("level 99 ")), ": holds 99 levels, expected 100"},
  };
  for (const Case& c : cases) {
    WriteFile(Path("src.txt"), c.source);
    const Result result = Run({"build", Path("src.txt"), Path("out.dat")});
    EXPECT_EQ(result.exit, 1) << c.what;
    EXPECT_NE(result.err.find(Path("src.txt") + c.message), std::string::npos)
        << c.what << ": " << result.err;
    EXPECT_FALSE(std::filesystem::exists(Path("out.dat"))) << c.what;
    // Looks for a leftover temporary named after the output, not just for the output itself.
    for (const auto& entry : std::filesystem::directory_iterator(Path(".")))
      EXPECT_EQ(entry.path().filename().string().find("out.dat.tmp"), std::string::npos) << c.what;
  }
  const Result missing = Run({"build", Path("none.txt"), Path("out.dat")});
  EXPECT_EQ(missing.exit, 1);
  EXPECT_NE(missing.err.find(Path("none.txt") + ": cannot open"), std::string::npos);
  WriteFile(Path("src.txt"), good);
  const Result unwritable = Run({"build", Path("src.txt"), Path("no/such/dir/out.dat")});
  EXPECT_EQ(unwritable.exit, 1);
  EXPECT_NE(unwritable.err.find(Path("no/such/dir/out.dat") + ": cannot open for writing"),
            std::string::npos);
  std::filesystem::create_directories(Path("folder"));
  const Result folder = Run({"build", Path("folder"), Path("out.dat")});
  EXPECT_EQ(folder.exit, 1);
  EXPECT_NE(folder.err.find(Path("folder") + ": is a directory"), std::string::npos) << folder.err;
}

// A build whose writing fails leaves whatever stood at OUT before, and no temporary of its own.
TEST_F(LevelsTool, AFailedWriteLeavesTheOldOutAlone) {
  WriteFile(Path("src.txt"), GoodSource());
  struct Case {
    const char* what;
    void (*prepare)(const std::filesystem::path& out);
    std::string message;
    bool (*unchanged)(const std::filesystem::path& out);
    long entries;  // what stands in OUT's directory afterwards
  };
  const Case cases[] = {
      {"OUT is an empty directory",
       [](const std::filesystem::path& out) { std::filesystem::create_directories(out); },
       ": is a directory",
       [](const std::filesystem::path& out) { return std::filesystem::is_directory(out); }, 1},
  };
  for (const Case& c : cases) {
    // The case's description also names its directory, so cases do not share one, and the count
    // below sees just what this case left.
    const std::filesystem::path out = dir_ / c.what / "out.dat";
    std::filesystem::create_directories(out.parent_path());
    c.prepare(out);
    const Result result = Run({"build", Path("src.txt"), out.string()});
    EXPECT_EQ(result.exit, 1) << c.what;
    EXPECT_NE(result.err.find(out.string() + c.message), std::string::npos)
        << c.what << ": " << result.err;
    EXPECT_TRUE(c.unchanged(out)) << c.what;
    // The count is 1 because OUT itself is still there; a temporary beside it would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out.parent_path()),
                            std::filesystem::directory_iterator()),
              c.entries)
        << c.what << ": something was left beside OUT";
  }
}

TEST_F(LevelsTool, GenerateIsReproducibleAndBuilds) {
  // The option may stand before or after the file name, and the same seed must give the same text.
  ASSERT_EQ(Run({"generate", "--seed", "7", Path("a.txt")}).exit, 0);
  ASSERT_EQ(Run({"generate", Path("b.txt"), "--seed", "7"}).exit, 0);
  ASSERT_EQ(Run({"generate", "--seed", "8", Path("c.txt")}).exit, 0);
  EXPECT_EQ(ReadFile(Path("a.txt")), ReadFile(Path("b.txt")));
  EXPECT_NE(ReadFile(Path("a.txt")), ReadFile(Path("c.txt")));
  const Result build = Run({"build", Path("a.txt"), Path("a.dat")});
  EXPECT_EQ(build.exit, 0) << build.err;
  EXPECT_EQ(Run({"verify", Path("a.dat")}).exit, 0);
  EXPECT_EQ(Run({"generate", "--seed", "x", Path("d.txt")}).exit, 2);
}

TEST_F(LevelsTool, TheShippedLevelsBuildAndVerify) {
  // Build confirms the recorded flip counts, and verify then looks at the finished table for
  // faults such as empty or repeated levels.
  const Result build = Run({"build", RZ_LEVELS_SOURCE, Path("levels.dat")});
  ASSERT_EQ(build.exit, 0) << build.err;
  const Result verify = Run({"verify", Path("levels.dat")});
  EXPECT_EQ(verify.exit, 0) << verify.out;
}

}  // namespace
}  // namespace rz::levels
