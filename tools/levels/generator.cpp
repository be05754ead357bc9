#include "tools/levels/generator.h"

#include <algorithm>
#include <stdexcept>

#include "tools/levels/level_source.h"
#include "tools/levels/level_table.h"

namespace rz::levels {
namespace {

// splitmix64: our own generator, so the levels do not depend on a library's distributions.
class Random {
 public:
  explicit Random(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  int Below(int n) { return static_cast<int>(Next() % uint64_t(n)); }

 private:
  uint64_t state_;
};

// The eight rotations and reflections of a board; the flip rule looks the same in each.
Board Transform(Board board, int symmetry) {
  Board out = 0;
  for (int y = 0; y < kBoardSide; ++y) {
    for (int x = 0; x < kBoardSide; ++x) {
      if (!CellOn(board, x, y)) continue;
      int tx = (symmetry & 1) ? kBoardSide - 1 - x : x;
      int ty = (symmetry & 2) ? kBoardSide - 1 - y : y;
      if (symmetry & 4) std::swap(tx, ty);
      out |= CellMask(tx, ty);
    }
  }
  return out;
}

// A new level must differ in at least this many cells from every earlier one, in every orientation,
// so no two levels look alike.
constexpr int kMinimumDistance = 8;

bool LooksNew(Board board, const std::vector<Board>& earlier) {
  for (Board other : earlier) {
    for (int symmetry = 0; symmetry < 8; ++symmetry) {
      if (CountCells(Transform(other, symmetry) ^ board) < kMinimumDistance) return false;
    }
  }
  return true;
}

// Spread over the board rather than bunched in one corner: the lit cells span at least 5 x 5, and
// from five flips on they reach every quarter of the board.
bool IsSpread(Board board, int flips) {
  int minX = kBoardSide, maxX = -1, minY = kBoardSide, maxY = -1;
  int quarters = 0;
  for (int y = 0; y < kBoardSide; ++y) {
    for (int x = 0; x < kBoardSide; ++x) {
      if (!CellOn(board, x, y)) continue;
      minX = std::min(minX, x), maxX = std::max(maxX, x);
      minY = std::min(minY, y), maxY = std::max(maxY, y);
      quarters |= 1 << ((x >= kBoardSide / 2) + 2 * (y >= kBoardSide / 2));
    }
  }
  if (maxX - minX < 4 || maxY - minY < 4) return false;
  return flips < 5 || quarters == 0xF;
}

FlipSet RandomFlips(Random& random, int count) {
  FlipSet flips = 0;
  while (CountCells(flips) < count)
    flips |= FlipSet(1) << random.Below(kCellCount);
  return flips;
}

// Lessons: one flip inside the board (a 3 x 3 block), in a corner (2 x 2), on an edge (2 x 3).
Board Lesson(int level, Random& random) {
  switch (level) {
    case 0:
      return FlipMask(2 + random.Below(4), 2 + random.Below(4));
    case 1: {
      const int corner = random.Below(4);
      return FlipMask((corner & 1) * (kBoardSide - 1), (corner >> 1) * (kBoardSide - 1));
    }
    default: {
      const int along = 2 + random.Below(4);
      switch (random.Below(4)) {
        case 0:
          return FlipMask(along, 0);
        case 1:
          return FlipMask(along, kBoardSide - 1);
        case 2:
          return FlipMask(0, along);
        default:
          return FlipMask(kBoardSide - 1, along);
      }
    }
  }
}

}  // namespace

int RampTarget(int level) {
  if (level < 3) return 1;
  if (level >= LevelCount - 1) return 25;
  return 2 + ((level - 3) * 44 + 95) / 190;  // 2 at level 3 to 24 at level 98, rounded
}

std::vector<Board> GenerateLevels(uint64_t seed) {
  Random random(seed);
  std::vector<Board> boards;
  for (int level = 0; level < LevelCount; ++level) {
    if (level < 3) {
      boards.push_back(Lesson(level, random));
      continue;
    }
    const int target = RampTarget(level);
    // Few flips: draw exactly that many. Many: draw any solvable board, most of which need
    // 16 to 22 flips, and wait for one that needs the target.
    constexpr int kAttempts = 2000000;
    int attempt = 0;
    for (; attempt < kAttempts; ++attempt) {
      const FlipSet flips = target <= 16 ? RandomFlips(random, target) : FlipSet(random.Next());
      const Board board = ApplyFlips(0, flips);
      const std::optional<FlipSet> fewest = SolveFewest(board);
      if (!fewest || CountCells(*fewest) != target) continue;
      if (!IsSpread(board, target) || !LooksNew(board, boards)) continue;
      boards.push_back(board);
      break;
    }
    if (attempt == kAttempts) {
      throw std::runtime_error("no board for level " + std::to_string(level) + " with " +
                               std::to_string(target) + " flips");
    }
  }
  return boards;
}

std::string FormatLevelSource(const std::vector<Board>& boards, uint64_t seed) {
  std::string text =
      "; RazezAde levels, 0 to 99: 'level N flips K' (K = fewest flips), then 8 rows, '#' on, '.' "
      "off.\n"
      "; Made by: razezade-levels generate --seed " +
      std::to_string(seed) +
      "\n"
      "; Built into levels.dat by: razezade-levels build levels.txt levels.dat\n";
  for (std::size_t level = 0; level < boards.size(); ++level) {
    text += "\n";
    text += FormatLevel(int(level), boards[level]);
  }
  return text;
}

}  // namespace rz::levels
