// The play screen's rules in the real frame loop, for boards the default pack does not have: the
// game's own window and loop on a headless device with no pack, the level reached by its keys.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>

#include "assets/level_table.h"
#include "assets/records.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "shell/keys.h"
#include "tests/shell/main_window.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kLevel = 2;  // the list's middle row at its first top

// What a frame left of the play screen's state.
struct AfterFrame {
  Screen screen;
  PlayStateValue state;
  int32_t level;
  int32_t flips;
  int32_t playFrames;
  SelectorState selector;
  int8_t board[BoardSize][BoardSize];  // [x][y], through the game's BoardCell
};

// The game on a device rooted at an empty folder: no pack, so every level is what the test put
// in the table, and no records file can be written.
class PlayRules : public foundation::HeadlessTest {
 protected:
  void SetUp() override {
    HeadlessTest::SetUp();
    device->SetRoot(root_.Path());
    // As a new process finds the game: the loop's state and the list at its first top.
    CurrentScreen = ScreenTitle;
    QuitRequested = 0;
    PlayFrameCount = 0;
    FrameStartTick = 0;
    FrameClockStarted = 0;
    LevelListTop = 0;
    std::memset(LevelTable, 0, sizeof LevelTable);
    Selector = SelectorState{22, 22, 0, 0, 0};  // at rest on cell (1, 1)
    ASSERT_NE(CreateTestWindow(), nullptr);
  }

  // The key goes down in the present that ends frame `frame`, so frame `frame` + 1 sees it, and
  // up in the next.
  void Tap(int frame, WORD key) {
    device->ScheduleMessage(frame + 2, WM_KEYDOWN, key, 0);
    device->ScheduleMessage(frame + 3, WM_KEYUP, key, 0);
  }

  // B on the title (frame 2), Start on the list (frame 3): frame 4 is the level's first in play.
  void ToTheLevel() {
    Tap(1, static_cast<WORD>(KeyCodeList.vkB));
    Tap(2, static_cast<WORD>(KeyCodeList.vkStart));
  }

  // Runs the game's loop to the end of frame `last` (copy 1 is the black frame, copy 2 the
  // loading frame, copy k + 2 ends frame k), then closes the window as the player would.
  void RunThrough(int last) {
    device->onCopyEnded = [this](int copy) {
      const int frame = copy - 2;
      if (frame < 1) return;
      AfterFrame& seen = frames[frame];
      seen = AfterFrame{CurrentScreen, PlayState, CurrentLevel, FlipCount, PlayFrameCount,
                        Selector,      {}};
      for (int x = 0; x < BoardSize; ++x) {
        for (int y = 0; y < BoardSize; ++y)
          seen.board[x][y] = BoardCell(x, y);
      }
    };
    device->ScheduleClose(last + 2);
    RunGame();
    device->onCopyEnded = nullptr;
    ASSERT_EQ(frames.count(last), 1u) << "the loop ended before frame " << last;
  }

  static bool AllOff(const AfterFrame& seen) {
    for (const auto& column : seen.board) {
      for (int8_t cell : column) {
        if (cell != 0) return false;
      }
    }
    return true;
  }

  TempDir root_;
  std::map<int, AfterFrame> frames;
};

// The table counts any non-zero byte as on; a flip must still turn such a cell off.
TEST_F(PlayRules, CellsStoredAsOtherNonZeroBytesAreOnAndFlipOff) {
  for (int x = 0; x <= 2; ++x) {
    for (int y = 0; y <= 2; ++y)
      LevelTable[LevelCellOffset(x, y, kLevel)] = (x + y) % 2 ? 2 : 0xFF;
  }
  ToTheLevel();
  Tap(4, static_cast<WORD>(KeyCodeList.vkStart));  // the flip, in frame 5
  RunThrough(5);
  const AfterFrame& started = frames[4];
  EXPECT_EQ(started.screen, ScreenPlay);
  EXPECT_EQ(started.level, kLevel);
  EXPECT_EQ(started.board[1][1], 1) << "a byte of 2 is stored as 1";
  EXPECT_EQ(started.board[0][0], 1) << "a byte of 0xFF is stored as 1";
  const AfterFrame& flipped = frames[5];
  EXPECT_EQ(flipped.flips, 1);
  EXPECT_TRUE(AllOff(flipped));
  EXPECT_EQ(flipped.state, SolvedTimeAndFlips);
  EXPECT_EQ(RecordTable[kLevel].bestFlips, 1);
  EXPECT_EQ(RecordTable[kLevel].bestSeconds, 0);
}

// A board that starts all off is not solved until a flip leaves it all off again.
TEST_F(PlayRules, AnEmptyLevelIsPlayedUntilAFlipEmptiesItAgain) {
  ToTheLevel();
  Tap(4, static_cast<WORD>(KeyCodeList.vkStart));
  Tap(6, static_cast<WORD>(KeyCodeList.vkStart));
  RunThrough(7);
  EXPECT_EQ(frames[4].state, Playing);
  EXPECT_TRUE(AllOff(frames[4]));
  EXPECT_EQ(frames[5].state, Playing);
  EXPECT_EQ(frames[5].board[0][0], 1);
  EXPECT_EQ(frames[7].state, SolvedTimeAndFlips);
  EXPECT_EQ(frames[7].flips, 2);
  EXPECT_TRUE(AllOff(frames[7]));
}

// Starting a level resets the count, the clock and the state, and leaves the selector alone.
TEST_F(PlayRules, StartLevelResetsTheLevelButNotTheSelector) {
  FlipCount = 12;
  PlayFrameCount = 500;
  PlayState = GameOver;
  Selector = SelectorState{49, 44, 5, 0, 2};
  LevelTable[LevelCellOffset(7, 6, kLevel)] = 1;
  ToTheLevel();
  RunThrough(3);
  EXPECT_EQ(frames[2].playFrames, 500) << "the title and the list count no play time";
  const AfterFrame& started = frames[3];  // the list's frame, in which Start started the level
  EXPECT_EQ(started.screen, ScreenPlay);
  EXPECT_EQ(started.flips, 0);
  EXPECT_EQ(started.playFrames, 0);
  EXPECT_EQ(started.state, Playing);
  EXPECT_EQ(started.level, kLevel);
  EXPECT_EQ(started.board[7][6], 1);
  EXPECT_EQ(started.selector.x, 49);
  EXPECT_EQ(started.selector.stepsLeft, 2);
}

}  // namespace
