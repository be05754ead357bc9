/*
 * Inverts the game's LevelCellOffset by trying every cell until one gives the offset, so the
 * layout is not written down twice.
 */
#include "tools/common/level_cell.h"

#include "assets/level_table.h"

namespace rz::tools {

LevelCell CellAtOffset(std::size_t offset) {
  for (int level = 0; level < LevelCount; ++level) {
    for (int x = 0; x < 8; ++x) {
      for (int y = 0; y < 8; ++y) {
        if (std::size_t(LevelCellOffset(x, y, level)) == offset) return LevelCell{level, x, y};
      }
    }
  }
  return LevelCell{};
}

}  // namespace rz::tools
