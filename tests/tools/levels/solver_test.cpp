#include "tools/levels/solver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <initializer_list>
#include <optional>
#include <random>
#include <vector>

namespace rz::levels {
namespace {

FlipSet Cells(std::initializer_list<Cell> cells) {
  FlipSet set = 0;
  for (const Cell& c : cells)
    set |= CellMask(c.x, c.y);
  return set;
}

// The flip sets that change nothing, built from the rule's shape rather than from the solver: along
// one line of 8 cells, flips at 0,1,3,4,6,7 touch every cell twice, so a product of that pattern
// with any set of rows or columns is a null flip set, and these 2^16 sums cover the whole space.
std::vector<FlipSet> NullSpaceByHand() {
  const int line = 0b11011011;
  std::vector<FlipSet> all;
  for (int rows = 0; rows < 256; ++rows) {
    for (int columns = 0; columns < 256; ++columns) {
      FlipSet n = 0;
      for (int y = 0; y < kBoardSide; ++y) {
        for (int x = 0; x < kBoardSide; ++x) {
          const int bit =
              (((line >> x) & 1) & ((rows >> y) & 1)) ^ (((columns >> x) & 1) & ((line >> y) & 1));
          if (bit) n |= CellMask(x, y);
        }
      }
      all.push_back(n);
    }
  }
  return all;
}

// The fewest-flip solution by trying every solution of the board made by `flips`; ties go to the
// solution whose cell list, sorted by (y, x), is smaller.
FlipSet FewestByExhaustion(FlipSet flips) {
  static const std::vector<FlipSet> nulls = NullSpaceByHand();
  FlipSet best = flips;
  for (FlipSet n : nulls) {
    const FlipSet candidate = flips ^ n;
    const int c = CountCells(candidate), b = CountCells(best);
    if (c < b) best = candidate;
    if (c == b) {
      const std::vector<Cell> lc = CellsOf(candidate), lb = CellsOf(best);
      const auto before = [](const Cell& l, const Cell& r) {
        return l.y != r.y ? l.y < r.y : l.x < r.x;
      };
      if (std::lexicographical_compare(lc.begin(), lc.end(), lb.begin(), lb.end(), before))
        best = candidate;
    }
  }
  return best;
}

TEST(FlipRule, TogglesTheBlockClippedToTheBoard) {
  struct Case {
    Cell at;
    FlipSet expected;
  };
  const Case cases[] = {
      {{0, 0}, Cells({{0, 0}, {0, 1}, {1, 0}, {1, 1}})},
      {{7, 7}, Cells({{6, 6}, {7, 6}, {6, 7}, {7, 7}})},
      {{3, 0}, Cells({{2, 0}, {3, 0}, {4, 0}, {2, 1}, {3, 1}, {4, 1}})},
      {{0, 5}, Cells({{0, 4}, {1, 4}, {0, 5}, {1, 5}, {0, 6}, {1, 6}})},
      {{4, 4}, Cells({{3, 3}, {4, 3}, {5, 3}, {3, 4}, {4, 4}, {5, 4}, {3, 5}, {4, 5}, {5, 5}})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FlipMask(c.at.x, c.at.y), c.expected) << "flip at " << c.at.x << "," << c.at.y;
    EXPECT_EQ(ApplyFlips(c.expected, CellMask(c.at.x, c.at.y)), 0u)
        << "a second flip undoes the first";
  }
}

TEST(FlipRule, CellsComeSortedByRowThenColumn) {
  const std::vector<Cell> cells = CellsOf(Cells({{6, 0}, {4, 4}, {1, 2}, {0, 2}}));
  const std::vector<Cell> expected = {{6, 0}, {0, 2}, {1, 2}, {4, 4}};
  EXPECT_EQ(cells, expected);
}

TEST(FlipRule, HasRankFortyNineAndAFifteenDimensionalNullSpace) {
  EXPECT_EQ(FlipRank(), 49);
  EXPECT_EQ(NullSpaceDimension(), 15);
  const std::vector<FlipSet>& basis = NullSpaceBasis();
  ASSERT_EQ(basis.size(), 15u);
  // Each vector changes nothing, and together they are independent (2^15 distinct sums).
  std::vector<FlipSet> sums = {0};
  for (FlipSet n : basis) {
    EXPECT_NE(n, 0u);
    EXPECT_EQ(ApplyFlips(0, n), 0u);
    const std::size_t size = sums.size();
    for (std::size_t i = 0; i < size; ++i)
      sums.push_back(sums[i] ^ n);
  }
  std::sort(sums.begin(), sums.end());
  EXPECT_EQ(std::unique(sums.begin(), sums.end()) - sums.begin(), 1 << 15);
}

TEST(Solver, FindsTheFewestFlips) {
  struct Case {
    const char* what;
    FlipSet made;  // the flips that make the board from all off
    int expected;  // fewest flips, worked out by hand
  };
  const FlipSet rowNull = Cells({{0, 0}, {1, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}});
  const Case cases[] = {
      {"already all off", 0, 0},
      {"one flip inside", Cells({{4, 4}}), 1},
      {"one flip in a corner", Cells({{0, 7}}), 1},
      {"one flip on an edge", Cells({{3, 0}}), 1},
      {"two overlapping flips", Cells({{3, 3}, {4, 3}}), 2},
      {"two diagonal overlapping flips", Cells({{2, 2}, {3, 3}}), 2},
      {"seven flips that do nothing but one", rowNull ^ Cells({{5, 5}}), 1},
      {"the whole board, nine flips tiling it",
       Cells({{1, 1}, {4, 1}, {7, 1}, {1, 4}, {4, 4}, {7, 4}, {1, 7}, {4, 7}, {7, 7}}), 9},
  };
  for (const Case& c : cases) {
    const Board board = ApplyFlips(0, c.made);
    const std::optional<FlipSet> solution = SolveFewest(board);
    ASSERT_TRUE(solution) << c.what;
    EXPECT_EQ(ApplyFlips(board, *solution), 0u) << c.what;
    EXPECT_EQ(CountCells(*solution), c.expected) << c.what;
    EXPECT_EQ(*solution, FewestByExhaustion(c.made)) << c.what;
  }
  EXPECT_EQ(ApplyFlips(
                0, Cells({{1, 1}, {4, 1}, {7, 1}, {1, 4}, {4, 4}, {7, 4}, {1, 7}, {4, 7}, {7, 7}})),
            ~Board(0));
}

TEST(Solver, MatchesAnExhaustiveSearchOnBoardsNeedingManyFlips) {
  // Fixed pseudo-random flip sets of every density; the exhaustive search tries all 2^15 solutions.
  std::mt19937_64 next(12345);  // the engine's output is fixed by the standard
  int most = 0;
  for (int i = 0; i < 12; ++i) {
    FlipSet made = next();
    if (i % 3 == 1) made &= next();  // sparser
    if (i % 3 == 2) made |= next();  // denser
    const Board board = ApplyFlips(0, made);
    const std::optional<FlipSet> solution = SolveFewest(board);
    ASSERT_TRUE(solution);
    EXPECT_EQ(ApplyFlips(board, *solution), 0u);
    EXPECT_EQ(*solution, FewestByExhaustion(made)) << "board " << i;
    most = std::max(most, CountCells(*solution));
  }
  EXPECT_GE(most, 18) << "the cases should include hard boards";
}

TEST(Solver, BreaksTiesTowardTheFirstCellsInRowOrder) {
  // Flips at 0,1,3 of the top row and at 4,6,7 make the same board: both take three flips.
  const FlipSet first = Cells({{0, 0}, {1, 0}, {3, 0}});
  const FlipSet second = Cells({{4, 0}, {6, 0}, {7, 0}});
  ASSERT_EQ(ApplyFlips(0, first), ApplyFlips(0, second));
  EXPECT_EQ(SolveFewest(ApplyFlips(0, second)), first);
}

TEST(Solver, ReportsUnsolvableBoards) {
  // Each board meets a null flip set in an odd number of cells. Every flip meets a null set in an
  // even number (the set's own flips cancel there), so no flips can turn such a board off.
  struct Case {
    const char* what;
    Board board;
    FlipSet witness;
  };
  const FlipSet topRowNull = Cells({{0, 0}, {1, 0}, {3, 0}, {4, 0}, {6, 0}, {7, 0}});
  const FlipSet leftColumnNull = Cells({{0, 0}, {0, 1}, {0, 3}, {0, 4}, {0, 6}, {0, 7}});
  const Case cases[] = {
      {"a single corner cell", CellMask(0, 0), topRowNull},
      {"a single edge cell", CellMask(3, 0), topRowNull},
      {"a single inside cell", CellMask(3, 3),
       Cells({{0, 3}, {1, 3}, {3, 3}, {4, 3}, {6, 3}, {7, 3}})},
      {"a solvable block plus one cell", FlipMask(4, 4) ^ CellMask(0, 6), leftColumnNull},
      {"a full top row", Cells({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}}),
       leftColumnNull},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(ApplyFlips(0, c.witness), 0u) << c.what;
    ASSERT_EQ(CountCells(c.witness & c.board) % 2, 1) << c.what;
    EXPECT_FALSE(SolveFewest(c.board)) << c.what;
  }
}

}  // namespace
// The processor's own cell count (where it has one) and the portable count find the same
// solutions: on solvable boards of every density and on boards that cannot be solved.
TEST(Solver, BothCellCountsFindTheSameSolutions) {
  std::mt19937_64 next(77);
  for (int i = 0; i < 300; ++i) {
    FlipSet made = next();
    if (i % 3 == 1) made &= next() & next();
    if (i % 3 == 2) made |= next();
    const Board board = i % 5 == 4 ? Board(next()) : ApplyFlips(0, made);  // some unsolvable
    const std::optional<FlipSet> portable = SolveFewest(board, CellCounter::Portable);
    EXPECT_EQ(SolveFewest(board, CellCounter::Hardware), portable) << "board " << i;
    EXPECT_EQ(SolveFewest(board), portable) << "board " << i;
  }
}

}  // namespace rz::levels
