// Whole sessions of the real game on the default pack: solving with records, the clock, the two
// limits, quitting, and a window destroyed while a level is played.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

constexpr int kPlaying = 0;
constexpr int kSolvedTimeAndFlips = 1;
constexpr int kSolvedTime = 2;
constexpr int kSolvedFlips = 3;
constexpr int kSolved = 4;
constexpr int kGameOver = 5;

// The solution of a level as the level tool gives it; the tests need one with cells.
std::vector<Cell> SolutionOf(int level) {
  auto found = Solutions().find(level);
  if (found == Solutions().end() || found->second.empty()) {
    ADD_FAILURE() << "razezade-levels gives no solution with flips for level " << level;
    return {};
  }
  return found->second;
}

struct FileStamp {
  ino_t inode = 0;
  long long modifiedNs = 0;
  bool operator==(const FileStamp& other) const {
    return inode == other.inode && modifiedNs == other.modifiedNs;
  }
};

FileStamp StampOf(const std::string& path) {
  struct stat info {};
  EXPECT_EQ(stat(path.c_str(), &info), 0) << path;
  return FileStamp{info.st_ino, info.st_mtim.tv_sec * 1000000000LL + info.st_mtim.tv_nsec};
}

void ExpectRanClean(const Session& session) {
  EXPECT_EQ(session.run.exitCode, 0) << session.run.err;
  EXPECT_TRUE(session.trace.endIsLast);
}

// ---- solving and records ----------------------------------------------------------------------

constexpr int kRecordLevel = 3;

// A level played to its solution, after a pause of a second and a half so the time is not 0.
ScriptBuilder SolveScript(int level, int pauseFrames) {
  ScriptBuilder script;
  script.StartLevelFromTitle(level).Wait(pauseFrames).FlipCells(SolutionOf(level));
  return script;
}

struct RecordCase {
  const char* name;
  bool defaults;      // start from a records file of defaults only
  int secondsOffset;  // else: the starting record is the solve's own time and flips plus these
  int flipsOffset;
  int expectedState;
  bool newSeconds;  // the solve's time becomes the record
  bool newFlips;
};

void PrintTo(const RecordCase& row, std::ostream* out) { *out << row.name; }

class SolveRecords : public ::testing::TestWithParam<RecordCase> {};

TEST_P(SolveRecords, StateAndRecordsFileFollowTheRecord) {
  const RecordCase& row = GetParam();
  const ScriptBuilder script = SolveScript(kRecordLevel, 45);
  const int solveFrame = script.LastTaken();
  // Play frames are counted from the first play frame up to the one before the solving flip.
  const int seconds = (solveFrame - script.FirstPlayFrame()) / 30;
  const int flips = static_cast<int>(SolutionOf(kRecordLevel).size());
  ASSERT_GE(seconds, 1);

  GameRoot root;
  const int startSeconds = row.defaults ? 999 : seconds + row.secondsOffset;
  const int startFlips = row.defaults ? 999 : flips + row.flipsOffset;
  const std::string before = RecordsImage({{kRecordLevel, {startSeconds, startFlips}}});
  WriteFile(root.RecordsPath(), before);
  const FileStamp stampBefore = StampOf(root.RecordsPath());

  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(solveFrame + 3)});
  ExpectRanClean(session);
  const TraceFrame& solved = session.trace.Frame(solveFrame);
  EXPECT_EQ(session.trace.Frame(solveFrame - 1).state, kPlaying);
  EXPECT_EQ(solved.state, row.expectedState);
  EXPECT_EQ(solved.flips, flips);
  EXPECT_EQ(solved.seconds, seconds);
  EXPECT_TRUE(solved.BoardAllOff());
  EXPECT_EQ(solved.sounds, std::vector<std::string>{"click"});
  // The outcome stays until the level is left; the selector is hidden from the next frame on.
  EXPECT_EQ(session.trace.Frame(solveFrame + 3).state, row.expectedState);

  const int endSeconds = row.newSeconds ? seconds : startSeconds;
  const int endFlips = row.newFlips ? flips : startFlips;
  const std::string after = ReadFile(root.RecordsPath());
  EXPECT_EQ(after, RecordsImage({{kRecordLevel, {endSeconds, endFlips}}}));
  EXPECT_EQ(after.size(), 800u);
  if (!row.newSeconds && !row.newFlips) {
    EXPECT_TRUE(StampOf(root.RecordsPath()) == stampBefore) << "the records file was rewritten";
  }
  EXPECT_FALSE(FileExists(root.File("Graph/KQhighscore.tmp")));
}

