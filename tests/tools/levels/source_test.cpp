/*
 * Checks the text form of the levels in both directions: boards are formatted to text, parsed back
 * with their line numbers, and built into a level table. SourceBoards and SourceText supply the
 * valid text, whose fixed layout of ten lines a level lets the tests work out the line of a
 * header. Errors fall in two stages: the parser rejects malformed lines, while the builder, given
 * parsed levels, checks their order, their count and the recorded flips against the solver. The
 * error tests compare the start of each message, so text after it may change freely.
 */
#include "tools/levels/level_source.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rz::levels {
namespace {

// A source of 100 sound levels, level L a flip at cell L % 64 plus, past 63, a corner flip.
std::vector<Board> SourceBoards() {
  std::vector<Board> boards;
  for (int level = 0; level < LevelCount; ++level) {
    FlipSet flips = CellMask(level % 8, level / 8 % 8);
    // The two modulo tests choose one of the four corners: level 64 gets (0,7), 65 gets (7,7), 66
    // gets (0,0) and 67 gets (7,0). The masks are joined with OR, so where both name one cell, as
    // at level 71 with (7,0), a single flip is left instead of none.
    if (level >= 64) flips |= CellMask(level % 2 ? 7 : 0, level % 4 < 2 ? 7 : 0);
    boards.push_back(ApplyFlips(0, flips));
  }
  return boards;
}

std::string SourceText(const std::vector<Board>& boards) {
  std::string text = "; made by the test\n";
  for (std::size_t level = 0; level < boards.size(); ++level)
    text += "\n" + FormatLevel(int(level), boards[level]);
  return text;
}

TEST(LevelSource, FormatsAndParsesTheSameBoards) {
  EXPECT_EQ(FormatLevel(7, FlipMask(0, 0) ^ FlipMask(3, 4)),
            "level 7 flips 2\n"
            "##......\n"
            "##......\n"
            "........\n"
            "..###...\n"
            "..###...\n"
            "..###...\n"
            "........\n"
            "........\n");
  EXPECT_EQ(FormatLevel(0, CellMask(0, 0)).substr(0, 18), "level 0 unsolvable");

  const std::vector<Board> boards = SourceBoards();
  const std::vector<SourceLevel> levels = ParseLevelSource(SourceText(boards), "levels.txt");
  ASSERT_EQ(levels.size(), boards.size());
  for (std::size_t i = 0; i < levels.size(); ++i) {
    EXPECT_EQ(levels[i].index, int(i));
    EXPECT_EQ(levels[i].board, boards[i]);
    EXPECT_EQ(levels[i].line, 3 + 10 * int(i));
  }
  const LevelTable table = BuildLevelTable(levels, "levels.txt");
  for (int level = 0; level < LevelCount; ++level)
    EXPECT_EQ(LevelBoard(table, level), boards[std::size_t(level)]);
}

TEST(LevelSource, AcceptsCommentsBlankLinesAndLineEndSpace) {
  const std::string text =
      "  ; indented comment\r\n\r\n"
      "level 3 flips 1 \r\n"
      "........\r\n........\r\n........\r\n...###..  "
      "\r\n...###..\r\n...###..\r\n........\r\n........\r\n"
      "; after\n"
      "level 4 unsolvable\n"
      "#.......\n........\n........\n........\n........\n........\n........\n........";
  const std::vector<SourceLevel> levels = ParseLevelSource(text, "t.txt");
  ASSERT_EQ(levels.size(), 2u);
  EXPECT_EQ(levels[0].index, 3);
  EXPECT_EQ(levels[0].flips, 1);
  EXPECT_EQ(levels[0].board, FlipMask(4, 4));
  // An unsolvable header leaves the count unset, which differs from a recorded 0.
  EXPECT_EQ(levels[1].flips, std::nullopt);
  EXPECT_EQ(levels[1].board, CellMask(0, 0));
  EXPECT_EQ(levels[1].line, 13);
}

const char* const kRows =
    "........\n........\n........\n........\n........\n........\n........\n........\n";

TEST(LevelSource, RejectsMalformedTextWithFileAndLine) {
  struct Case {
    std::string text;
    std::string expected;  // the start of the message
  };
  // A blank line is skipped between levels but counts as a bad row inside one, and a text that
  // ends early is reported at its last row.
  const Case cases[] = {
      {"lvl 0 flips 0\n", "src.txt:1: expected a level header"},
      {"level 0 flips\n", "src.txt:1: expected a level header"},
      {"level 0 flips 0 extra\n", "src.txt:1: expected a level header"},
      {"level 100 flips 0\n", "src.txt:1: level number '100' is not 0 to 99"},
      {"level -1 flips 0\n", "src.txt:1: level number '-1' is not 0 to 99"},
      {"level 0 flips x\n", "src.txt:1: flip count 'x' is not 0 to 64"},
      {"level 0 flips 65\n", "src.txt:1: flip count '65' is not 0 to 64"},
      {"\nlevel 0 flips 0\n........\n.......\n", "src.txt:4: level 0 row 2: expected 8 cells"},
      {"level 0 flips 0\n.........\n", "src.txt:2: level 0 row 1: expected 8 cells"},
      {"level 0 flips 0\n...x....\n", "src.txt:2: level 0 row 1: expected 8 cells"},
      {"level 0 flips 0\n........\n\n", "src.txt:3: level 0 row 2: expected 8 cells"},
      {"level 0 flips 0\n........\n........\n", "src.txt:3: level 0 ends after 2 of 8 rows"},
      {"level 0 flips 0\n" + std::string(kRows) + "........\n",
       "src.txt:10: board row outside a level"},
  };
  for (const Case& c : cases) {
    try {
      ParseLevelSource(c.text, "src.txt");
      // Reached only when nothing was thrown.
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const SourceError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.expected.size()), c.expected) << error.what();
    }
  }
}

