// Making the game's 100 levels: three one-flip lessons, then boards drawn at random and kept when
// their fewest-flip count fits a steadily rising ramp. The same seed always gives the same levels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/levels/solver.h"

namespace rz::levels {

inline constexpr uint64_t kDefaultLevelSeed = 1;

// The fewest flips wanted for each level: 1 for the lessons 0 to 2, then rising from 2 at level 3
// to 24 at level 98; level 99, past the select screen's list, takes 25.
int RampTarget(int level);

// The 100 boards, level 0 first.
std::vector<Board> GenerateLevels(uint64_t seed);

// The whole levels.txt for these boards, with a comment saying how it was made.
std::string FormatLevelSource(const std::vector<Board>& boards, uint64_t seed);

}  // namespace rz::levels
