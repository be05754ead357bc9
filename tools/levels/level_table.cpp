/*
 * Moves levels between the byte table that the game stores and the 64-bit boards that the solver
 * takes, checks a whole table, and loads and saves it. LevelBoard and StoreLevel convert one level
 * each way, and both find a cell through LevelCellOffset. Loading checks the length alone, so a
 * table with odd cell bytes still loads; FindTableFaults is the step that judges the contents.
 * Faults in the contents come back as a list, while a failed load or save throws.
 */
#include "tools/levels/level_table.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/disk/output_file.h"
#include "tools/common/game_pack.h"
#include "tools/common/level_cell.h"
#include "tools/common/pack_index.h"
#include "tools/common/read_file.h"

namespace rz::levels {

Board LevelBoard(const LevelTable& table, int level) {
  Board board = 0;
  for (int x = 0; x < kBoardSide; ++x) {
    for (int y = 0; y < kBoardSide; ++y) {
      // Starting from an empty board, each set cell adds its own bit: the cell at x 3, y 2 gives
      // bit 8 * 2 + 3 = 19.
      if (table[LevelCellOffset(x, y, level)] != 0) board |= CellMask(x, y);
    }
  }
  return board;
}

// All 64 cells are written, off ones included, so nothing of the level's earlier contents shows
// through.
void StoreLevel(LevelTable& table, int level, Board board) {
  for (int x = 0; x < kBoardSide; ++x) {
    for (int y = 0; y < kBoardSide; ++y)
      table[LevelCellOffset(x, y, level)] = CellOn(board, x, y) ? 1 : 0;
  }
}

bool LevelCellsAreBinary(const LevelTable& table, int level) {
  for (int x = 0; x < kBoardSide; ++x) {
    for (int y = 0; y < kBoardSide; ++y) {
      if (table[LevelCellOffset(x, y, level)] > 1) return false;
    }
  }
  return true;
}

std::optional<FlipSet> SolveLevel(const LevelTable& table, int level) {
  return SolveFewest(LevelBoard(table, level));
}

std::vector<std::string> FindTableFaults(const LevelTable& table) {
  std::vector<std::string> faults;
  // Bytes first, in table order; a long run of them would only repeat itself, so stop at a few.
  constexpr int kByteFaultsShown = 10;
  int badBytes = 0;
  for (std::size_t offset = 0; offset < table.size(); ++offset) {
    if (table[offset] <= 1) continue;
    // Counting goes on after the tenth message so that the closing line can give the remainder: 13
    // bad bytes make ten messages and "3 more bytes".
    if (++badBytes > kByteFaultsShown) continue;
    const tools::LevelCell cell = tools::CellAtOffset(offset);
    faults.push_back("byte " + std::to_string(offset) + " (cell " + std::to_string(cell.x) + "," +
                     std::to_string(cell.y) + " of level " + std::to_string(cell.level) + ") is " +
                     std::to_string(table[offset]) + ", expected 0 or 1");
  }
  if (badBytes > kByteFaultsShown) {
    faults.push_back(std::to_string(badBytes - kByteFaultsShown) + " more bytes other than 0 or 1");
  }
  constexpr int kPlayable = LevelCount - 1;  // the level select screen offers 0 to 98
  for (int level = 0; level < LevelCount; ++level) {
    const std::string name = "level " + std::to_string(level);
    const Board board = LevelBoard(table, level);
    // A level with bad bytes gets this message in place of a solver verdict, so whether it is
    // solvable is reported only once its bytes are 0 or 1.
    if (!LevelCellsAreBinary(table, level)) {
      faults.push_back(
          name + " has cell bytes other than 0 or 1; the level table allows only 0 and 1 per cell");
    } else if (!SolveFewest(board)) {
      faults.push_back(name + " is unsolvable");
    }
    // Level 99 leaves the loop body here: it has been checked for bytes and solvability, but may
    // be empty or repeat another board.
    if (level >= kPlayable) continue;
    if (board == 0) faults.push_back(name + " is empty (every cell off)");
    // Stopping at the first match keeps it to one message per level: if levels 4, 7 and 9 are
    // equal, 7 and 9 each name level 4.
    for (int earlier = 0; earlier < level; ++earlier) {
      if (LevelBoard(table, earlier) == board) {
        faults.push_back(name + " is the same board as level " + std::to_string(earlier));
        break;
      }
    }
  }
  return faults;
}

LevelTable LoadLevelTable(const std::filesystem::path& fileOrPackDir) {
  LevelTable table{};
  std::error_code error;
  // With an error code this call does not throw; a path that cannot be examined counts as no
  // directory and goes on to the plain file read below.
  if (std::filesystem::is_directory(fileOrPackDir, error)) {
    if (!tools::IsPackDirectory(fileOrPackDir)) {
      throw std::runtime_error(fileOrPackDir.string() +
                               ": is a directory, and holds no pack index " +
                               tools::kPackIndexName);
    }
    // The table as the game reads it: its lookup, then a fixed count from the entry's first byte.
    const std::vector<uint8_t> bytes =
        tools::ReadPackEntryBytes(fileOrPackDir, kLevelEntryName, table.size());
    if (bytes.size() != table.size()) {
      throw std::runtime_error((fileOrPackDir / tools::kPackDataName).string() + ": entry \"" +
                               kLevelEntryName + "\" has only " + std::to_string(bytes.size()) +
                               " of " + std::to_string(table.size()) +
                               " bytes before the end of the file");
    }
    std::copy(bytes.begin(), bytes.end(), table.begin());
    return table;
  }
  // One byte more than a table is enough to tell a file of the wrong size.
  const std::vector<uint8_t> bytes =
      tools::ReadWholeFile(fileOrPackDir, std::size_t(LevelTableBytes) + 1);
  // Short and long files both stop here, so the copy below fills the array exactly.
  if (bytes.size() != std::size_t(LevelTableBytes)) {
    throw std::runtime_error(fileOrPackDir.string() + ": level table is " +
                             std::to_string(bytes.size()) + " bytes, expected " +
                             std::to_string(std::size_t(LevelTableBytes)));
  }
  std::copy(bytes.begin(), bytes.end(), table.begin());
  return table;
}

void SaveLevelTable(const LevelTable& table, const std::filesystem::path& path) {
  // Written beside its name under a fresh name and renamed into place, so that a failed write
  // leaves whatever stood there before; only a regular file is replaced.
  std::string why;
  if (!disk::ReplaceFile(path.string(), table.data(), table.size(), &why))
    throw std::runtime_error(why);
}

}  // namespace rz::levels
