// Which cell of the game's level table a byte holds, worked out from the game's own layout
// (LevelCellOffset in assets/level_table.h), for messages that name the cell.
#pragma once

#include <cstddef>

namespace rz::tools {

struct LevelCell {
  int level = -1;  // -1 when the offset lies outside the table
  int x = 0;
  int y = 0;
};

LevelCell CellAtOffset(std::size_t offset);

}  // namespace rz::tools
