// The play screen's rules straight on the game's state, for boards the default pack does not have.
#include <gtest/gtest.h>

#include "game/frame_loop.h"
#include "game/play_screen.h"
#include "tests/game/no_pack_game.h"

namespace {

constexpr int kLevel = 42;

class PlayRules : public NoPackGame {
 protected:
  void SetUp() override {
    NoPackGame::SetUp();
    Selector = SelectorState{22, 22, 0, 0, 0};
  }

  // One frame as the frame loop runs it, with Start pressed before it.
  void FlipFrame() {
    HandleKeyDown(static_cast<WORD>(KeyCodeList.vkStart));
    PlayScreenFrame();
    if (PlayState == Playing) PlayFrameCount += 1;
    HandleKeyUp(static_cast<WORD>(KeyCodeList.vkStart));
  }
};

// The table counts any non-zero byte as on; a flip must still turn such a cell off.
TEST_F(PlayRules, CellsStoredAsOtherNonZeroBytesAreOnAndFlipOff) {
  for (int x = 0; x <= 2; ++x) {
    for (int y = 0; y <= 2; ++y) LevelTable[LevelCellOffset(x, y, kLevel)] = (x + y) % 2 ? 2 : 0xFF;
  }
  StartLevel(kLevel);
  EXPECT_EQ(CurrentScreen, ScreenPlay);
  EXPECT_EQ(Board[8 * 1 + 1], 1);
  FlipFrame();
  EXPECT_EQ(FlipCount, 1);
  for (int8_t cell : Board) EXPECT_EQ(cell, 0);
  EXPECT_EQ(PlayState, SolvedTimeAndFlips);
  EXPECT_EQ(RecordTable[kLevel].bestFlips, 1);
  EXPECT_EQ(RecordTable[kLevel].bestSeconds, 0);
}

// A board that starts all off is not solved until a flip leaves it all off again.
TEST_F(PlayRules, AnEmptyLevelIsPlayedUntilAFlipEmptiesItAgain) {
  StartLevel(kLevel);
  PlayScreenFrame();
  EXPECT_EQ(PlayState, Playing);
  FlipFrame();
  EXPECT_EQ(PlayState, Playing);
  EXPECT_EQ(Board[0], 1);
  FlipFrame();
  EXPECT_EQ(PlayState, SolvedTimeAndFlips);
  EXPECT_EQ(FlipCount, 2);
}

// Starting a level resets the count, the clock and the state, and leaves the selector alone.
TEST_F(PlayRules, StartLevelResetsTheLevelButNotTheSelector) {
  FlipCount = 12;
  PlayFrameCount = 500;
  PlayState = GameOver;
  Selector = SelectorState{49, 44, 5, 0, 2};
  LevelTable[LevelCellOffset(7, 6, kLevel)] = 1;
  StartLevel(kLevel);
  EXPECT_EQ(FlipCount, 0);
  EXPECT_EQ(PlayFrameCount, 0);
  EXPECT_EQ(PlayState, Playing);
  EXPECT_EQ(CurrentLevel, kLevel);
  EXPECT_EQ(Board[8 * 7 + 6], 1);
  EXPECT_EQ(Selector.x, 49);
  EXPECT_EQ(Selector.stepsLeft, 2);
}

}  // namespace
