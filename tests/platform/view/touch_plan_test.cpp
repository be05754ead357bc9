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

// Letters let a whole run of keys be compared as one string, with '.' marking a frame on which no
// key was handed out.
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
      // B steps from the title to the list to play, and from play back to the title. That is why a
      // finished level needs two B keys to reach the list.
      view->screen = view->screen == Shown::Title ? Shown::LevelSelect
                     : view->screen == Shown::LevelSelect ? Shown::Play
                     : view->screen == Shown::Help        ? Shown::Play
                                                          : Shown::Title;
      break;
    case PlanKey::Up:
    case PlanKey::Down: {
      const int step = key == PlanKey::Up ? -1 : 1;
      // In the list the chosen level changes and the rows move past it. Nothing is clamped here,
      // so a plan that walks too far shows up as extra letters.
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
        // Only the count changes. The lit cells stay as they were, since the plans tested here
        // follow the selector, the chosen level and the screen.
        view->flips += 1;
      }
      break;
    case PlanKey::None: break;
  }
}

GameView On(Shown screen) {
  // Zeroed first, so the selector starts on column 0, row 0. With level 2 chosen, the list's five
  // rows show levels 0 to 4.
  GameView view{};
  view.screen = screen;
  view.chosenLevel = 2;
  view.levelsShown = 99;
  view.outcome = Outcome::Playing;
  return view;
}

// The point x, y is in screen pixels, on a screen 176 wide and 220 high.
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
  // List rows are 33 pixels apart and take touches from y 30 to 194, so y 190 is row (190 - 30) /
  // 33 = 4, two below the middle row 2. Board cells are 22 pixels square: x 71, y 65 is column 3,
  // row 2. The board ends at y 175 and the status bar fills the rest. The cases come in pairs on
  // either side of such edges.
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
      {"a finished level goes to the level list: B to the title, B again", solved, 88, 88, "BB."},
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
    // Runs until as many letters are collected as expected, or 12 key turns have passed. The '.'
    // that ends each expected string asks for one turn more, which shows that the plan stops after
    // its last key.
    for (int copies = 10; copies < 10 + 2 * 12 && keys.size() < std::string(c.keys).size(); ++copies) {
      PlanKey key = plan.Next(view, copies);
      // The extra mark makes the string differ from the expected one, so a key on an odd frame
      // fails the case even if the letters are right.
      if (copies % 2 == 1 && key != PlanKey::None) {
        keys += '!';  // a key a frame too soon
      }
      if (copies % 2 == 0) {
        keys += Name(key);
      }
      // The view must move before the next call, because the plan picks its next key from where
      // the selector, list or screen now is.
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
  // Handed out on an odd frame: the two-frame spacing counts from the previous key, not from even
  // numbers.
  EXPECT_EQ(plan.Next(view, 1), PlanKey::Right);
  view.selectorMoving = true;
  // Two frames have passed since the last key, yet the plan holds back until the selector has come
  // to rest.
  EXPECT_EQ(plan.Next(view, 3), PlanKey::None);
  EXPECT_EQ(plan.Next(view, 5), PlanKey::None);
  view.selectorMoving = false;
  view.selectorColumn = 1;
  // The selector now rests on column 1, the tapped cell, so the flip is due.
  EXPECT_EQ(plan.Next(view, 7), PlanKey::Start);

  // x 100 is column 4, three to the right of the selector, so keys are still owed when the screen
  // changes.
  plan.Tap(view, 100, 0);
  view.screen = Shown::Help;  // the player pressed A meanwhile
  EXPECT_EQ(plan.Next(view, 20), PlanKey::None);
  EXPECT_FALSE(plan.Busy());

  // A swipe is a single arrow with no target to reach, so the plan is finished as soon as the key
  // is handed out. The view still shows help here, and the arrow is played all the same.
  plan.Swipe(PlanKey::Left);
  EXPECT_EQ(plan.Next(view, 30), PlanKey::Left);
  EXPECT_FALSE(plan.Busy());
}

