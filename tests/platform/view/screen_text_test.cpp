/*
 * Checks the sentences that describe each screen by setting the game's own globals, reading them
 * into a view with ReadGameView and passing that to DescribeScreen. Each case gives a small state
 * change and the two texts expected from it. The globals outlive a case, so SetUpGame has to run
 * before each change. The two texts differ only during play, where the live one leaves out the
 * seconds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "assets/records.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "platform/view/game_view.h"
#include "platform/view/screen_text.h"

namespace {

// A game between frames: the title, untouched records, level 0 unplayed, an empty board.
void SetUpGame() {
  CurrentScreen = ScreenTitle;
  LevelListTop = 0;
  ResetRecords();
  CurrentLevel = 0;
  PlayFrameCount = 0;
  FlipCount = 0;
  PlayState = Playing;
  std::memset(Board, 0, sizeof Board);
}

// The state function runs on top of SetUpGame, so it sets only what differs from the title
// screen's defaults.
struct Case {
  const char* what;
  std::function<void()> state;
  std::string label;
  std::string live;
};

TEST(ScreenText, SaysWhatEachScreenShows) {
  const std::vector<Case> cases = {
      {"the title", [] {}, "RazezAde, a puzzle of lights. B plays, A quits.",
       "RazezAde, a puzzle of lights. B plays, A quits."},
      {"the list without a record",
       [] {
         CurrentScreen = ScreenLevelSelect;
         // The chosen level is two rows below the list's top, so a top of -2 chooses index 0,
         // which is read out as level 1.
         LevelListTop = -2;
       },
       "Level select. Level 1 of 99: no record yet.",
       "Level select. Level 1 of 99: no record yet."},
      {"the list's last level with its record",
       [] {
         CurrentScreen = ScreenLevelSelect;
         // The greatest top still leaves the last level in the chosen row: index 98, spoken as
         // level 99.
         LevelListTop = LevelListTopMax;
         RecordTable[98] = {42, 1};
       },
       "Level select. Level 99 of 99: best 42 seconds, 1 flip.",
       "Level select. Level 99 of 99: best 42 seconds, 1 flip."},
      {"play, the clock left out of what is announced",
       [] {
         CurrentScreen = ScreenPlay;
         CurrentLevel = 4;
         // 389 frames at 30 a second are 12 whole seconds. The 29 frames left over must not round
         // it up to 13.
         PlayFrameCount = 30 * 12 + 29;
         FlipCount = 3;
         Board[0] = 1;
         Board[63] = 1;
       },
       "Level 5: 12 seconds, 3 flips, 2 lights on.", "Level 5: 3 flips, 2 lights on."},
      {"one of each",
       [] {
         CurrentScreen = ScreenPlay;
         // Exactly one second, one flip and one light, to check that each noun is singular at 1.
         // The cases below with 0 take the plural.
         PlayFrameCount = 30;
         FlipCount = 1;
         Board[9] = 1;
       },
       "Level 1: 1 second, 1 flip, 1 light on.", "Level 1: 1 flip, 1 light on."},
      {"solved with both records",
       [] {
         CurrentScreen = ScreenPlay;
         PlayFrameCount = 30 * 7;
         FlipCount = 2;
         PlayState = SolvedTimeAndFlips;
       },
       "Level 1 solved in 7 seconds with 2 flips. Best time and fewest flips!",
       "Level 1 solved in 7 seconds with 2 flips. Best time and fewest flips!"},
      {"solved, the time a record",
       [] {
         CurrentScreen = ScreenPlay;
         PlayState = SolvedTime;
       },
       "Level 1 solved in 0 seconds with 0 flips. Best time!",
       "Level 1 solved in 0 seconds with 0 flips. Best time!"},
      {"solved, the flips a record",
       [] {
         CurrentScreen = ScreenPlay;
         PlayState = SolvedFlips;
       },
       "Level 1 solved in 0 seconds with 0 flips. Fewest flips!",
       "Level 1 solved in 0 seconds with 0 flips. Fewest flips!"},
      {"solved, no record",
       [] {
         CurrentScreen = ScreenPlay;
         PlayState = Solved;
       },
       "Level 1 solved in 0 seconds with 0 flips.", "Level 1 solved in 0 seconds with 0 flips."},
      {"lost",
       [] {
         CurrentScreen = ScreenPlay;
         CurrentLevel = 97;
         PlayState = GameOver;
       },
       "Level 98: game over. Try again.", "Level 98: game over. Try again."},
      {"help", [] { CurrentScreen = ScreenHelp; }, "Help. A or B returns to the level.",
       "Help. A or B returns to the level."},
  };
  for (const Case& c : cases) {
    // Without this a case would inherit the screen, records and lit cells of the one before it.
    SetUpGame();
    c.state();
    const platform::view::ScreenText text =
        platform::view::DescribeScreen(platform::view::ReadGameView());
    EXPECT_EQ(text.label, c.label) << c.what;
    EXPECT_EQ(text.live, c.live) << c.what;
  }
}

}  // namespace
