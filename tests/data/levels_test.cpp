// The shipped levels: lessons first, a steady climb to hard boards, every level fit to play.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "tools/levels/level_source.h"
#include "tools/levels/level_table.h"

namespace rz::levels {
namespace {

class ShippedLevels : public ::testing::Test {
protected:
    void SetUp() override {
        levels_ = ReadLevelSource(RZ_LEVELS_SOURCE);
        ASSERT_EQ(levels_.size(), std::size_t(LevelCount));
        for (const SourceLevel& level : levels_) {
            const std::optional<FlipSet> solution = SolveFewest(level.board);
            fewest_.push_back(solution ? CountCells(*solution) : -1);
        }
    }
    std::vector<SourceLevel> levels_;
    std::vector<int> fewest_;  // -1: unsolvable
};

TEST_F(ShippedLevels, BuildIntoASoundTable) {
    const LevelTable table = BuildLevelTable(levels_, RZ_LEVELS_SOURCE);  // checks every recorded count
    EXPECT_EQ(FindTableFaults(table), std::vector<std::string>{});
}

TEST_F(ShippedLevels, AreAllSolvableAndDifferent) {
    std::set<Board> seen;
    for (const SourceLevel& level : levels_) {
        EXPECT_GE(fewest_[std::size_t(level.index)], 1) << "level " << level.index << " unsolvable or already off";
        EXPECT_TRUE(seen.insert(level.board).second) << "level " << level.index << " repeats an earlier one";
    }
}

TEST_F(ShippedLevels, OpenWithOneFlipLessonsOfEachKind) {
    // Level 0 a flip inside (a 3 x 3 block), 1 in a corner (2 x 2), 2 on an edge (2 x 3).
    const int cells[] = {9, 4, 6};
    for (int level = 0; level < 3; ++level) {
        EXPECT_EQ(fewest_[std::size_t(level)], 1) << "level " << level;
        EXPECT_EQ(CountCells(levels_[std::size_t(level)].board), cells[level]) << "level " << level;
    }
}

TEST_F(ShippedLevels, RiseSteadilyToTwentyFlipsOrMore) {
    EXPECT_EQ(fewest_[3], 2);
    for (int level = 3; level < LevelCount; ++level) {
        const int rise = fewest_[std::size_t(level)] - fewest_[std::size_t(level - 1)];
        EXPECT_TRUE(rise == 0 || rise == 1) << "level " << level << " after " << level - 1;
    }
    EXPECT_GE(fewest_[LevelCount - 2], 20) << "the last offered level";
    // Each step of the climb lasts a few levels, neither a plateau nor a jump.
    for (int flips = 2; flips <= fewest_[LevelCount - 2]; ++flips) {
        const auto count = std::count(fewest_.begin(), fewest_.end() - 1, flips);
        EXPECT_GE(count, 2) << flips << " flips";
        EXPECT_LE(count, 6) << flips << " flips";
    }
}

}  // namespace
}  // namespace rz::levels