// Touches made while an earlier one is played wait their turn, each aimed at what the screen
// showed when it was made.
TEST(TouchPlan, TouchesMadeDuringAWalkArePlayedInOrder) {
  struct Later {
    // Matched against the frame number, which starts at 0, so -1 marks an unused entry that is
    // never played.
    int atCopy;    // when the touch is made
    bool swipe;
    int x, y;      // the tap's point, or x the swipe's arrow
  };
  struct Sequence {
    const char* name;
    GameView view;
    Later touches[3];
    const char* keys;
  };
  GameView listTop = On(Shown::LevelSelect);
  listTop.chosenLevel = 0;
  // In the first case the second tap comes at frame 10, with the selector still on its way along
  // row 0. It has to wait for the first tap's flip, and its path is then worked out from column 7,
  // row 7: seven left, seven up. The frame limit of 80 leaves 40 key turns, enough for the 31
  // letters of this longest case.
  const Sequence sequences[] = {
      {"cell (7, 7), then cell (0, 0) in the walk: both flip", On(Shown::Play),
       {{0, false, 7 * 22 + 5, 7 * 22 + 5}, {10, false, 5, 5}, {-1, false, 0, 0}},
       "RRRRRRRDDDDDDDSLLLLLLLUUUUUUUS."},
      {"a swipe in the walk comes after it", On(Shown::Play),
       {{0, false, 2 * 22, 0}, {2, true, static_cast<int>(PlanKey::Down), 0}, {-1, false, 0, 0}},
       "RRSD."},
      {"a level row tapped in the list's walk is the level shown when it was tapped", listTop,
       {{0, false, 20, 38 + 4 * 33}, {1, false, 20, 38 + 3 * 33}, {-1, false, 0, 0}},
       "DDB."},  // the second tap's level 1 waits, and goes: the first started its level
      {"a tap on nothing in the walk changes nothing", On(Shown::Play),
       {{0, false, 3 * 22, 0}, {2, false, 88, 200}, {-1, false, 0, 0}},
       "RRRS."},
  };
  // Indexed by the distance from PlanKey::Up, so the order here has to match the enum's: Up, Down,
  // Left, Right. Otherwise a swipe would play another arrow than the one its case names.
  static const PlanKey kArrows[] = {PlanKey::Up, PlanKey::Down, PlanKey::Left, PlanKey::Right};
  for (const Sequence& c : sequences) {
    GameView view = c.view;
    TouchPlan plan;
    std::string keys;
    for (int copies = 0; copies < 2 * 40 && keys.size() < std::string(c.keys).size(); ++copies) {
      // Touches are made before the frame's key is asked for, so one made at frame 0 can already
      // be answered at frame 0.
      for (const Later& touch : c.touches) {
        if (touch.atCopy != copies) continue;
        if (touch.swipe) {
          plan.Swipe(kArrows[touch.x - static_cast<int>(PlanKey::Up)]);
        } else {
          // Uses the view as it stands at this frame, after the keys played so far. In the list
          // this decides which level a row stands for.
          plan.Tap(view, touch.x, touch.y);
        }
      }
      const PlanKey key = plan.Next(view, copies);
      if (copies % 2 == 0) keys += Name(key);
      Apply(&view, key);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(plan.Busy()) << c.name;
  }
}

TEST(TouchPlan, CancelDropsTheTouchesWaitingToo) {
  GameView view = On(Shown::Play);
  TouchPlan plan;
  plan.Tap(view, 3 * 22, 0);
  // Queued behind the first tap. Were it to survive the cancel, it would hand out a key at frame 2
  // below.
  plan.Tap(view, 0, 3 * 22);
  EXPECT_EQ(plan.Next(view, 0), PlanKey::Right);
  plan.Cancel();
  EXPECT_FALSE(plan.Busy());
  EXPECT_EQ(plan.Next(view, 2), PlanKey::None);
}

}  // namespace

namespace {

// The keys a plan hands out, one each second frame, as the game would take them.
std::string Played(GameView view, TouchPlan* plan, int most) {
  // The view is this function's own copy, so the caller's case stays unchanged while the keys are
  // applied.
  std::string keys;
  for (int copies = 10; copies < 10 + 2 * most; ++copies) {
    PlanKey key = plan->Next(view, copies);
    if (copies % 2 == 0) keys += Name(key);
    Apply(&view, key);
    // Stops as soon as the plan is done, so these strings have no '.' at the end, unlike those of
    // the tap cases above.
    if (!plan->Busy()) break;
  }
  return keys;
}

TEST(TouchPlan, ACellOrALevelNamedIsTheTapOnIt) {
  GameView atCell = On(Shown::Play);
  atCell.selectorColumn = 5;
  atCell.selectorRow = 6;
  // Hides the Case of the outer namespace inside this test. The column field holds the level when
  // cell is false.
  struct Case {
    const char* name;
    GameView view;
    bool cell;  // else a level
    int column;  // or the level
    int row;
    std::string keys;
  };
  // Levels count from 0 and the list starts at level 2, so the last one, 98, takes 96 steps down
  // and then B. Unlike a tap, a named level need not be on one of the visible rows. A cell or
  // level that does not exist, or a level named during play, leaves the plan idle.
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
    // An idle plan means the name matched nothing, which counts as no keys. The limit of 120 keys
    // leaves room for the longest walk, 97 keys.
    const std::string keys = plan.Busy() ? Played(c.view, &plan, 120) : "";
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_FALSE(plan.Busy()) << c.name;
  }
}

}  // namespace
