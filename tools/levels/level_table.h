// The level table "levels.dat" in the game's layout: 100 levels of 8 x 8 cells in 6400 bytes. The
// table allows only 0 and 1 per cell; the game counts any non-zero byte as on when a level starts.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "assets/level_table.h"
#include "tools/levels/solver.h"

namespace rz::levels {

inline constexpr const char* kLevelEntryName = "levels.dat";

// The game's own table: LevelCount levels in LevelTableBytes bytes, cell (x, y) of level L at
// LevelCellOffset(x, y, L) (assets/level_table.h).
using LevelTable = std::array<uint8_t, LevelTableBytes>;

// Level `level` of the table, every non-zero byte taken as on.
Board LevelBoard(const LevelTable& table, int level);
// Writes the board's 64 cells into the table as 0 and 1 bytes.
void StoreLevel(LevelTable& table, int level, Board board);

// True when every cell byte of the level is 0 or 1, the only values the table allows.
bool LevelCellsAreBinary(const LevelTable& table, int level);
// The level's fewest-flip solution as the game plays it, any non-zero byte on: nullopt when the
// board is unsolvable.
std::optional<FlipSet> SolveLevel(const LevelTable& table, int level);

// What makes a table unfit for the game, one message per fault: a cell byte other than 0 or 1, a
// level 0 to 98 (the ones offered for play) that is unsolvable, empty or the same as another of
// them, and an unsolvable level 99. Empty when the table is sound.
std::vector<std::string> FindTableFaults(const LevelTable& table);

// Reads a table from a 6400-byte levels.dat file, or from the "levels.dat" entry of a pack
// directory (6400 bytes from the entry's first byte, as the game reads it). Throws
// std::runtime_error naming the file and the fault.
LevelTable LoadLevelTable(const std::filesystem::path& fileOrPackDir);
// Writes the 6400 bytes to `path`, through a temporary beside it that is renamed into place, so a
// failure leaves the old file (or directory) alone. Throws std::runtime_error naming `path`.
void SaveLevelTable(const LevelTable& table, const std::filesystem::path& path);

}  // namespace rz::levels