INSTANTIATE_TEST_SUITE_P(
    Records, SolveRecords,
    ::testing::Values(
        RecordCase{"FirstSolve", true, 0, 0, kSolvedTimeAndFlips, true, true},
        RecordCase{"BothBeaten", false, 1, 1, kSolvedTimeAndFlips, true, true},
        RecordCase{"TimeOnly", false, 1, 0, kSolvedTime, true, false},
        RecordCase{"TimeOnlyWithMoreFlips", false, 5, -1, kSolvedTime, true, false},
        RecordCase{"SameSecondsFewerFlips", false, 0, 1, kSolvedFlips, false, true},
        RecordCase{"FlipsOnlyWhenSlower", false, -1, 3, kSolvedFlips, false, true},
        RecordCase{"EqualIsNoRecord", false, 0, 0, kSolved, false, false},
        RecordCase{"BetterRecordStands", false, -1, -1, kSolved, false, false},
        RecordCase{"NegativeRecordsAreNeverBeaten", false, -1000, -1000, kSolved, false, false}),
    [](const ::testing::TestParamInfo<RecordCase>& info) { return std::string(info.param.name); });

TEST(Solve, FirstSolveCreatesTheRecordsFileAndASlowerSecondSolveSavesNothing) {
  GameRoot root;
  ScriptBuilder script = SolveScript(kRecordLevel, 45);
  const int firstSolve = script.LastTaken();
  const int firstSeconds = (firstSolve - script.FirstPlayFrame()) / 30;
  const int flips = static_cast<int>(SolutionOf(kRecordLevel).size());
  script.LeaveToTitle().StartLevelFromTitle(kRecordLevel).Wait(45 + 60).FlipCells(SolutionOf(kRecordLevel));
  const int secondSolve = script.LastTaken();
  const int secondSeconds = (secondSolve - script.FirstPlayFrame()) / 30;
  ASSERT_GT(secondSeconds, firstSeconds);

  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(secondSolve + 1)});
  ExpectRanClean(session);
  EXPECT_EQ(session.trace.Frame(firstSolve).state, kSolvedTimeAndFlips);
  EXPECT_EQ(session.trace.Frame(secondSolve).state, kSolved);
  EXPECT_EQ(session.trace.Frame(secondSolve).seconds, secondSeconds);
  EXPECT_EQ(ReadFile(root.RecordsPath()), RecordsImage({{kRecordLevel, {firstSeconds, flips}}}));

  // A second run starts from that file: the same slower solve leaves it untouched.
  const FileStamp stamp = StampOf(root.RecordsPath());
  ScriptBuilder slower = SolveScript(kRecordLevel, 45 + 60);
  const Session again = RunScript(root, slower.Text(), {"--frames", std::to_string(slower.LastTaken() + 1)});
  ExpectRanClean(again);
  EXPECT_EQ(again.trace.Frame(slower.LastTaken()).state, kSolved);
  EXPECT_TRUE(StampOf(root.RecordsPath()) == stamp) << "the records file was rewritten";
  EXPECT_EQ(ReadFile(root.RecordsPath()), RecordsImage({{kRecordLevel, {firstSeconds, flips}}}));
}

