// The puzzle's rule as linear algebra over GF(2): a board is 64 on/off cells, a flip at (x, y)
// toggles the 3 x 3 block around it, clipped to the board. Flips commute and cancel in pairs, so a
// solution is a set of cells to flip, and the fewest-flip solution is a minimum-weight search over
// the solutions of one linear system.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace rz::levels {

inline constexpr int kBoardSide = 8;
inline constexpr int kCellCount = kBoardSide * kBoardSide;

// Bit 8 * y + x is the cell in column x, row y. Ascending bit order is row by row, so cells taken
// in bit order come sorted by y, then x.
using Board = uint64_t;
// The same bit numbering, naming the cells to flip.
using FlipSet = uint64_t;

struct Cell {
  int x;
  int y;
  bool operator==(const Cell& other) const { return x == other.x && y == other.y; }
};

constexpr int CellBit(int x, int y) { return kBoardSide * y + x; }
constexpr Board CellMask(int x, int y) { return Board(1) << CellBit(x, y); }
constexpr bool CellOn(Board board, int x, int y) { return (board >> CellBit(x, y)) & 1; }

// The cells that a flip at (x, y) toggles: 9 inside, 6 on an edge, 4 in a corner.
Board FlipMask(int x, int y);
// The board after making every flip of `flips` (in any order).
Board ApplyFlips(Board board, FlipSet flips);
// The cells of a set, sorted by y, then x.
std::vector<Cell> CellsOf(FlipSet cells);
int CountCells(uint64_t cells);

// Rank of the 64 x 64 flip matrix over GF(2), and the dimension of its null space: the flip sets
// that leave every board as it was. Each solvable board has 2^NullSpaceDimension() solutions.
int FlipRank();
int NullSpaceDimension();
// A basis of that null space.
const std::vector<FlipSet>& NullSpaceBasis();

// The fewest-flip solution of `board` (flips that turn every cell off), or nullopt when the board
// cannot be solved. Among solutions of equal size, the one whose cells come first in (y, x) order.
std::optional<FlipSet> SolveFewest(Board board);

// How the search counts the cells of each candidate: portably, or with the processor's own
// instruction where it has one (chosen when the program runs; elsewhere the portable count is
// used). Both give the same solutions.
enum class CellCounter { Portable, Hardware };
std::optional<FlipSet> SolveFewest(Board board, CellCounter counter);
bool HardwareCellCountAvailable();

}  // namespace rz::levels
