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
    case ScreenTitle:
    default:
      view.screen = Shown::Title;
      break;
  }
  view.levelsShown = LevelListTopMax + kMiddleRow + 1;
  view.chosenLevel = LevelListTop + kMiddleRow;
  if (view.chosenLevel >= 0 && view.chosenLevel < LevelCount) {
    const BestRecord& record = RecordTable[view.chosenLevel];
    view.chosenBest = {record.bestSeconds, record.bestFlips,
                       record.bestSeconds != DefaultBest || record.bestFlips != DefaultBest};
  }
  view.level = CurrentLevel;
  view.seconds = PlayFrameCount / kPlayFramesPerSecond;
  view.flips = FlipCount;
  for (int8_t cell : Board) {
    view.lightsOn += cell != 0 ? 1 : 0;
  }
  view.outcome = PlayState == Playing    ? Outcome::Playing
                 : PlayState == GameOver ? Outcome::GameOver
                                         : Outcome::Solved;
  view.bestTime = PlayState == SolvedTimeAndFlips || PlayState == SolvedTime;
  view.bestFlips = PlayState == SolvedTimeAndFlips || PlayState == SolvedFlips;
  view.selectorColumn = Selector.x / CellPixels;
  view.selectorRow = Selector.y / CellPixels;
  view.selectorMoving = Selector.stepsLeft != 0;
  return view;
}

}  // namespace platform::view
