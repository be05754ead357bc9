/*
 * Turns touches into goals and plays them one key at a time. The tap and swipe methods make a
 * Plan, which Add puts in now_ or at the back of the queue; Next compares now_ with a fresh view
 * and hands out the one key that brings it nearer. No list of keys is stored, so each step follows
 * from where the game stands. A goal ends with its last key, or is dropped once the screen no
 * longer suits it.
 */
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
  Plan plan;
  if (x < 0 || y < 0 || x >= kScreenWidth || y >= kScreenHeight) {
    return;
  }
  switch (view.screen) {
    case Shown::Title:
      plan.goal = Goal::Start;
      break;
    case Shown::Help:
      plan.goal = Goal::Back;
      break;
    case Shown::LevelSelect: {
      // Division rounds toward zero, so without this return a tap at y = 10 would count as row 0.
      if (y < kFirstRowTop - kRowReach) {
        return;
      }
      // Bands are 33 pixels high from y = 30: y = 100 gives 70 / 33 = row 2, the chosen level
      // itself. From y = 195 the row is 5, which the test below refuses.
      const int row = (y - (kFirstRowTop - kRowReach)) / kRowPitch;
      const int32_t level = view.chosenLevel - kMiddleRow + row;
      if (row < kListRows && level >= 0 && level < view.levelsShown) {
        plan.goal = Goal::Level;
        plan.level = level;
      }
      break;
    }
    case Shown::Play:
      if (view.outcome != Outcome::Playing) {
        plan.goal = Goal::List;
      } else if (y < kBoardCells * kCellPixels) {
        plan.goal = Goal::Cell;
        plan.column = x / kCellPixels;
        plan.row = y / kCellPixels;
      }
      break;
  }
  Add(plan);
}

// Aims at the cell's centre, so column 5, row 3 becomes the tap (121, 77), and the screen in the
// view decides what it means.
void TouchPlan::TapCell(const GameView& view, int column, int row) {
  if (column >= 0 && column < kBoardCells && row >= 0 && row < kBoardCells) {
    Tap(view, column * kCellPixels + kCellPixels / 2, row * kCellPixels + kCellPixels / 2);
  }
}

// Skips the pixels, since a named level may lie outside the five rows a tap can reach.
void TouchPlan::TapLevel(const GameView& view, int32_t level) {
  if (view.screen == Shown::LevelSelect && level >= 0 && level < view.levelsShown) {
    Plan plan;
    plan.goal = Goal::Level;
    plan.level = level;
    Add(plan);
  }
}

void TouchPlan::Swipe(PlanKey arrow) {
  Plan plan;
  plan.goal = Goal::Arrow;
  plan.arrow = arrow;
  Add(plan);
}

void TouchPlan::Add(const Plan& plan) {
  if (plan.goal == Goal::None) {
    return;
  }
  // The queue must be empty too: between goals now_ is free while touches wait, and a new one
  // would overtake them.
  if (now_.goal == Goal::None && waitingCount_ == 0) {
    now_ = plan;
  } else if (waitingCount_ < kWaiting) {
    waiting_[waitingCount_++] = plan;
  }
}

// The last key's copy count stays, so a touch made right after still keeps its distance from that
// key.
void TouchPlan::Cancel() {
  now_.goal = Goal::None;
  waitingCount_ = 0;
}

// Notes the copy count for the gap Next keeps. With last set the goal is done; otherwise it stays
// for another look at the view.
PlanKey TouchPlan::Hand(PlanKey key, int copies, bool last) {
  handedAny_ = true;
  handedAt_ = copies;
  if (last) {
    now_.goal = Goal::None;
  }
  return key;
}

PlanKey TouchPlan::Next(const GameView& view, int copies) {
  // A key handed out at copy 10 blocks copy 11; the next may go at copy 12.
  if (handedAny_ && copies - handedAt_ < 2) {
    return PlanKey::None;
  }
  if (now_.goal == Goal::None) {
    if (waitingCount_ == 0) {
      return PlanKey::None;
    }
    now_ = waiting_[0];
    for (int i = 1; i < waitingCount_; ++i) {
      waiting_[i - 1] = waiting_[i];
    }
    --waitingCount_;
  }
  switch (now_.goal) {
    case Goal::None:
      break;
    case Goal::Start:
      if (view.screen == Shown::Title) {
        return Hand(PlanKey::B, copies, true);
      }
      break;
    case Goal::Back:
      if (view.screen == Shown::Help) {
        return Hand(PlanKey::B, copies, true);
      }
      break;
    case Goal::List:
      // B leaves a finished level for the title, and B there opens the level list.
      if (view.screen == Shown::Play && view.outcome != Outcome::Playing) {
        return Hand(PlanKey::B, copies, false);
      }
      if (view.screen == Shown::Title) {
        return Hand(PlanKey::B, copies, true);
      }
      break;
    case Goal::Arrow:
      return Hand(now_.arrow, copies, true);
    case Goal::Level:
      if (view.screen != Shown::LevelSelect) {
        break;
      }
      // With level 2 chosen and 5 wanted, three calls hand out Down, and a fourth gives B.
      if (view.chosenLevel != now_.level) {
        return Hand(view.chosenLevel < now_.level ? PlanKey::Down : PlanKey::Up, copies, false);
      }
      return Hand(PlanKey::B, copies, true);
    case Goal::Cell:
      if (view.screen != Shown::Play || view.outcome != Outcome::Playing) {
        break;
      }
      // Returns rather than breaks, because a break would drop the goal while the selector is
      // still on its way.
      if (view.selectorMoving) {
        return PlanKey::None;
      }
      // The column is settled before the row: from column 2, row 3 to column 4, row 2 the keys are
      // Right, Right, Up, Start.
      if (view.selectorColumn != now_.column) {
        return Hand(view.selectorColumn < now_.column ? PlanKey::Right : PlanKey::Left, copies, false);
      }
      if (view.selectorRow != now_.row) {
        return Hand(view.selectorRow < now_.row ? PlanKey::Down : PlanKey::Up, copies, false);
      }
      return Hand(PlanKey::Start, copies, true);
  }
  now_.goal = Goal::None;  // the screen is no longer the one the finger aimed at; the next waits
  return PlanKey::None;
}

}  // namespace platform::view
