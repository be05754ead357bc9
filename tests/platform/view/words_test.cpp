// The words a player who cannot see the screen hears, from views of the game: the board's cells
// read from the game's own board (stored column by column), the whole board, the list's levels,
// and what is announced as the view changes from one frame to the next.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "assets/records.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"
#include "platform/view/game_view.h"
#include "platform/view/words.h"

namespace {

using platform::view::Announcer;
using platform::view::GameView;
using platform::view::Outcome;
using platform::view::Shown;

// Level 3 in play, cells (column 1, row 0), (column 5, row 3) and (column 7, row 7) on, the
// selector on column 5, row 3, as the game holds it.
GameView ReadLevelInPlay() {
  CurrentScreen = ScreenPlay;
  // A top of 0 chooses index 2, so the list's chosen level and the level in play are both level 3.
  LevelListTop = 0;
  ResetRecords();
  CurrentLevel = 2;
  // 120 frames at 30 a second, spoken as 4 seconds.
  PlayFrameCount = 30 * 4;
  FlipCount = 2;
  PlayState = Playing;
  std::memset(Board, 0, sizeof Board);
  // BoardCell takes the column first, while the view's lit array is indexed by row first.
  BoardCell(1, 0) = 1;
  BoardCell(5, 3) = 1;
  BoardCell(7, 7) = 1;
  // The selector's position is held in pixels, x before y, so cell numbers are multiplied by the
  // cell size.
  Selector = {5 * CellPixels, 3 * CellPixels, 0, 0, 0};
  return platform::view::ReadGameView();
}

TEST(Words, CellsAreTheGameBoardsByRowAndColumn) {
  const GameView view = ReadLevelInPlay();
  struct Case {
    int column;
    int row;
    std::string words;
  };
  // The first two rows pair a lit cell with its mirror image: (1, 0) is on and (0, 1) off, (5, 3)
  // on and (3, 5) off. If rows and columns were swapped anywhere, on and off would trade places.
  // The corners (7, 7) and (0, 0) cannot show that, but they check both ends of the range.
  const std::vector<Case> cases = {
      {1, 0, "row 1, column 2, on"},  {0, 1, "row 2, column 1, off"},
      {5, 3, "row 4, column 6, on"},  {3, 5, "row 6, column 4, off"},
      {7, 7, "row 8, column 8, on"},  {0, 0, "row 1, column 1, off"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::view::CellWords(view, c.column, c.row), c.words);
  }
  EXPECT_EQ(platform::view::BoardWords(view),
            "row 1: off, on, off, off, off, off, off, off; "
            "row 2: off, off, off, off, off, off, off, off; "
            "row 3: off, off, off, off, off, off, off, off; "
            "row 4: off, off, off, off, off, on, off, off; "
            "row 5: off, off, off, off, off, off, off, off; "
            "row 6: off, off, off, off, off, off, off, off; "
            "row 7: off, off, off, off, off, off, off, off; "
            "row 8: off, off, off, off, off, off, off, on");
}

TEST(Words, TheWholeScreenOnRequest) {
  GameView play = ReadLevelInPlay();
  // Asked for by the player, so the seconds are included, unlike in the announcements further
  // down.
  EXPECT_EQ(platform::view::WholeScreenWords(play),
            "Level 3: 4 seconds, 2 flips, 3 lights on. Selector on row 4, column 6, on. " +
                platform::view::BoardWords(play) + ".");
  struct Case {
    const char* what;
    Shown screen;
    Outcome outcome;
    std::string words;
  };
  const std::vector<Case> cases = {
      {"the title", Shown::Title, Outcome::Playing,
       "RazezAde, a puzzle of lights. B plays, A quits."},
      {"help", Shown::Help, Outcome::Playing, "Help. A or B returns to the level."},
      {"a lost level has no board to read", Shown::Play, Outcome::GameOver,
       "Level 3: game over. Try again."},
  };
  for (const Case& c : cases) {
    // Each copy keeps the lit cells and the selector of the level in play, so the expected words
    // show that these are left out on the other screens and after a loss.
    GameView view = play;
    view.screen = c.screen;
    view.outcome = c.outcome;
    EXPECT_EQ(platform::view::WholeScreenWords(view), c.words) << c.what;
  }
}

TEST(Words, TheListsLevelsWithTheirRecords) {
  // Called for the globals it sets. The view it returns is dropped because it was read before the
  // records below were written.
  ReadLevelInPlay();
  RecordTable[0] = {42, 1};
  RecordTable[97] = {1, 17};
  // Only a level with both values untouched has no record. With the flips kept, the untouched time
  // is read out as it stands, 999 seconds.
  RecordTable[4] = {DefaultBest, 6};  // one record kept, the other untouched
  const GameView view = platform::view::ReadGameView();
  struct Case {
    int level;
    std::string words;
  };
  const std::vector<Case> cases = {
      {0, "Level 1: best 42 seconds, 1 flip"},
      {1, "Level 2: no record yet"},
      {4, "Level 5: best 999 seconds, 6 flips"},
      {97, "Level 98: best 1 second, 17 flips"},
      {98, "Level 99: no record yet"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(platform::view::LevelWords(view, c.level), c.words);
  }
}

// Each step changes the view as a frame of the game would, and says what a player hears then.
struct Step {
  // The change is a plain function pointer, so the lambdas can capture nothing and work only on
  // the view passed in.
  const char* what;
  void (*change)(GameView*);
  std::string heard;
};

void MoveTo(GameView* view, int column, int row) {
  view->selectorColumn = column;
  view->selectorRow = row;
  // Marks the selector as arrived, which is when its cell gets announced.
  view->selectorMoving = false;
}

// The 3 x 3 block around the selector, as the game flips it.
void Flip(GameView* view) {
  for (int row = view->selectorRow - 1; row <= view->selectorRow + 1; ++row) {
    for (int column = view->selectorColumn - 1; column <= view->selectorColumn + 1; ++column) {
      // Cells beyond the edge are skipped, so a flip on the top row away from the corners changes
      // 6 cells instead of 9.
      if (row >= 0 && row < 8 && column >= 0 && column < 8) {
        view->lit[row][column] = !view->lit[row][column];
        // Keeps the count in step with the cells, since the announcement gives the number of
        // lights left.
        view->lightsOn += view->lit[row][column] ? 1 : -1;
      }
    }
  }
  view->flips += 1;
}

TEST(Words, AnnouncedAsTheViewChanges) {
  GameView view = ReadLevelInPlay();
  view.screen = Shown::Title;
  // The steps build on one another and cannot be reordered. The flip, for example, is made at
  // column 4, row 0, where the step before left the selector: its 6 cells are all off, so 3 lights
  // become 9. Ticks of the clock are expected to be silent, even after the level is solved,
  // although the solved sentence names the seconds.
  const std::vector<Step> steps = {
      {"the first view", [](GameView*) {}, "RazezAde, a puzzle of lights. B plays, A quits."},
      {"nothing changed", [](GameView*) {}, ""},
      {"the list", [](GameView* v) { v->screen = Shown::LevelSelect; },
       "Level select. Level 3 of 99: no record yet."},
      {"another level chosen", [](GameView* v) { v->chosenLevel = 3; },
       "Level select. Level 4 of 99: no record yet."},
      {"the level begins", [](GameView* v) {
         // The chosen level is now index 3, yet level 3 is announced: during play the number comes
         // from the level being played, not from the list.
         v->screen = Shown::Play;
         v->seconds = 0;
       },
       "Level 3: 2 flips, 3 lights on. Selector on row 4, column 6, on."},
      {"the clock ticks", [](GameView* v) { v->seconds = 1; }, ""},
      {"the selector sets off left", [](GameView* v) {
         // The column already names the new cell while the selector is moving, so nothing is said
         // until it arrives.
         v->selectorMoving = true;
         v->selectorColumn = 4;
       },
       ""},
      {"and arrives", [](GameView* v) { MoveTo(v, 4, 3); }, "row 4, column 5, off"},
      {"up to the top row", [](GameView* v) { MoveTo(v, 4, 0); }, "row 1, column 5, off"},
      {"a flip", [](GameView* v) { Flip(v); }, "9 lights left, 3 flips."},
      {"the clock again", [](GameView* v) { v->seconds = 2; }, ""},
      {"help", [](GameView* v) { v->screen = Shown::Help; }, "Help. A or B returns to the level."},
      {"back in play", [](GameView* v) { v->screen = Shown::Play; },
       "Level 3: 3 flips, 9 lights on. Selector on row 1, column 5, on."},
      {"the last flip", [](GameView* v) {
         // The fields are set directly instead of calling Flip, so the lit cells no longer agree
         // with lightsOn. The expected sentence is the solved one, in place of the usual count of
         // lights left.
         v->flips = 4;
         v->lightsOn = 0;
         v->outcome = Outcome::Solved;
         v->bestTime = true;
         v->bestFlips = true;
         v->seconds = 9;
       },
       "Level 3 solved in 9 seconds with 4 flips. Best time and fewest flips!"},
      {"the clock stopped", [](GameView* v) { v->seconds = 10; }, ""},
      {"the title", [](GameView* v) { v->screen = Shown::Title; },
       "RazezAde, a puzzle of lights. B plays, A quits."},
  };
  // One announcer serves all the steps, because what it says depends on the view it was given
  // last.
  Announcer announcer;
  for (const Step& step : steps) {
    step.change(&view);
    EXPECT_EQ(announcer.Next(view), step.heard) << step.what;
  }
}

TEST(Words, AFlipThatEndsTheSelectorsMoveSaysBoth) {
  GameView view = ReadLevelInPlay();
  Announcer announcer;
  // Uses up the announcement of the first view, so that the calls below report only changes.
  announcer.Next(view);
  view.selectorMoving = true;
  EXPECT_EQ(announcer.Next(view), "");
  MoveTo(&view, 6, 3);
  // Around column 6, row 3 one cell is on and eight are off, so 3 lights become 3 - 1 + 8 = 10.
  // The flip is spoken first, then the cell the selector reached, already in its new state.
  Flip(&view);
  EXPECT_EQ(announcer.Next(view), "10 lights left, 3 flips. row 4, column 7, on");
}

TEST(Words, ALostLevelIsSaid) {
  GameView view = ReadLevelInPlay();
  Announcer announcer;
  // Gives the announcer the level in play to compare with. After that, the outcome alone changes,
  // and this is enough to have the loss announced.
  announcer.Next(view);
  view.outcome = Outcome::GameOver;
  EXPECT_EQ(announcer.Next(view), "Level 3: game over. Try again.");
}

}  // namespace
