/*
 * Copies the game's global state into one view value, and compares two such values field by field.
 * The read fills every part whichever screen is showing, so the play fields are set even on the
 * title or the level list. Nothing is written back to the game.
 */
#include "platform/view/game_view.h"

#include "assets/records.h"
#include "game/frame_loop.h"
#include "game/level_select_screen.h"
#include "game/play_screen.h"

namespace platform::view {

namespace {

// The play screen counts a second for every 30 play frames.
constexpr int32_t kPlayFramesPerSecond = 30;
// The list's middle row is the one chosen: two below its top.
constexpr int32_t kMiddleRow = 2;

}  // namespace

GameView ReadGameView() {
  GameView view{};
  switch (CurrentScreen) {
    case ScreenLevelSelect:
      view.screen = Shown::LevelSelect;
      break;
    case ScreenPlay:
      view.screen = Shown::Play;
      break;
    case ScreenHelp:
      view.screen = Shown::Help;
      break;
    // A screen without a case of its own is reported as the title.
    case ScreenTitle:
    default:
      view.screen = Shown::Title;
      break;
  }
  // With the list scrolled to its end, the middle row holds the last level that can be chosen; one
  // more turns that index into a count. A top limit of 10 gives index 12, so 13 levels.
  view.levelsShown = LevelListTopMax + kMiddleRow + 1;
  view.chosenLevel = LevelListTop + kMiddleRow;
  static_assert(LevelCount <= kMostLevels, "the view keeps every level's records");
  for (int level = 0; level < LevelCount; ++level) {
    const BestRecord& record = RecordTable[level];
    // The last value is true once either best differs from the default.
    view.records[level] = {record.bestSeconds, record.bestFlips,
                           record.bestSeconds != DefaultBest || record.bestFlips != DefaultBest};
  }
  // An index outside the table leaves chosenBest as the fresh view had it.
  if (view.chosenLevel >= 0 && view.chosenLevel < LevelCount) {
    view.chosenBest = view.records[view.chosenLevel];
  }
  view.level = CurrentLevel;
  // Whole seconds only: frames 30 to 59 all read as 1.
  view.seconds = PlayFrameCount / kPlayFramesPerSecond;
  view.flips = FlipCount;
  static_assert(BoardSize == kBoardSide, "the view's board is the game's");
  for (int row = 0; row < kBoardSide; ++row) {
    for (int column = 0; column < kBoardSide; ++column) {
      // BoardCell takes the column first, while the view is indexed by row first.
      view.lit[row][column] = BoardCell(column, row) != 0;
      view.lightsOn += view.lit[row][column] ? 1 : 0;
    }
  }
  // Any state other than Playing and GameOver counts as solved, so a new play state would need its
  // own case here.
  view.outcome = PlayState == Playing    ? Outcome::Playing
                 : PlayState == GameOver ? Outcome::GameOver
                                         : Outcome::Solved;
  view.bestTime = PlayState == SolvedTimeAndFlips || PlayState == SolvedTime;
  view.bestFlips = PlayState == SolvedTimeAndFlips || PlayState == SolvedFlips;
  // Pixels to cells, remainder dropped: if a cell were 20 pixels, x = 50 would give column 2.
  view.selectorColumn = Selector.x / CellPixels;
  view.selectorRow = Selector.y / CellPixels;
  view.selectorMoving = Selector.stepsLeft != 0;
  return view;
}

// Has to cover each field ReadGameView fills, or a change in the one left out would go unnoticed.
bool operator==(const GameView& a, const GameView& b) {
  if (!(a.screen == b.screen && a.chosenLevel == b.chosenLevel &&
        a.levelsShown == b.levelsShown && a.chosenBest == b.chosenBest && a.level == b.level &&
        a.seconds == b.seconds && a.flips == b.flips && a.lightsOn == b.lightsOn &&
        a.outcome == b.outcome && a.bestTime == b.bestTime && a.bestFlips == b.bestFlips &&
        a.selectorColumn == b.selectorColumn && a.selectorRow == b.selectorRow &&
        a.selectorMoving == b.selectorMoving)) {
    return false;
  }
  for (int row = 0; row < kBoardSide; ++row) {
    for (int column = 0; column < kBoardSide; ++column) {
      if (a.lit[row][column] != b.lit[row][column]) {
        return false;
      }
    }
  }
  // Slots past LevelCount are never filled by the read, so they keep their initial values.
  for (int level = 0; level < kMostLevels; ++level) {
    if (!(a.records[level] == b.records[level])) {
      return false;
    }
  }
  return true;
}

}  // namespace platform::view
