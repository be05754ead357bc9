/*
 * Checks the level table from its byte layout up to loading it from disk. The layout tests store
 * and read single cells, the fault tests spoil a sound table and compare the list of faults found,
 * and the loading tests write tables to files and packs and read them back. SoundTable is the
 * shared base: it must itself be free of faults, or the faults expected of a spoiled copy would
 * not match. Tests share no table or directory, so their order does not matter.
 */
#include "tools/levels/level_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/tools/test_files.h"

namespace rz::levels {
namespace {

using rz::testing::PackRecordBytes;
using rz::testing::WriteFile;
using rz::testing::WritePack;

TEST(LevelTableLayout, PlacesEachCellAtItsByte) {
  struct Case {
    int x, y, level;
    std::size_t offset;
  };
  // The byte is (x * 8 + y) * 100 + level: cell (3,5) of level 42 is at 29 * 100 + 42 = 2942. The
  // 100 levels' bytes for one cell lie side by side, and y moves faster than x.
  const Case cases[] = {
      {0, 0, 0, 0}, {0, 1, 0, 100}, {1, 0, 1, 801}, {7, 7, 99, 6399}, {3, 5, 42, 2942},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LevelCellOffset(c.x, c.y, c.level), c.offset);
    // Storing one cell writes exactly that byte, and reading it back finds exactly that cell.
    LevelTable table{};
    StoreLevel(table, c.level, CellMask(c.x, c.y));
    for (std::size_t i = 0; i < table.size(); ++i) {
      // Stops at the first wrong byte rather than reporting up to 6400 of them.
      ASSERT_EQ(table[i], i == c.offset ? 1 : 0)
          << "byte " << i << " for cell " << c.x << "," << c.y;
    }
    EXPECT_EQ(LevelBoard(table, c.level), CellMask(c.x, c.y));
    for (int other : {0, 1, 98, 99}) {
      if (other != c.level) {
        EXPECT_EQ(LevelBoard(table, other), 0u);
      }
    }
  }
}

TEST(LevelTableLayout, TakesAnyNonZeroByteAsOnButOnlyZeroAndOneAsSound) {
  LevelTable table{};
  StoreLevel(table, 5, FlipMask(4, 4));
  EXPECT_TRUE(LevelCellsAreBinary(table, 5));
  EXPECT_EQ(SolveLevel(table, 5), CellMask(4, 4));
  table[LevelCellOffset(4, 4, 5)] = 2;  // the game starts the level with that cell on
  EXPECT_EQ(LevelBoard(table, 5), FlipMask(4, 4));
  EXPECT_FALSE(LevelCellsAreBinary(table, 5));
  EXPECT_EQ(SolveLevel(table, 5), CellMask(4, 4));
}

// A sound table: level L made of a flip at cell L (and, past 63, two flips), all different.
LevelTable SoundTable() {
  LevelTable table{};
  for (int level = 0; level < LevelCount; ++level) {
    FlipSet flips = CellMask(level % 8, level / 8 % 8);
    // The second flip's column is three on from the first's, modulo 8, so the two never fall on
    // one cell. Level 64 has flips at (0,0) and (3,7), level 99 at (3,4) and (6,6).
    if (level >= 64) flips |= CellMask((level + 3) % 8, 7 - level % 8 / 2);
    StoreLevel(table, level, ApplyFlips(0, flips));
  }
  return table;
}

TEST(TableFaults, FindsEachFaultTheGameWouldSuffer) {
  ASSERT_TRUE(FindTableFaults(SoundTable()).empty());
  struct Case {
    const char* what;
    void (*spoil)(LevelTable&);
    std::vector<std::string> expected;  // the whole list of faults
  };
  // The byte case sets a cell that level 1 already has on, so its board stays the same and no
  // solvability or repeat fault joins the two about the byte. A repeat is reported at the later
  // level.
  const Case cases[] = {
      {"an unsolvable level",
       [](LevelTable& t) { StoreLevel(t, 5, CellMask(0, 0)); },
       {"level 5 is unsolvable"}},
      {"an empty level",
       [](LevelTable& t) { StoreLevel(t, 7, 0); },
       {"level 7 is empty (every cell off)"}},
      {"a repeated level",
       [](LevelTable& t) { StoreLevel(t, 30, LevelBoard(t, 12)); },
       {"level 30 is the same board as level 12"}},
      {"a cell byte of 2",
       [](LevelTable& t) { t[LevelCellOffset(1, 0, 1)] = 2; },
       {"byte 801 (cell 1,0 of level 1) is 2, expected 0 or 1",
        "level 1 has cell bytes other than 0 or 1; the level table allows only 0 and 1 per cell"}},
      {"an unsolvable level 99",
       [](LevelTable& t) { StoreLevel(t, 99, CellMask(7, 7)); },
       {"level 99 is unsolvable"}},
  };
  for (const Case& c : cases) {
    LevelTable table = SoundTable();
    c.spoil(table);
    EXPECT_EQ(FindTableFaults(table), c.expected) << c.what;
  }
}

TEST(TableFaults, LetsLevelNinetyNineBeEmptyOrRepeated) {
  // The select screen never offers level 99; it only has to be solvable.
  LevelTable table = SoundTable();
  StoreLevel(table, 99, 0);
  EXPECT_TRUE(FindTableFaults(table).empty());
  StoreLevel(table, 99, LevelBoard(table, 3));
  EXPECT_TRUE(FindTableFaults(table).empty());
}

TEST(TableFaults, ShowsTheFirstFewBadBytesAndCountsTheRest) {
  LevelTable table = SoundTable();
  for (int x = 0; x < 8; ++x) {
    for (int y = 0; y < 2; ++y)
      table[LevelCellOffset(x, y, 50)] = 7;
  }
  const std::vector<std::string> faults = FindTableFaults(table);
  // 16 bytes are bad: the first 10 have a line each, one line counts the other 6, and one names
  // the level, which makes 12.
  ASSERT_EQ(faults.size(), 12u);
  EXPECT_EQ(faults[10], "6 more bytes other than 0 or 1");
  EXPECT_EQ(
      faults[11],
      "level 50 has cell bytes other than 0 or 1; the level table allows only 0 and 1 per cell");
}

// Copies by range, so zero bytes are kept and do not end the string.
std::string TableBytes(const LevelTable& table) { return std::string(table.begin(), table.end()); }

TEST(LoadLevelTable, ReadsAFileOrThePacksEntry) {
  TempDir dir;
  const LevelTable table = SoundTable();
  SaveLevelTable(table, dir / "levels.dat");
  EXPECT_EQ(LoadLevelTable(dir / "levels.dat"), table);

  // In a pack the entry sits after another one, and the read takes 6400 bytes from its start.
  const std::string index = PackRecordBytes("font.tga", 0) + PackRecordBytes("levels.dat", 10);
  // The last entry runs to the end of the data, 6404 bytes with the tail; a plain file of that
  // length would be refused.
  WritePack(dir / "pack", index, std::string(10, 'x') + TableBytes(table) + "tail");
  EXPECT_EQ(LoadLevelTable(dir / "pack"), table);
}

TEST(LoadLevelTable, NamesTheFileAndTheFault) {
  TempDir dir;
  const std::string table = TableBytes(SoundTable());
  WriteFile(dir / "short.dat", table.substr(0, 6399));
  WriteFile(dir / "long.dat", table + "x");
  // The entry starts at 1 in 6000 bytes of data, which leaves 5999.
  WritePack(dir / "shortpack", PackRecordBytes("levels.dat", 1), table.substr(0, 6000));
  // One letter short of the real name, so a match on a prefix would show up.
  WritePack(dir / "nolevels", PackRecordBytes("levels.da", 0), table);
  std::filesystem::create_directories(dir / "empty");
  // A directory bearing the index's name must be refused as a directory, not taken for a pack.
  std::filesystem::create_directories(dir / "indexfolder" / "vornsel.idx");
  struct Case {
    std::filesystem::path path;
    std::vector<std::string> fragments;
  };
  const Case cases[] = {
      {dir / "short.dat", {(dir / "short.dat").string(), "6399 bytes, expected 6400"}},
      {dir / "long.dat", {(dir / "long.dat").string(), "6401 bytes, expected 6400"}},
      {dir / "missing.dat", {(dir / "missing.dat").string(), "cannot open"}},
      {dir / "shortpack",
       {(dir / "shortpack" / "vornsel.dat").string(), "only 5999 of 6400 bytes"}},
      {dir / "nolevels",
       {(dir / "nolevels" / "vornsel.idx").string(), "no entry named \"levels.dat\""}},
      {dir / "empty", {(dir / "empty").string() + ": is a directory, and holds no pack index"}},
      {dir / "indexfolder", {(dir / "indexfolder" / "vornsel.idx").string() + ": is a directory"}},
  };
  for (const Case& c : cases) {
    try {
      LoadLevelTable(c.path);
      ADD_FAILURE() << "no error for " << c.path;
    } catch (const std::runtime_error& error) {
      for (const std::string& fragment : c.fragments) {
        EXPECT_NE(std::string(error.what()).find(fragment), std::string::npos) << error.what();
      }
    }
  }
}

}  // namespace
}  // namespace rz::levels
