// The game for a player who cannot see it: the words a screen reader or a speech synthesiser says,
// all made from the game view's copy of the state. The page's grid, list and live region and the
// desktop's speech take their words from here and have none of their own.
#pragma once

#include <string>

#include "platform/view/game_view.h"

namespace platform::view {

// A board cell as a player hears it, rows and columns counted from 1: "row 4, column 6, on".
std::string CellWords(const GameView& view, int column, int row);
// The whole board, row by row, top to bottom: "row 1: off, on, on, off, …; row 2: …".
std::string BoardWords(const GameView& view);
// A level of the list, counted from 1, with its records: "Level 3: best 42 seconds, 1 flip".
std::string LevelWords(const GameView& view, int level);
// All of the screen at once, for a player who asks (a key the game leaves alone): what the screen
// shows, and in play the selector's cell and the whole board.
std::string WholeScreenWords(const GameView& view);

// What changed, as it changes: a new screen and what it shows; another level chosen in the list;
// after a move, the selector's cell and its state; after a flip, the lights left and the flips;
// the outcome with any record. Never the play clock, which would speak every second.
class Announcer {
 public:
  // The words for `now` against the last view heard; empty when nothing worth saying changed.
  std::string Next(const GameView& now);

 private:
  bool heard_ = false;
  GameView last_{};
  int saidColumn_ = 0;  // the selector's cell last said
  int saidRow_ = 0;
};

}  // namespace platform::view
