// The starting boards of all levels, as read from the pack's "levels.dat".
#pragma once

#include <cstdint>

constexpr int LevelCount = 100;
constexpr int LevelTableBytes = 6400;

// Cell (x, y) of level L is byte 800 * x + 100 * y + L.
extern uint8_t LevelTable[LevelTableBytes];

inline int LevelCellOffset(int x, int y, int level) { return 800 * x + 100 * y + level; }

void LoadLevelTable();
