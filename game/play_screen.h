// The puzzle: the board, the selector, flips, solving, records and the outcome messages.
#pragma once

#include <cstdint>

enum PlayStateValue : int32_t {
  Playing = 0,
  SolvedTimeAndFlips = 1,
  SolvedTime = 2,
  SolvedFlips = 3,
  Solved = 4,
  GameOver = 5,
};

struct SelectorState {
  int32_t x;
  int32_t y;
  int32_t stepX;
  int32_t stepY;
  int32_t stepsLeft;
};

constexpr int BoardSize = 8;
constexpr int CellPixels = 22;
constexpr int32_t FlipLimit = 998;         // more flips than this lose the level
constexpr int32_t PlayFrameLimit = 29969;  // more play frames than this lose the level

// Cell (x, y) is byte 8 * x + y: the board is stored column by column.
extern int8_t Board[BoardSize * BoardSize];
inline int8_t& BoardCell(int x, int y) { return Board[BoardSize * x + y]; }
extern PlayStateValue PlayState;
extern int32_t FlipCount;
extern int32_t CurrentLevel;
extern SelectorState Selector;

void StartLevel(int level);
void PlayScreenFrame();
