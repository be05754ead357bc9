#include "assets/level_table.h"

#include "assets/pack.h"

uint8_t LevelTable[LevelTableBytes];

void LoadLevelTable() {
  // A short entry fills only the front of the table; the rest stays as it was (all off).
  ReadPackEntry("levels.dat", LevelTable, LevelTableBytes);
}
