#include "platform/view/touch_plan.h"

namespace platform::view {

namespace {

// Where the screens draw what a finger aims at, as the game lays them out.
constexpr int kCellPixels = 22;
constexpr int kBoardCells = 8;
constexpr int kListRows = 5;
constexpr int kMiddleRow = 2;
constexpr int kFirstRowTop = 38;  // the top row's preview
constexpr int kRowPitch = 33;
// Each row is taken from half a gap above its preview to half a gap below its records.
constexpr int kRowReach = 8;

}  // namespace

void TouchPlan::Tap(const GameView& view, int x, int y) {
  goal_ = Goal::None;
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) {
    return;
  }
  switch (view.screen) {
    case Shown::Title:
      goal_ = Goal::Start;
      break;
    case Shown::Help:
      goal_ = Goal::Back;
      break;
    case Shown::LevelSelect: {
      if (y < kFirstRowTop - kRowReach) {
        return;
      }
      const int row = (y - (kFirstRowTop - kRowReach)) / kRowPitch;
      const int32_t level = view.chosenLevel - kMiddleRow + row;
      if (row < kListRows && level >= 0 && level < view.levelsShown) {
        goal_ = Goal::Level;
        level_ = level;
      }
      break;
    }
    case Shown::Play:
      if (view.outcome != Outcome::Playing) {
        goal_ = Goal::Back;
      } else if (y < kBoardCells * kCellPixels) {
        goal_ = Goal::Cell;
        column_ = x / kCellPixels;
        row_ = y / kCellPixels;
      }
      break;
  }
}

void TouchPlan::TapCell(const GameView& view, int column, int row) {
  if (column >= 0 && column < kBoardCells && row >= 0 && row < kBoardCells) {
    Tap(view, column * kCellPixels + kCellPixels / 2, row * kCellPixels + kCellPixels / 2);
  } else {
    goal_ = Goal::None;
  }
}

void TouchPlan::TapLevel(const GameView& view, int32_t level) {
  goal_ = Goal::None;
  if (view.screen == Shown::LevelSelect && level >= 0 && level < view.levelsShown) {
    goal_ = Goal::Level;
    level_ = level;
  }
}

void TouchPlan::Swipe(PlanKey arrow) {
  goal_ = Goal::Arrow;
  arrow_ = arrow;
}

PlanKey TouchPlan::Hand(PlanKey key, int copies, bool last) {
  handedAny_ = true;
  handedAt_ = copies;
  if (last) {
    goal_ = Goal::None;
  }
  return key;
}

PlanKey TouchPlan::Next(const GameView& view, int copies) {
  if (goal_ == Goal::None || (handedAny_ && copies - handedAt_ < 2)) {
    return PlanKey::None;
  }
  switch (goal_) {
    case Goal::None:
      break;
    case Goal::Start:
      if (view.screen == Shown::Title) {
        return Hand(PlanKey::B, copies, true);
      }
      break;
    case Goal::Back:
      if (view.screen == Shown::Help || view.screen == Shown::Play) {
        return Hand(PlanKey::B, copies, true);
      }
      break;
    case Goal::Arrow:
      return Hand(arrow_, copies, true);
    case Goal::Level:
      if (view.screen != Shown::LevelSelect) {
        break;
      }
      if (view.chosenLevel != level_) {
        return Hand(view.chosenLevel < level_ ? PlanKey::Down : PlanKey::Up, copies, false);
      }
      return Hand(PlanKey::B, copies, true);
    case Goal::Cell:
      if (view.screen != Shown::Play || view.outcome != Outcome::Playing) {
        break;
      }
      if (view.selectorMoving) {
        return PlanKey::None;
      }
      if (view.selectorColumn != column_) {
        return Hand(view.selectorColumn < column_ ? PlanKey::Right : PlanKey::Left, copies, false);
      }
      if (view.selectorRow != row_) {
        return Hand(view.selectorRow < row_ ? PlanKey::Down : PlanKey::Up, copies, false);
      }
      return Hand(PlanKey::Start, copies, true);
  }
  goal_ = Goal::None;  // the screen is no longer the one the finger aimed at
  return PlanKey::None;
}

}  // namespace platform::view