TEST(LevelSource, BuildChecksOrderCountAndRecordedFlips) {
  const std::vector<Board> boards = SourceBoards();
  struct Case {
    const char* what;
    void (*spoil)(std::vector<SourceLevel>&);
    std::string expected;
  };
  const Case cases[] = {
      {"a level out of order",
       [](std::vector<SourceLevel>& l) { std::swap(l[4].index, l[5].index); },
       "src.txt:43: expected level 4, found level 5"},
      {"a missing level", [](std::vector<SourceLevel>& l) { l.pop_back(); },
       "src.txt: holds 99 levels, expected 100"},
      {"a level too many", [](std::vector<SourceLevel>& l) { l.push_back(l.back()); },
       "src.txt:993: expected level 100, found level 99"},
      {"a wrong count", [](std::vector<SourceLevel>& l) { l[10].flips = 2; },
       "src.txt:103: level 10 records 2 flips, but its fewest-flip solution takes 1"},
      {"a count for an unsolvable board",
       [](std::vector<SourceLevel>& l) { l[20].board = CellMask(0, 0); },
       "src.txt:203: level 20 records 1 flips, but it cannot be solved"},
      {"unsolvable recorded for a solvable board",
       [](std::vector<SourceLevel>& l) { l[30].flips.reset(); },
       "src.txt:303: level 30 is recorded unsolvable, but its fewest-flip solution takes 1 flips"},
  };
  for (const Case& c : cases) {
    // Parsed anew for each case, so one case's damage does not carry into the next. The levels
    // keep their line numbers, which is why the extra copy of level 99 is reported at 993.
    std::vector<SourceLevel> levels = ParseLevelSource(SourceText(boards), "src.txt");
    c.spoil(levels);
    try {
      BuildLevelTable(levels, "src.txt");
      ADD_FAILURE() << "built with " << c.what;
    } catch (const SourceError& error) {
      EXPECT_EQ(std::string(error.what()).substr(0, c.expected.size()), c.expected) << error.what();
    }
  }
}

}  // namespace
}  // namespace rz::levels
