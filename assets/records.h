// Best time and fewest flips per level, kept in "KQhighscore.dat" as the table's exact image.
#pragma once

#include <cstdint>

#include "assets/level_table.h"
#include "platform/platform.h"

struct BestRecord {
  int32_t bestSeconds;
  int32_t bestFlips;
};

constexpr int32_t DefaultBest = 999;
constexpr int RecordTableBytes = LevelCount * 8;

extern BestRecord RecordTable[LevelCount];
extern const WCHAR RecordsFileName[];       // "KQhighscore.dat"
extern const WCHAR RecordsTempFileName[];   // the new table is written here, then moved over

void ResetRecords();
void LoadRecords();
void SaveRecords();