TEST(Solve, WithoutARecordTheRecordsFileIsCreatedEmpty) {
  GameRoot root;
  const Session session = RunScript(root, "", {"--frames", "3"});
  ExpectRanClean(session);
  ASSERT_TRUE(FileExists(root.RecordsPath()));
  EXPECT_EQ(ReadFile(root.RecordsPath()), "");
}

// ---- the clock ---------------------------------------------------------------------------------

TEST(Clock, HelpScreenStopsThePlayClock) {
  GameRoot root;
  ScriptBuilder script;
  script.StartLevelFromTitle(4).Wait(40);
  script.Tap("a");
  const int toHelp = script.LastTaken();
  script.Wait(100).Tap("b");
  const int backToPlay = script.LastTaken();
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(backToPlay + 40)});
  ExpectRanClean(session);

  const int firstPlay = script.FirstPlayFrame();
  EXPECT_EQ(session.trace.Frame(firstPlay).ran, 2);
  EXPECT_EQ(session.trace.Frame(firstPlay).playFrames, 1);  // shown as 0 seconds, then counted
  // The frame that leaves for help still counts; none of the help frames does.
  const TraceFrame& leaving = session.trace.Frame(toHelp);
  EXPECT_EQ(leaving.ran, 2);
  EXPECT_EQ(leaving.screen, 3);
  EXPECT_EQ(leaving.playFrames, toHelp - firstPlay + 1);
  for (int frame = toHelp + 1; frame <= backToPlay; ++frame) {
    const TraceFrame& help = session.trace.Frame(frame);
    EXPECT_EQ(help.ran, 3) << "frame " << frame;
    EXPECT_EQ(help.playFrames, leaving.playFrames) << "frame " << frame;
  }
  EXPECT_EQ(session.trace.Frame(backToPlay).screen, 2);
  EXPECT_EQ(session.trace.Frame(backToPlay + 1).ran, 2);
  EXPECT_EQ(session.trace.Frame(backToPlay + 1).playFrames, leaving.playFrames + 1);
  EXPECT_EQ(session.trace.Frame(backToPlay + 40).playFrames, leaving.playFrames + 40);
}

TEST(Clock, TheLevelIsLostAfter29969PlayFramesAndTheTimeStopsAt999) {
  GameRoot root;
  ScriptBuilder script;
  script.StartLevelFromTitle(2);
  const int firstPlay = script.FirstPlayFrame();
  // Frame firstPlay + 29969 starts with PlayFrameCount at 29969: play goes on; the next is lost.
  const int lastPlaying = firstPlay + 29969;
  script.At(lastPlaying + 5).Tap("start");
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(lastPlaying + 8)});
  ExpectRanClean(session);
  EXPECT_EQ(session.trace.Frame(lastPlaying).state, kPlaying);
  EXPECT_EQ(session.trace.Frame(lastPlaying).playFrames, 29970);
  EXPECT_EQ(session.trace.Frame(lastPlaying).seconds, 999);
  const TraceFrame& lost = session.trace.Frame(lastPlaying + 1);
  EXPECT_EQ(lost.state, kGameOver);
  EXPECT_EQ(lost.playFrames, 29970);
  EXPECT_EQ(session.trace.Frame(lastPlaying + 8).playFrames, 29970);
  // Start does nothing in a lost level.
  EXPECT_EQ(session.trace.Frame(lastPlaying + 8).flips, 0);
  EXPECT_EQ(ReadFile(root.RecordsPath()), "");
}

// ---- the flip limit ----------------------------------------------------------------------------

