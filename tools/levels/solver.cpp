#include "tools/levels/solver.h"

#include <bitset>

namespace rz::levels {
namespace {

// Row reduction of the flip matrix, done once. Row r of `reduced` is an equation over flips (bit j
// = flip j); row r of `transform` says which cells of a board sum to that equation's right side.
struct Elimination {
  uint64_t reduced[kCellCount] = {};
  uint64_t transform[kCellCount] = {};
  int pivotColumn[kCellCount] = {};
  int rank = 0;
  std::vector<FlipSet> nullBasis;

  Elimination() {
    // Equation for cell c: the flips that touch c. The rule is symmetric, so that is FlipMask(c).
    for (int c = 0; c < kCellCount; ++c) {
      reduced[c] = FlipMask(c % kBoardSide, c / kBoardSide);
      transform[c] = uint64_t(1) << c;
    }
    bool isPivot[kCellCount] = {};
    for (int column = 0; column < kCellCount && rank < kCellCount; ++column) {
      int found = -1;
      for (int r = rank; r < kCellCount; ++r) {
        if ((reduced[r] >> column) & 1) {
          found = r;
          break;
        }
      }
      if (found < 0) continue;
      std::swap(reduced[found], reduced[rank]);
      std::swap(transform[found], transform[rank]);
      for (int r = 0; r < kCellCount; ++r) {
        if (r != rank && ((reduced[r] >> column) & 1)) {
          reduced[r] ^= reduced[rank];
          transform[r] ^= transform[rank];
        }
      }
      pivotColumn[rank] = column;
      isPivot[column] = true;
      ++rank;
    }
    // One null vector per free flip: set it, and let each pivot flip cancel what it touches.
    for (int free = 0; free < kCellCount; ++free) {
      if (isPivot[free]) continue;
      FlipSet vector = FlipSet(1) << free;
      for (int r = 0; r < rank; ++r) {
        if ((reduced[r] >> free) & 1) vector |= FlipSet(1) << pivotColumn[r];
      }
      nullBasis.push_back(vector);
    }
  }
};

const Elimination& TheElimination() {
  static const Elimination elimination;
  return elimination;
}

int Parity(uint64_t bits) { return static_cast<int>(std::bitset<64>(bits).count() & 1); }

// Of two solutions of equal size, the one whose sorted cell list is smaller: the first cell at
// which they differ belongs to it.
bool ComesFirst(FlipSet candidate, FlipSet best) {
  const uint64_t difference = candidate ^ best;
  return (candidate & difference & (~difference + 1)) != 0;
}

}  // namespace

Board FlipMask(int x, int y) {
  Board mask = 0;
  for (int dx = -1; dx <= 1; ++dx) {
    for (int dy = -1; dy <= 1; ++dy) {
      const int cx = x + dx;
      const int cy = y + dy;
      if (cx >= 0 && cx < kBoardSide && cy >= 0 && cy < kBoardSide) mask |= CellMask(cx, cy);
    }
  }
  return mask;
}

Board ApplyFlips(Board board, FlipSet flips) {
  for (int c = 0; c < kCellCount; ++c) {
    if ((flips >> c) & 1) board ^= FlipMask(c % kBoardSide, c / kBoardSide);
  }
  return board;
}

std::vector<Cell> CellsOf(FlipSet cells) {
  std::vector<Cell> list;
  for (int c = 0; c < kCellCount; ++c) {
    if ((cells >> c) & 1) list.push_back(Cell{c % kBoardSide, c / kBoardSide});
  }
  return list;
}

int CountCells(uint64_t cells) { return static_cast<int>(std::bitset<64>(cells).count()); }

int FlipRank() { return TheElimination().rank; }

int NullSpaceDimension() { return kCellCount - TheElimination().rank; }

const std::vector<FlipSet>& NullSpaceBasis() { return TheElimination().nullBasis; }

namespace {

// The walk over every solution, in Gray-code order: one basis vector changes per step. Written
// once and inlined into each caller, so that each gets its own way of counting cells.
template <typename Counter>
[[gnu::always_inline]] inline FlipSet FewestOf(FlipSet particular,
                                               const std::vector<FlipSet>& basis, Counter count) {
  FlipSet best = particular;
  int bestCount = count(best);
  FlipSet current = particular;
  const uint32_t combinations = uint32_t(1) << basis.size();
  for (uint32_t i = 1; i < combinations; ++i) {
    current ^= basis[static_cast<std::size_t>(__builtin_ctz(i))];
    const int cells = count(current);
    if (cells < bestCount || (cells == bestCount && ComesFirst(current, best))) {
      best = current;
      bestCount = cells;
    }
  }
  return best;
}

FlipSet FewestPortable(FlipSet particular, const std::vector<FlipSet>& basis) {
  return FewestOf(particular, basis, CountCells);
}

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
#define RZ_HARDWARE_POPCOUNT 1
// The same walk with the processor's population count instruction, for processors that have it.
[[gnu::target("popcnt")]] FlipSet FewestHardware(FlipSet particular,
                                                 const std::vector<FlipSet>& basis) {
  return FewestOf(particular, basis, [](uint64_t cells) { return __builtin_popcountll(cells); });
}
#endif

}  // namespace

bool HardwareCellCountAvailable() {
#ifdef RZ_HARDWARE_POPCOUNT
  static const bool available = __builtin_cpu_supports("popcnt");
  return available;
#else
  return false;
#endif
}

std::optional<FlipSet> SolveFewest(Board board, CellCounter counter) {
  const Elimination& e = TheElimination();
  // Equations past the rank have an empty left side: the board must give them an even sum.
  for (int r = e.rank; r < kCellCount; ++r) {
    if (Parity(e.transform[r] & board)) return std::nullopt;
  }
  FlipSet particular = 0;
  for (int r = 0; r < e.rank; ++r) {
    if (Parity(e.transform[r] & board)) particular |= FlipSet(1) << e.pivotColumn[r];
  }
#ifdef RZ_HARDWARE_POPCOUNT
  if (counter == CellCounter::Hardware && HardwareCellCountAvailable()) {
    return FewestHardware(particular, e.nullBasis);
  }
#else
  (void)counter;
#endif
  return FewestPortable(particular, e.nullBasis);
}

std::optional<FlipSet> SolveFewest(Board board) {
  return SolveFewest(board, CellCounter::Hardware);
}

}  // namespace rz::levels
