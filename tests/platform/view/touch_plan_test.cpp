// Direct touch is played as the key taps a player would make: each case taps the screen on a view
// of the game, then steps the view as the game would move after each key, two frames a key.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/view/game_view.h"
#include "platform/view/touch_plan.h"

namespace {

using platform::view::GameView;
using platform::view::Outcome;
using platform::view::PlanKey;
using platform::view::Shown;
using platform::view::TouchPlan;

char Name(PlanKey key) {
  switch (key) {
    case PlanKey::Up: return 'U';
    case PlanKey::Down: return 'D';
    case PlanKey::Left: return 'L';
    case PlanKey::Right: return 'R';
    case PlanKey::B: return 'B';
    case PlanKey::Start: return 'S';
    case PlanKey::None: break;
  }
  return '.';
}

// What the game does with a key, as far as the plan can see it.
void Apply(GameView* view, PlanKey key) {
  switch (key) {
    case PlanKey::B:
      view->screen = view->screen == Shown::Title ? Shown::LevelSelect
                     : view->screen == Shown::LevelSelect ? Shown::Play
                     : view->screen == Shown::Help        ? Shown::Play
                                                          : Shown::Title;
      break;
    case PlanKey::Up:
    case PlanKey::Down: {
      const int step = key == PlanKey::Up ? -1 : 1;
      if (view->screen == Shown::LevelSelect) {
        view->chosenLevel += step;
      } else {
        view->selectorRow += step;
      }
      break;
    }
    case PlanKey::Left: view->selectorColumn -= 1; break;
    case PlanKey::Right: view->selectorColumn += 1; break;
    case PlanKey::Start:
      if (view->screen == Shown::LevelSelect) {
        view->screen = Shown::Play;
      } else {
        view->flips += 1;
      }
      break;
    case PlanKey::None: break;
  }
}

GameView On(Shown screen) {
  GameView view{};
  view.screen = screen;
  view.chosenLevel = 2;
  view.levelsShown = 99;
  view.outcome = Outcome::Playing;
  return view;
}

struct Case {
  const char* name;
  GameView view;
  int x;
  int y;
  const char* keys;  // the keys handed out, one each second frame ('.' for none)
};

TEST(TouchPlan, TapsAreTheKeysAPlayerWouldPress) {
  GameView atCell = On(Shown::Play);
  atCell.selectorColumn = 5;
  atCell.selectorRow = 6;
  GameView solved = On(Shown::Play);
  solved.outcome = Outcome::Solved;
  GameView listTop = On(Shown::LevelSelect);
  listTop.chosenLevel = 0;
  GameView listEnd = On(Shown::LevelSelect);  // the last level, 98, one row below the middle
  listEnd.chosenLevel = 97;
  const Case cases[] = {
      {"the title starts the game", On(Shown::Title), 88, 100, "B."},
      {"the middle row starts its level", On(Shown::LevelSelect), 88, 38 + 2 * 33 + 4, "B."},
      {"the bottom row: two rows down, then B", On(Shown::LevelSelect), 20, 38 + 4 * 33 + 20, "DDB."},
      {"the top row: two rows up, then B", On(Shown::LevelSelect), 20, 31, "UUB."},
      {"above the list is no row", On(Shown::LevelSelect), 20, 20, "."},
      {"the top row reaches half a gap above its preview", On(Shown::LevelSelect), 20, 30, "UUB."},
      {"a pixel higher is above the list", On(Shown::LevelSelect), 20, 29, "."},
      {"the bottom row reaches half a gap below its records", On(Shown::LevelSelect), 20, 194, "DDB."},
      {"a pixel lower is below the list", On(Shown::LevelSelect), 20, 195, "."},
      {"a row with no level is nothing", listTop, 20, 38 + 0 * 33, "."},
      {"the row of the last level starts it", listEnd, 20, 38 + 3 * 33, "DB."},
      {"the row past the last level is nothing", listEnd, 20, 38 + 4 * 33, "."},
      {"a cell: across, then down, then a flip", On(Shown::Play), 3 * 22 + 5, 2 * 22 + 21, "RRRDDS."},
      {"a cell up and left of the selector", atCell, 4 * 22, 4 * 22, "LUUS."},
      {"the selector's own cell flips", atCell, 5 * 22 + 1, 6 * 22 + 1, "S."},
      {"the status bar is no cell", On(Shown::Play), 88, 200, "."},
      {"the board's bottom row", On(Shown::Play), 0, 175, "DDDDDDDS."},
      {"the status bar's top pixel is no cell", On(Shown::Play), 0, 176, "."},
      {"the board's last column", On(Shown::Play), 175, 0, "RRRRRRRS."},
      {"past the last column is nothing", On(Shown::Play), 176, 0, "."},
      {"a finished level goes back to the title", solved, 88, 88, "B."},
      {"help goes back to play", On(Shown::Help), 88, 88, "B."},
      {"outside the screen is nothing", On(Shown::Title), 176, 100, "."},
      {"the screen's last pixel row starts the game", On(Shown::Title), 175, 219, "B."},
      {"below the screen is nothing", On(Shown::Title), 88, 220, "."},
      {"left of the screen is nothing", On(Shown::Title), -1, 100, "."},
      {"above the screen is nothing", On(Shown::Title), 88, -1, "."},
  };
  for (const Case& c : cases) {
    GameView view = c.view;
    TouchPlan plan;
    plan.Tap(view, c.x, c.y);
    std::string keys;
    for (int copies = 10; copies < 10 + 2 * 12 && keys.size() < std::string(c.keys).size(); ++copies) {
      PlanKey key = plan.Next(view, copies);
      if (copies % 2 == 1 && key != PlanKey::None) {
        keys += '!';  // a key a frame too soon
      }
      if (copies % 2 == 0) {
        keys += Name(key);
      }
      Apply(&view, key);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(plan.Busy()) << c.name;
  }
}

TEST(TouchPlan, WaitsWhileTheSelectorMovesAndDropsAPlanWhenTheScreenChanges) {
  GameView view = On(Shown::Play);
  TouchPlan plan;
  plan.Tap(view, 30, 0);  // one cell right
  EXPECT_EQ(plan.Next(view, 1), PlanKey::Right);
  view.selectorMoving = true;
  EXPECT_EQ(plan.Next(view, 3), PlanKey::None);
  EXPECT_EQ(plan.Next(view, 5), PlanKey::None);
  view.selectorMoving = false;
  view.selectorColumn = 1;
  EXPECT_EQ(plan.Next(view, 7), PlanKey::Start);

  plan.Tap(view, 100, 0);
  view.screen = Shown::Help;  // the player pressed A meanwhile
  EXPECT_EQ(plan.Next(view, 20), PlanKey::None);
  EXPECT_FALSE(plan.Busy());

  plan.Swipe(PlanKey::Left);
  EXPECT_EQ(plan.Next(view, 30), PlanKey::Left);
  EXPECT_FALSE(plan.Busy());
}

}  // namespace

namespace {

// The keys a plan hands out, one each second frame, as the game would take them.
std::string Played(GameView view, TouchPlan* plan, int most) {
  std::string keys;
  for (int copies = 10; copies < 10 + 2 * most; ++copies) {
    PlanKey key = plan->Next(view, copies);
    if (copies % 2 == 0) keys += Name(key);
    Apply(&view, key);
    if (!plan->Busy()) break;
  }
  return keys;
}

TEST(TouchPlan, ACellOrALevelNamedIsTheTapOnIt) {
  GameView atCell = On(Shown::Play);
  atCell.selectorColumn = 5;
  atCell.selectorRow = 6;
  struct Case {
    const char* name;
    GameView view;
    bool cell;  // else a level
    int column;  // or the level
    int row;
    std::string keys;
  };
  const std::vector<Case> cases = {
      {"a cell: across, then down, then a flip", On(Shown::Play), true, 3, 2, "RRRDDS"},
      {"up and left of the selector", atCell, true, 4, 4, "LUUS"},
      {"the selector's own cell", atCell, true, 5, 6, "S"},
      {"the last cell", On(Shown::Play), true, 7, 7, "RRRRRRRDDDDDDDS"},
      {"no such cell", On(Shown::Play), true, 8, 0, ""},
      {"a cell named on the title is the title's tap", On(Shown::Title), true, 1, 1, "B"},
      {"a level far below the list's rows", On(Shown::LevelSelect), false, 9, 0, "DDDDDDDB"},
      {"a level above", On(Shown::LevelSelect), false, 0, 0, "UUB"},
      {"the chosen level", On(Shown::LevelSelect), false, 2, 0, "B"},
      {"the last level offered", On(Shown::LevelSelect), false, 98, 0, std::string(96, 'D') + "B"},
      {"past the last level", On(Shown::LevelSelect), false, 99, 0, ""},
      {"a level named in play", On(Shown::Play), false, 3, 0, ""},
  };
  for (const Case& c : cases) {
    TouchPlan plan;
    if (c.cell) {
      plan.TapCell(c.view, c.column, c.row);
    } else {
      plan.TapLevel(c.view, c.column);
    }
    const std::string keys = plan.Busy() ? Played(c.view, &plan, 120) : "";
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(plan.Busy()) << c.name;
  }
}

}  // namespace
