// The readable source of the level table, levels.txt. Each level is a header line and 8 rows:
//
//     level 12 flips 7          (or: level 12 unsolvable)
//     ..##....
//     ...                       8 rows of 8 cells, '#' on, '.' off, top row first
//
// Levels come in order 0 to 99. Blank lines and lines starting with ';' may stand between levels.
// The recorded flips are the fewest-flip count, checked against the solver when the table is built.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/levels/level_table.h"
#include "tools/levels/solver.h"

namespace rz::levels {

struct SourceLevel {
  int index = 0;
  std::optional<int> flips;  // the recorded fewest flips; nullopt when recorded unsolvable
  Board board = 0;
  int line = 0;  // line of the header
};

// A fault in a source, with its message already in "file:line: what" form.
class SourceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Parses the text of a source; `fileName` only names it in messages. Checks the syntax only.
std::vector<SourceLevel> ParseLevelSource(const std::string& text, const std::string& fileName);
// Reads and parses a source file.
std::vector<SourceLevel> ReadLevelSource(const std::filesystem::path& path);

// Checks that the source holds levels 0 to 99 in order, each with the fewest flips that the solver
// finds, and lays them out as the table. Throws SourceError.
LevelTable BuildLevelTable(const std::vector<SourceLevel>& levels, const std::string& fileName);

// "level N flips K" for a solution of K flips, "level N unsolvable" without one; no newline.
std::string FormatLevelHeader(int index, const std::optional<FlipSet>& solution);
// The 8 rows, top first, each ending in a newline.
std::string FormatBoardRows(Board board);
// One level in source form: the header with the solver's count, a newline, then the rows.
std::string FormatLevel(int index, Board board);

}  // namespace rz::levels