TEST(FlipLimit, The999thFlipLosesTheLevelAndSavesNothing) {
  GameRoot root;
  ScriptBuilder script;
  script.StartLevelFromTitle(kRecordLevel).SelectorTo(0, 0);
  int flip998 = 0;
  for (int flip = 1; flip <= 999; ++flip) {
    script.Flip();
    if (flip == 998) flip998 = script.LastTaken();
  }
  const int flip999 = script.LastTaken();
  script.Flip();  // a lost level takes no more flips
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(script.LastTaken() + 2)});
  ExpectRanClean(session);
  EXPECT_EQ(session.trace.Frame(flip998).state, kPlaying);
  EXPECT_EQ(session.trace.Frame(flip998).flips, 998);
  EXPECT_EQ(session.trace.Frame(flip999).state, kGameOver);
  EXPECT_EQ(session.trace.Frame(flip999).flips, 999);
  EXPECT_FALSE(session.trace.Frame(flip999).BoardAllOff());
  EXPECT_EQ(session.trace.frames.back().flips, 999);
  EXPECT_EQ(ReadFile(root.RecordsPath()), "");
}

TEST(FlipLimit, ASolveWithThe999thFlipIsLostButItsNewBestTimeIsSaved) {
  // Level 0 falls to one flip; 998 flips elsewhere (an even count) leave its board as it was.
  const std::vector<Cell> solution = SolutionOf(0);
  ASSERT_EQ(solution.size(), 1u);
  const Cell other = solution[0].x == 0 && solution[0].y == 0 ? Cell{7, 7} : Cell{0, 0};
  GameRoot root;
  ScriptBuilder script;
  script.StartLevelFromTitle(0).SelectorTo(other.x, other.y);
  for (int flip = 1; flip <= 998; ++flip) script.Flip();
  script.FlipCells(solution);
  const int solveFrame = script.LastTaken();
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(solveFrame + 2)});
  ExpectRanClean(session);
  const TraceFrame& last = session.trace.Frame(solveFrame);
  EXPECT_EQ(session.trace.Frame(solveFrame - 1).state, kPlaying);
  EXPECT_EQ(last.flips, 999);
  EXPECT_TRUE(last.BoardAllOff());
  EXPECT_EQ(last.state, kGameOver);
  ASSERT_LT(last.seconds, 999);
  EXPECT_EQ(ReadFile(root.RecordsPath()), RecordsImage({{0, {last.seconds, 999}}}));
}

// ---- ending a run ------------------------------------------------------------------------------

TEST(Ending, QuittingFromTheTitleEndsAtTheNextFrameStart) {
  GameRoot root;
  const Session session = RunScript(root, "1 down a\n2 up a\n");
  ExpectRanClean(session);
  ASSERT_EQ(session.trace.frames.size(), 2u);
  EXPECT_EQ(session.trace.Frame(1).sounds, std::vector<std::string>{"startup"});
  EXPECT_EQ(session.trace.Frame(2).sounds, std::vector<std::string>{"select"});
  EXPECT_EQ(session.trace.Frame(2).quit, 1);
  EXPECT_EQ(session.trace.Frame(2).screen, 0);
  EXPECT_EQ(session.trace.end, "quit");
  EXPECT_EQ(session.trace.endFrames, 2);
}

struct EndingCase {
  const char* name;
  std::string events;  // "%" stands for a frame in the middle of a level
  bool limit;          // give --frames, as that frame plus limitOffset
  int limitOffset;
  const char* end;
  int endOffset;  // the last traced frame, relative to that frame
};

std::string Substitute(const std::string& events, int frame) {
  std::string out;
  for (char c : events) {
    if (c == '%') {
      out += std::to_string(frame);
    } else {
      out += c;
    }
  }
  return out;
}

void PrintTo(const EndingCase& row, std::ostream* out) { *out << row.name; }

class Endings : public ::testing::TestWithParam<EndingCase> {};

// The run looks, at each frame start, at the player's quit, then at a destroyed window, then at the
// frame limit.
TEST_P(Endings, TheRunEndsAsTheFirstCheckThatHoldsSays) {
  const EndingCase& row = GetParam();
  GameRoot root;
  ScriptBuilder script;
  script.StartLevelFromTitle(5).Wait(10).Move("right").Wait(1);
  const int at = script.Cursor();
  const std::string text = script.Text() + Substitute(row.events, at);
  std::vector<std::string> extra;
  if (row.limit) extra = {"--frames", std::to_string(at + row.limitOffset)};
  const Session session = RunScript(root, text, extra);
  ExpectRanClean(session);
  EXPECT_EQ(session.trace.end, row.end);
  EXPECT_EQ(session.trace.endFrames, at + row.endOffset);
  EXPECT_EQ(static_cast<int>(session.trace.frames.size()), at + row.endOffset);
  EXPECT_EQ(session.trace.Frame(at - 1).ran, 2);  // in the middle of a level
}

