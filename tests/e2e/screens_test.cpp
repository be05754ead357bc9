// The screens' edge cases as tables: a script placed around one frame of a screen and the trace
// values expected at frames relative to it.
#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "tests/e2e/session.h"

namespace e2e {
namespace {

// One trace value by name, as text: numbers in decimal, sounds joined with commas.
std::string Field(const TraceFrame& frame, const std::string& name) {
  // The cell's left edge, not its index: the tables expect 22 per cell, so cell 3 reads "66" and
  // cell 7, the last, "154". While a move runs the value lies between two such multiples.
  if (name == "x") return std::to_string(frame.selector[0]);
  if (name == "y") return std::to_string(frame.selector[1]);
  if (name == "stepX") return std::to_string(frame.selector[2]);
  if (name == "stepY") return std::to_string(frame.selector[3]);
  // Counts down the frames of a move in progress: 4 in the frame that starts it, 0 once the
  // selector rests on a cell.
  if (name == "stepsLeft") return std::to_string(frame.selector[4]);
  // The screen that ran in this frame, while "screen" below is the one it leaves for the next.
  // They differ in the frame of a switch: A pressed at +0 in play gives screen 3 at +1, and ran
  // turns 3 only at +2.
  if (name == "ran") return std::to_string(frame.ran);
  // The tables use 0 for the title, 1 for the level select, 2 for play and 3 for help.
  if (name == "screen") return std::to_string(frame.screen);
  if (name == "state") return std::to_string(frame.state);
  if (name == "level") return std::to_string(frame.level);
  if (name == "flips") return std::to_string(frame.flips);
  if (name == "playFrames") return std::to_string(frame.playFrames);
  if (name == "seconds") return std::to_string(frame.seconds);
  // May be negative. The level that B or Start begins is this value plus 2, so -2 stands for level
  // 0 and 96 for level 98.
  if (name == "listTop") return std::to_string(frame.listTop);
  if (name == "quit") return std::to_string(frame.quit);
  if (name == "sounds") {
    std::string joined;
    // The order in the trace is kept, so "select,click" does not match the same two sounds the
    // other way round. A frame without sounds gives "", which is how a table asks for silence.
    for (const std::string& sound : frame.sounds) joined += (joined.empty() ? "" : ",") + sound;
    return joined;
  }
  // The recorded failure matters more than the returned text: without it, a misspelled field name
  // with an expected value of "" would pass.
  ADD_FAILURE() << "no trace field " << name;
  return "";
}

// "+K event" lines become "P+K event".
std::string Relative(const std::string& events, int base) {
  // Each line needs a plus sign, a number, a space and the event. With a base of 50, "+10 down b"
  // has its space at index 3, so the two characters after the sign give 10 and the result is "60
  // down b". Several lines may share an offset; their order is kept.
  std::istringstream in(events);
  std::string line;
  std::string out;
  while (std::getline(in, line)) {
    // An empty event text is allowed and gives an empty script, as in the title case that only
    // listens for the startup sound.
    if (line.empty()) continue;
    EXPECT_EQ(line[0], '+') << line;
    const size_t space = line.find(' ');
    // The space itself is carried over with the rest of the line, so none is added here. A line
    // without a space makes substr throw, which ends the test.
    out += std::to_string(base + std::stoi(line.substr(1, space - 1))) + line.substr(space) + "\n";
  }
  return out;
}

// One check of one field in one frame. The value is text, so that numbers and lists of sounds go
// through the same comparison with Field.
struct Expect {
  int offset;  // frame relative to the base frame
  const char* field;
  std::string value;
};

// A sequence of one field over consecutive frames from an offset on.
std::vector<Expect> Series(int firstOffset, const char* field, const std::vector<int>& values) {
  // Series(1, "x", {0, 5}) becomes two checks: x is "0" at +1 and "5" at +2. Repeating a value at
  // the end of a list therefore proves that the field stays put, not just that it arrived.
  std::vector<Expect> expects;
  for (size_t i = 0; i < values.size(); ++i) {
    expects.push_back(Expect{firstOffset + static_cast<int>(i), field, std::to_string(values[i])});
  }
  return expects;
}

// The first list is taken by value because it is extended and returned. Both lists may speak of
// the same frames; the order only decides which mismatch is reported first.
std::vector<Expect> Join(std::vector<Expect> a, const std::vector<Expect>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Checks one finished run against a table. The ASSERT lines leave only this function, so a caller
// goes on with whatever follows the call.
void CheckExpectations(const Session& session, int base, const std::vector<Expect>& expects) {
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  for (const Expect& expect : expects) {
    const int frame = base + expect.offset;
    // Frames are numbered from 1, so the last valid number equals the size. A run that ended too
    // early fails here, before a frame it never wrote is looked up.
    ASSERT_LE(frame, static_cast<int>(session.trace.frames.size())) << "frame " << frame;
    // A mismatch does not stop the loop, so one run shows how a whole series went wrong.
    EXPECT_EQ(Field(session.trace.Frame(frame), expect.field), expect.value)
        << expect.field << " at base" << (expect.offset >= 0 ? "+" : "") << expect.offset
        << " (frame " << frame << ")";
  }
}

// ---- play: the selector ------------------------------------------------------------------------

struct PlayCase {
  // Also becomes the last part of the test's name, so it must be unique within its table and keep
  // to characters GoogleTest accepts there: no spaces or punctuation.
  const char* name;
  int cellX, cellY;  // the selector's cell when the events start
  std::string events;
  std::vector<Expect> expects;
};

// Shared by the selector, key and flip cases. Their tables expect positions, flip counts and
// changed cells, not a level number.
constexpr int kPlayLevel = 5;

// GoogleTest finds this by the type of its argument and prints the name in a failure. Without it
// the row would be shown as raw bytes.
void PrintTo(const PlayCase& row, std::ostream* out) { *out << row.name; }

class PlayScreen : public ::testing::TestWithParam<PlayCase> {};

// Each row plays in a fresh game root, so nothing a previous row saved can reach it. The script
// first brings the selector to the row's cell, and only then do the row's events begin.
TEST_P(PlayScreen, TraceFollowsTheRules) {
  const PlayCase& row = GetParam();
  ScriptBuilder script;
  script.StartLevelFromTitle(kPlayLevel).SelectorTo(row.cellX, row.cellY).Wait(2);
  // Taken after the wait, so that the selector is at rest at +0. An event at +0 shows its effect
  // at +1: Start pressed at +0 leaves flips at 0 in that frame and makes it 1 in the next.
  const int base = script.Cursor();
  GameRoot root;
  // The run has to outlast the highest offset a row checks. That is +13 in these tables; a row
  // that looks beyond +40 needs a longer run.
  const Session session = RunScript(root, script.Text() + Relative(row.events, base),
                                    {"--frames", std::to_string(base + 40)});
  CheckExpectations(session, base, row.expects);
}

// A move covers 22 in four frames: three steps of 5 and a last one of 7 that snaps to the cell.
// From x = 0 with Right pressed at +0, the move starts at +1 (stepsLeft 4, x still 0), then x
// reads 5, 10, 15 and 22 at +5. Leftwards the same steps give 66, 61, 56, 51, 44. If several
// directions are held, Left is tried before Right, and Right before Up and Down; a direction
// blocked by the edge gives way to the next.
INSTANTIATE_TEST_SUITE_P(
    Selector, PlayScreen,
    ::testing::Values(
        // Held from frame +1 on: the selector as drawn in frames +1, +2, ... is the trace's x of
        // the frame before.
        PlayCase{"HoldingRightFromRest", 0, 0, "+0 down right\n",
                 Series(0, "x", {0, 0, 5, 10, 15, 22, 27, 32, 37, 44, 49})},
        PlayCase{"AMoveRunsFourFramesAndSnaps", 0, 0, "+0 down right\n+1 up right\n",
                 Join(Series(1, "stepsLeft", {4, 3, 2, 1, 0, 0}), Series(1, "x", {0, 5, 10, 15, 22, 22}))},
        PlayCase{"LeftMovesBack", 3, 0, "+0 down left\n",
                 Series(0, "x", {66, 66, 61, 56, 51, 44, 39})},
        PlayCase{"DownThenUp", 0, 0, "+0 down down\n+4 up down\n+4 down up\n+8 up up\n",
                 Series(1, "y", {0, 5, 10, 15, 22, 17, 12, 7, 0, 0, 0})},
        // Still held when a move snaps: the next move starts in the same frame.
        PlayCase{"HeldAtTheSnapMovesOn", 0, 0, "+0 down down\n+5 up down\n",
                 Series(1, "y", {0, 5, 10, 15, 22, 27, 32, 37, 44, 44})},
        PlayCase{"RightAtTheRightEdgeStartsNoMove", 7, 0, "+0 down right\n",
                 Join(Series(1, "x", {154, 154, 154, 154, 154}), Series(1, "stepsLeft", {0, 0, 0, 0, 0}))},
        PlayCase{"LeftAtTheLeftEdgeStartsNoMove", 0, 3, "+0 down left\n",
                 Join(Series(1, "x", {0, 0, 0, 0}), Series(1, "stepsLeft", {0, 0, 0, 0}))},
        PlayCase{"UpAtTheTopStartsNoMove", 4, 0, "+0 down up\n",
                 Join(Series(1, "y", {0, 0, 0, 0}), Series(1, "stepsLeft", {0, 0, 0, 0}))},
        PlayCase{"DownAtTheBottomStartsNoMove", 4, 7, "+0 down down\n",
                 Join(Series(1, "y", {154, 154, 154, 154}), Series(1, "stepsLeft", {0, 0, 0, 0}))},
        PlayCase{"ABlockedLeftLetsDownMove", 0, 0, "+0 down left\n+0 down down\n",
                 Join(Series(1, "x", {0, 0, 0, 0, 0}), Series(1, "y", {0, 5, 10, 15, 22}))},
        PlayCase{"LeftWinsOverRight", 2, 2, "+0 down right\n+0 down left\n",
                 Series(1, "x", {44, 39, 34, 29, 22})},
        PlayCase{"RightWinsOverUpAndDown", 2, 2, "+0 down up\n+0 down down\n+0 down right\n",
                 Join(Series(1, "x", {44, 49}), Series(1, "y", {44, 44}))},
        // A move left half done when A opens help completes in the first frames after the return.
        PlayCase{"AMoveHalfDoneCompletesAfterHelp", 0, 0,
                 "+0 down right\n+1 up right\n+2 down a\n+3 up a\n+10 down b\n+11 up b\n",
                 {{3, "x", "10"}, {3, "screen", "3"}, {4, "ran", "3"}, {10, "x", "10"},
                  {11, "ran", "3"}, {11, "screen", "2"}, {12, "ran", "2"}, {12, "x", "15"},
                  {13, "x", "22"}, {13, "stepsLeft", "0"}}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// Start acts only at rest and only if still held. With Right held from cell 0, moves snap at +5,
// +9 and +13, and the first two start the next move at once. Right is released at +12, so the flip
// comes at +13 with x at 66; one frame earlier x is 44 + 15 = 59. Where A or B comes with Start,
// the flip still happens in the frame that leaves the screen, which is why those rows expect both
// a new screen and a count of 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, PlayScreen,
    ::testing::Values(
        PlayCase{"StartFlipsAtRest", 2, 2, "+0 down start\n+1 up start\n",
                 {{0, "flips", "0"}, {1, "flips", "1"}, {1, "sounds", "click"}, {2, "flips", "1"}}},
        PlayCase{"AStartTapWithinOneFrameIsLost", 2, 2, "+0 down start\n+0 up start\n",
                 Series(0, "flips", {0, 0, 0, 0})},
        // Start waits while the selector moves, and flips once the move is done.
        PlayCase{"StartWaitsForTheMove", 2, 2, "+0 down right\n+1 up right\n+1 down start\n",
                 Join(Series(1, "flips", {0, 0, 0, 0, 1, 1}), {{5, "x", "66"}, {5, "sounds", "click"}})},
        PlayCase{"StartWaitsWhileADirectionKeepsTheSelectorMoving", 0, 2,
                 "+0 down right\n+1 down start\n+12 up right\n",
                 Join(Series(1, "flips", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
                      {{12, "x", "59"}, {13, "x", "66"}, {13, "sounds", "click"}})},
        PlayCase{"AStartReleasedDuringTheMoveIsWithdrawn", 2, 2,
                 "+0 down right\n+1 up right\n+1 down start\n+3 up start\n",
                 Series(1, "flips", {0, 0, 0, 0, 0, 0, 0, 0})},
        PlayCase{"AAndStartInOneFrameFlipAndOpenHelp", 2, 2, "+0 down a\n+0 down start\n+1 up a\n+1 up start\n",
                 {{1, "flips", "1"}, {1, "screen", "3"}, {1, "sounds", "select,click"}, {2, "ran", "3"},
                  {2, "flips", "1"}}},
        PlayCase{"BAndStartInOneFrameFlipAndLeave", 2, 2, "+0 down b\n+0 down start\n+1 up b\n+1 up start\n",
                 {{1, "flips", "1"}, {1, "screen", "0"}, {2, "ran", "0"}}},
        // A is taken and B waits: help takes the B at once and play resumes.
        PlayCase{"AAndBInOneFrameOpenHelpThenReturn", 2, 2, "+0 down a\n+0 down b\n",
                 {{1, "screen", "3"}, {2, "ran", "3"}, {2, "screen", "2"}, {3, "ran", "2"}}},
        PlayCase{"HelpReturnsWithA", 2, 2, "+0 down a\n+1 up a\n+5 down a\n+6 up a\n",
                 {{1, "screen", "3"}, {5, "ran", "3"}, {6, "ran", "3"}, {6, "screen", "2"},
                  {6, "sounds", "select"}, {7, "ran", "2"}}},
        PlayCase{"HelpReturnsWithB", 2, 2, "+0 down a\n+1 up a\n+5 down b\n+6 up b\n",
                 {{1, "screen", "3"}, {6, "ran", "3"}, {6, "screen", "2"}, {7, "ran", "2"}}},
        PlayCase{"HelpIgnoresStartAndDirections", 2, 2,
                 "+0 down a\n+1 up a\n+3 down start\n+3 down right\n+4 up start\n+6 up right\n",
                 Join(Series(2, "ran", {3, 3, 3, 3, 3, 3}), Join(Series(2, "x", {44, 44, 44, 44, 44, 44}),
                                                                  Series(2, "flips", {0, 0, 0, 0, 0, 0})))},
        PlayCase{"BLeavesForTheTitle", 2, 2, "+0 down b\n+1 up b\n",
                 {{1, "screen", "0"}, {1, "sounds", "select"}, {2, "ran", "0"}, {2, "sounds", ""}}}),
    [](const ::testing::TestParamInfo<PlayCase>& info) { return std::string(info.param.name); });

// ---- play: the shape of a flip -----------------------------------------------------------------

struct FlipCase {
  // The cell the selector stands on when it flips; the set below holds the cells expected to
  // differ afterwards, itself included.
  int x, y;
  std::set<std::pair<int, int>> changed;
};

void PrintTo(const FlipCase& row, std::ostream* out) { *out << "(" << row.x << ", " << row.y << ")"; }

class FlipShapes : public ::testing::TestWithParam<FlipCase> {};

// Both ends are included: Block(0, 1, 4, 6) is two columns by three rows, six cells. It does no
// clipping, so a row must name bounds that already lie on the 8 by 8 board.
std::set<std::pair<int, int>> Block(int x0, int x1, int y0, int y1) {
  std::set<std::pair<int, int>> cells;
  for (int x = x0; x <= x1; ++x) {
    for (int y = y0; y <= y1; ++y) cells.insert({x, y});
  }
  return cells;
}

// Compares the boards of two neighbouring frames, the last before the flip and the one that took
// it, so the level's starting pattern does not matter.
TEST_P(FlipShapes, AFlipTurnsTheBlockAroundTheSelectorThatLiesOnTheBoard) {
  const FlipCase& row = GetParam();
  ScriptBuilder script;
  script.StartLevelFromTitle(kPlayLevel).SelectorTo(row.x, row.y).Flip();
  const int flipped = script.LastTaken();
  GameRoot root;
  // One frame more than the flip needs, so that the frame which takes it is surely within the run.
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(flipped + 1)});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  const TraceFrame& before = session.trace.Frame(flipped - 1);
  const TraceFrame& after = session.trace.Frame(flipped);
  // Makes sure that the flip fell in exactly the frame the script builder names. Otherwise the two
  // boards could be equal, or differ for another reason, and the sets below would mislead.
  ASSERT_EQ(after.flips, 1);
  std::set<std::pair<int, int>> changed;
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 8; ++y) {
      if (before.Cell(x, y) != after.Cell(x, y)) changed.insert({x, y});
    }
  }
  // Comparing whole sets catches a cell turned beyond the block as well as one left out.
  EXPECT_EQ(changed, row.changed);
}

// Covers the ways the board can cut the 3 by 3 block: a corner leaves 4 cells, an edge 6, and the
// inner cell (4, 4) keeps 9.
INSTANTIATE_TEST_SUITE_P(Cells, FlipShapes,
                         ::testing::Values(FlipCase{0, 0, Block(0, 1, 0, 1)},
                                           FlipCase{3, 0, Block(2, 4, 0, 1)},
                                           FlipCase{4, 4, Block(3, 5, 3, 5)},
                                           FlipCase{7, 7, Block(6, 7, 6, 7)},
                                           FlipCase{0, 5, Block(0, 1, 4, 6)},
                                           FlipCase{7, 2, Block(6, 7, 1, 3)},
                                           FlipCase{5, 7, Block(4, 6, 6, 7)}),
                         [](const ::testing::TestParamInfo<FlipCase>& info) {
                           // Joined with a letter because a comma or bracket is not allowed in a
                           // test name: cell (0, 5) becomes "Cell0x5".
                           return "Cell" + std::to_string(info.param.x) + "x" + std::to_string(info.param.y);
                         });

// ---- the level select screen -------------------------------------------------------------------

struct ListCase {
  const char* name;
  // The list starts at 0 and each release moves it by one, so this is also the listTop expected at
  // +0, as long as it stays within -2 and 96.
  int releasesBefore;  // list moves made first: Down if positive, Up if negative
  std::string events;
  std::vector<Expect> expects;
};

void PrintTo(const ListCase& row, std::ostream* out) { *out << row.name; }

class LevelSelect : public ::testing::TestWithParam<ListCase> {};

TEST_P(LevelSelect, TraceFollowsTheRules) {
  const ListCase& row = GetParam();
  ScriptBuilder script;
  // B on the title opens the level select screen. The moves must come after it, since the list
  // moves only while that screen runs.
  script.Tap("b");
  // At most one of these two loops runs: a positive count skips the second, a negative one the
  // first, and 0 skips both.
  for (int i = 0; i < row.releasesBefore; ++i) script.Release("down");
  for (int i = 0; i > row.releasesBefore; --i) script.Release("up");
  // Lets the last release take effect, so that +0 already shows the moved list.
  script.Wait(1);
  const int base = script.Cursor();
  GameRoot root;
  // HoldingDownMovesOnce looks furthest, up to +23, and the run has to reach that frame.
  const Session session = RunScript(root, script.Text() + Relative(row.events, base),
                                    {"--frames", std::to_string(base + 30)});
  CheckExpectations(session, base, row.expects);
}

// The list moves on a release, not on a press: Down held from +0 and let go at +20 changes listTop
// at +21. If both directions are released in one frame, Up is applied first, and the two limits
// prove it. At -2, Up is stopped and Down then gives -1; at 96, Up gives 95 and Down returns to
// 96. The other order would end at -2 and 95. At 3 both orders give 3, so that row alone could not
// tell.
INSTANTIATE_TEST_SUITE_P(
    List, LevelSelect,
    ::testing::Values(
        ListCase{"FirstVisitStartsTheThirdLevelWithB", 0, "+0 down b\n+1 up b\n",
                 {{0, "listTop", "0"}, {1, "screen", "2"}, {1, "level", "2"}, {1, "sounds", "select"},
                  {2, "ran", "2"}, {2, "playFrames", "1"}, {2, "seconds", "0"}}},
        ListCase{"StartAlsoStartsTheMiddleLevel", 1, "+0 down start\n+1 up start\n",
                 {{0, "listTop", "1"}, {1, "screen", "2"}, {1, "level", "3"}}},
        ListCase{"UpTwiceBringsLevelZeroToTheMiddle", 0, "+0 down up\n+0 up up\n+1 down up\n+1 up up\n",
                 Series(0, "listTop", {0, -1, -2, -2})},
        ListCase{"UpStopsAtMinusTwo", -2, "+0 down up\n+0 up up\n+2 down b\n+3 up b\n",
                 {{0, "listTop", "-2"}, {1, "listTop", "-2"}, {3, "level", "0"}}},
        ListCase{"DownStopsAt96AndStartsLevel98", 96, "+0 down down\n+0 up down\n+2 down b\n+3 up b\n",
                 {{0, "listTop", "96"}, {1, "listTop", "96"}, {3, "level", "98"}}},
        ListCase{"HoldingDownMovesOnce", 0, "+0 down down\n+20 up down\n",
                 Join(Series(0, "listTop", {0, 0, 0, 0}), Series(20, "listTop", {0, 1, 1, 1}))},
        ListCase{"UpAndDownInOneFrameCancel", 3, "+0 down up\n+0 up up\n+0 down down\n+0 up down\n",
                 Series(0, "listTop", {3, 3, 3})},
        ListCase{"AtMinusTwoOnlyTheDownStep", -2, "+0 down up\n+0 up up\n+0 down down\n+0 up down\n",
                 Series(0, "listTop", {-2, -1, -1})},
        ListCase{"AtNinetySixTheyCancelToo", 96, "+0 down up\n+0 up up\n+0 down down\n+0 up down\n",
                 Series(0, "listTop", {96, 96, 96})},
        ListCase{"ABackToTheTitle", 0, "+0 down a\n+1 up a\n",
                 {{1, "screen", "0"}, {1, "sounds", "select"}, {2, "ran", "0"}, {2, "quit", "0"}}},
        // A is taken first and B stays latched: the title takes it on its first frame.
        ListCase{"AAndBInOneFrameGoBackThenForth", 0, "+0 down a\n+0 down b\n",
                 {{1, "screen", "0"}, {2, "ran", "0"}, {2, "screen", "1"}, {3, "ran", "1"}}},
        // The list moves in the frame that starts a level, for the next visit.
        ListCase{"AReleaseWithBStartsTheOldMiddleAndMovesTheList", 0,
                 "+0 down b\n+0 down down\n+0 up down\n+1 up b\n",
                 {{1, "level", "2"}, {1, "listTop", "1"}}}),
    [](const ::testing::TestParamInfo<ListCase>& info) { return std::string(info.param.name); });

// ---- the title screen, from frame 1 on ---------------------------------------------------------

struct TitleCase {
  const char* name;
  std::string events;  // "+0" is frame 1, the first title frame
  std::vector<Expect> expects;
  const char* end;  // how the run ends by itself
};

void PrintTo(const TitleCase& row, std::ostream* out) { *out << row.name; }

class TitleScreen : public ::testing::TestWithParam<TitleCase> {};

// Needs no script builder: the game opens on the title, so the events are placed from frame 1
// directly and the table's offsets count from there too.
TEST_P(TitleScreen, TraceFollowsTheRules) {
  const TitleCase& row = GetParam();
  GameRoot root;
  // The limit only ends the rows that do not quit; the others stop by themselves well before it.
  const Session session = RunScript(root, Relative(row.events, 1), {"--frames", "30"});
  CheckExpectations(session, 1, row.expects);
  // "frames" means that the run used up its 30 frames, "quit" that the game ended it. Without this
  // check, a game that set its quit flag but kept running would pass.
  EXPECT_EQ(session.trace.end, row.end);
}

// The rows set two kinds of input apart. A button pressed and released within one frame is lost,
// while a released direction stays latched until a screen takes it. For a quit, the values at +1
// also prove that the quitting frame itself is in the trace, as CheckExpectations fails on a frame
// past its end.
INSTANTIATE_TEST_SUITE_P(
    Title, TitleScreen,
    ::testing::Values(
        TitleCase{"StartupSoundOnceAndFirst", "",
                  Join({{0, "sounds", "startup"}, {0, "ran", "0"}}, Series(1, "playFrames", {0, 0})),
                  "frames"},
        TitleCase{"StartupSoundNeverAgain", "+0 down b\n+1 up b\n+3 down a\n+4 up a\n",
                  {{0, "sounds", "startup"}, {1, "sounds", "select"}, {1, "screen", "1"},
                   {4, "sounds", "select"}, {4, "screen", "0"}, {5, "ran", "0"}, {5, "sounds", ""}},
                  "frames"},
        TitleCase{"AQuitsAndTheFrameIsStillPresented", "+0 down a\n+1 up a\n",
                  {{1, "quit", "1"}, {1, "screen", "0"}, {1, "sounds", "select"}}, "quit"},
        TitleCase{"AAndBInOneFrameQuit", "+0 down a\n+0 down b\n",
                  {{1, "quit", "1"}, {1, "screen", "0"}, {1, "sounds", "select"}}, "quit"},
        TitleCase{"ATapWithinOneFrameIsLost", "+0 down a\n+0 up a\n",
                  Join(Series(1, "quit", {0, 0, 0}), Series(1, "screen", {0, 0, 0})), "frames"},
        TitleCase{"HoldingBSwitchesOnce", "+0 down b\n",
                  Join(Series(1, "screen", {1, 1, 1}), Series(2, "ran", {1, 1})), "frames"},
        TitleCase{"StartAndDirectionsAreIgnored",
                  "+0 down start\n+0 down right\n+0 down down\n+1 up start\n+1 up right\n",
                  {{1, "screen", "0"}, {2, "screen", "0"}, {3, "screen", "0"}, {1, "sounds", ""},
                   {2, "sounds", ""}, {2, "listTop", "0"}},
                  "frames"},
        // The title does not take releases: the list moves on the first level select frame.
        TitleCase{"AReleaseOnTheTitleWaitsForTheList",
                  "+0 down down\n+0 up down\n+3 down b\n+4 up b\n",
                  {{3, "listTop", "0"}, {4, "screen", "1"}, {5, "ran", "1"}, {5, "listTop", "1"},
                   {6, "listTop", "1"}},
                  "frames"}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

// A release of Down made while moving the selector is still latched when the level select screen
// comes back: its first frame moves the list.
TEST(Flow, ADownReleasedInPlayMovesTheListOnTheNextLevelSelectVisit) {
  ScriptBuilder script;
  // Level 2 is the middle one while listTop is 0, so the list stands at 0 when the level starts,
  // and the later 1 can be put down to the Down released in play.
  script.StartLevelFromTitle(2).Move("down").Wait(2).LeaveToTitle();
  script.Tap("b");
  const int firstListFrame = script.Cursor();
  GameRoot root;
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(firstListFrame + 3)});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  // Still the title's frame, the one that took B: the latched release has not moved the list yet.
  EXPECT_EQ(session.trace.Frame(firstListFrame - 1).listTop, 0);
  EXPECT_EQ(session.trace.Frame(firstListFrame).ran, 1);
  EXPECT_EQ(session.trace.Frame(firstListFrame).listTop, 1);
  // Three frames later the value is unchanged, so the latched release was used up by its first
  // move and does not repeat.
  EXPECT_EQ(session.trace.Frame(firstListFrame + 3).listTop, 1);
}

// The selector keeps its cell from level to level.
TEST(Flow, TheSelectorKeepsItsCellWhenANewLevelStarts) {
  ScriptBuilder script;
  // Cell (3, 5) differs from the corner in both directions, so a selector put back to (0, 0) would
  // show in x and in y.
  script.StartLevelFromTitle(2).SelectorTo(3, 5).LeaveToTitle().StartLevelFromTitle(7);
  const int firstPlay = script.FirstPlayFrame();
  GameRoot root;
  const Session session = RunScript(root, script.Text(), {"--frames", std::to_string(firstPlay + 1)});
  ASSERT_EQ(session.run.exitCode, 0) << session.run.err;
  // Checked before the position, so that the cell is known to be read in the new level and not in
  // the one just left.
  EXPECT_EQ(session.trace.Frame(firstPlay).level, 7);
  // Three cells of 22 across; the next line expects five cells down, 5 * 22 = 110.
  EXPECT_EQ(session.trace.Frame(firstPlay).selector[0], 66);
  EXPECT_EQ(session.trace.Frame(firstPlay).selector[1], 110);
}

}  // namespace
}  // namespace e2e
