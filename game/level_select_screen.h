// The level select screen: five rows of previews with records; the middle row is the selection.
#pragma once

#include <cstdint>

constexpr int32_t LevelListTopMin = -2;
constexpr int32_t LevelListTopMax = 96;

extern int32_t LevelListTop;

void LevelSelectScreenFrame();
