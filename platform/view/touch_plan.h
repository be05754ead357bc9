// Direct touch: a tap on what the screen shows, or a swipe, played as the key taps a player would
// make for it, planned from the game view's copy of the state. The game sees only keys, so a
// session played by touch replays headless to the same frames.
#pragma once

#include <cstdint>

#include "platform/view/game_view.h"

namespace platform::view {

enum class PlanKey { None, Up, Down, Left, Right, B, Start };

class TouchPlan {
 public:
  static constexpr int kScreenWidth = 176;
  static constexpr int kScreenHeight = 220;

  // A tap at (x, y) in the screen's pixels, aimed at what the view shows now. The title starts the
  // game (B); a level in the list is brought to the middle row (Up or Down, one row a tap) and
  // started (B); a board cell gets the selector (the arrows, one cell a tap) and is flipped
  // (Start); the help screen goes back to play (B); a finished level goes to the level list (B to
  // the title, B again). Anything else is no key at all. A touch made while an earlier one is
  // being played waits for it: touches are played in the order they were made (up to kWaiting
  // waiting; more are dropped).
  void Tap(const GameView& view, int x, int y);
  // A board cell or a level named rather than touched (the page's grid and list, a screen
  // reader's double tap): the same keys as a tap on it, whichever rows the list shows now.
  void TapCell(const GameView& view, int column, int row);
  void TapLevel(const GameView& view, int32_t level);
  // A swipe is one tap of its arrow.
  void Swipe(PlanKey arrow);
  void Cancel();
  bool Busy() const { return now_.goal != Goal::None || waitingCount_ > 0; }

  static constexpr int kWaiting = 8;

  // Called once a frame, after its present, with the count of display copies: the key to tap now.
  // A tap's key-up reaches the game a frame after its key-down, so the next key waits until the
  // game has run a frame after that, and sees the state it made.
  PlanKey Next(const GameView& view, int copies);

 private:
  enum class Goal { None, Start, Back, List, Arrow, Level, Cell };
  struct Plan {
    Goal goal = Goal::None;
    PlanKey arrow = PlanKey::None;
    int32_t level = 0;
    int32_t column = 0;
    int32_t row = 0;
  };
  void Add(const Plan& plan);
  PlanKey Hand(PlanKey key, int copies, bool last);

  Plan now_;                   // the touch being played
  Plan waiting_[kWaiting];     // the touches after it, oldest first
  int waitingCount_ = 0;
  bool handedAny_ = false;
  int handedAt_ = 0;
};

}  // namespace platform::view