INSTANTIATE_TEST_SUITE_P(
    Runs, Endings,
    ::testing::Values(
        EndingCase{"CommandOneDestroysTheWindow", "% command 1\n", false, 0, "closed", 0},
        EndingCase{"HexCommandOne", "% command 0x1\n", false, 0, "closed", 0},
        EndingCase{"CloseDestroysTheWindow", "% close\n", false, 0, "closed", 0},
        EndingCase{"CommandWithHighBitsIsNotAClose", "% command 0x10001\n", false, 0, "frames", 60},
        EndingCase{"OtherCommandsAreNotAClose", "% command 2\n", false, 0, "frames", 60},
        EndingCase{"EventsAfterTheCloseAreHarmless", "% close\n% down a\n% command 1\n", false, 0,
                   "closed", 0},
        EndingCase{"FrameLimit", "", true, 7, "frames", 7},
        EndingCase{"CloseAtTheLimitIsClosed", "% close\n", true, 0, "closed", 0},
        EndingCase{"EventsAfterTheLimitAreNotFed", "% close\n", true, -1, "frames", -1}),
    [](const ::testing::TestParamInfo<EndingCase>& info) { return std::string(info.param.name); });

TEST(Ending, QuitWinsOverACloseInTheSameFrameAndOverTheLimit) {
  GameRoot root;
  // A taken by the title in frame 2; the window closed in the same present; the limit is frame 2.
  const Session session = RunScript(root, "1 down a\n2 up a\n2 close\n", {"--frames", "2"});
  ExpectRanClean(session);
  EXPECT_EQ(session.trace.end, "quit");
  EXPECT_EQ(session.trace.endFrames, 2);
}

// Destroyed in the loading frame's present: loading finishes, no frame runs, nothing is drawn.
TEST(Ending, AWindowDestroyedWhileLoadingEndsBeforeTheFirstFrame) {
  for (const char* event : {"0 close\n", "0 command 1\n"}) {
    GameRoot root;
    const Session session = RunScript(root, event);
    ExpectRanClean(session);
    EXPECT_TRUE(session.trace.frames.empty()) << event;
    EXPECT_EQ(session.trace.end, "closed") << event;
    EXPECT_EQ(session.trace.endFrames, 0) << event;
  }
}

TEST(Ending, ALimitOfZeroEndsAfterTheLoadingFrame) {
  GameRoot root;
  const Session session = RunScript(root, "", {"--frames", "0"});
  ExpectRanClean(session);
  EXPECT_TRUE(session.trace.frames.empty());
  EXPECT_EQ(session.trace.end, "frames");
  EXPECT_EQ(session.trace.endFrames, 0);
}

// ---- determinism -------------------------------------------------------------------------------

TEST(Determinism, TheSameInputsGiveTheSameTraceByteForByte) {
  ScriptBuilder script = SolveScript(kRecordLevel, 10);
  script.Tap("a").Wait(5).Tap("a").LeaveToTitle().Tap("b").Release("up").Release("down");
  std::string traces[2];
  for (std::string& trace : traces) {
    GameRoot root;
    TempDir work;
    WriteFile(work.File("s"), script.Text());
    const RunResult run = RunProgram({GameBinary(), "--headless", "--root", root.Path(), "--script",
                                      work.File("s"), "--trace", "-"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    trace = run.out;
  }
  EXPECT_FALSE(traces[0].empty());
  EXPECT_EQ(traces[0], traces[1]);
}

}  // namespace
}  // namespace e2e
