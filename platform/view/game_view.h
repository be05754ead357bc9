// What the live devices may know of the game's state, copied out: which screen shows, the level
// list's choice and its records, and the play screen's level, clock, flips and outcome. Reading it
// never changes the game; the game does not know it is read.
#pragma once

#include <cstdint>

namespace platform::view {

enum class Shown { Title, LevelSelect, Play, Help };
enum class Outcome { Playing, Solved, GameOver };

// The board's side in cells, and the most levels the list can offer.
constexpr int kBoardSide = 8;
constexpr int kMostLevels = 100;
struct Best {
  int32_t seconds;
  int32_t flips;
  bool any;  // false while the level keeps its untouched defaults
};

struct GameView {
  Shown screen;
  int32_t chosenLevel;  // the level list's middle row
  int32_t levelsShown;  // how many levels the list offers
  Best chosenBest;      // the records of the chosen level
  int32_t level;        // the level in play
  int32_t seconds;      // play time as the play screen counts it
  int32_t flips;
  int32_t lightsOn;  // cells of the board that are on
  Outcome outcome;
  bool bestTime;           // the solve set a new best time
  bool bestFlips;          // the solve set a new fewest flips
  int32_t selectorColumn;  // the board cell the selector is on, or is leaving
  int32_t selectorRow;
  bool selectorMoving;  // between two cells: the game takes no key for it
  bool lit[kBoardSide][kBoardSide];  // [row][column], row 0 the top: the cell is on
  Best records[kMostLevels];           // each level's records, the first levelsShown offered
};

// The state as it stands, read between frames.
GameView ReadGameView();

inline bool operator==(const Best& a, const Best& b) {
  return a.seconds == b.seconds && a.flips == b.flips && a.any == b.any;
}
bool operator==(const GameView& a, const GameView& b);
inline bool operator!=(const GameView& a, const GameView& b) { return !(a == b); }

}  // namespace platform::view
