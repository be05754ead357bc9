// The level select screen: five rows of previews with records; the middle row is the selection.
#include "game/level_select_screen.h"

#include "assets/game_assets.h"
#include "assets/level_table.h"
#include "assets/records.h"
#include "draw/back_buffer.h"
#include "draw/font.h"
#include "draw/number_text.h"
#include "game/frame_loop.h"
#include "game/play_screen.h"
#include "shell/clip.h"
#include "shell/keys.h"

int32_t LevelListTop = 0;

namespace {

constexpr int ListRows = 5;
constexpr int MiddleRow = 2;
constexpr int LastShownLevel = 98;  // the table's last slot is never offered
constexpr int RowPitch = 33;
constexpr Rgb565 PreviewOnColour = 0x07E0;
constexpr Rgb565 PreviewOffColour = 0x001F;

// A picture whose block could not be allocated draws nothing.
void CopyLevelSelectPicture() {
  Rgb565* target = BackBufferPixels();
  if (target != nullptr && LevelSelectPicture != nullptr) {
    CopyPixelRun(target, LevelSelectPicture, ScreenWidth * ScreenHeight);
  }
}

// Two pixels a cell, drawn by rows.
void DrawPreview(int level, int left, int top) {
  uint64_t cells = 0;  // cell (x, y) in bit 8 * y + x
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (LevelTable[LevelCellOffset(x, y, level)] != 0) cells |= uint64_t{1} << (8 * y + x);
    }
  }
  DrawCellGrid(cells, 2, PreviewOnColour, PreviewOffColour, left, top);
}

void DrawRecordNumber(int32_t value, int x, int y) {
  char text[NumberTextSize];
  FormatNumber(value, 4, text);
  DrawTextScaled(text, 12, 16, x, y, BackBufferPixels());
}

void DrawRow(int row) {
  const int level = LevelListTop + row;
  if (level < 0 || level > LastShownLevel) return;
  DrawPreview(level, 25, 38 + RowPitch * row);
  DrawRecordNumber(RecordTable[level].bestSeconds, 58, 39 + RowPitch * row);
  DrawRecordNumber(RecordTable[level].bestFlips, 115, 39 + RowPitch * row);
}

}  // namespace

void LevelSelectScreenFrame() {
  CopyLevelSelectPicture();
  for (int row = 0; row < ListRows; ++row) DrawRow(row);

  if (TakePress(KeyA)) {
    PlayClip(&SelectClip);
    CurrentScreen = ScreenTitle;
  } else if (TakePress(KeyB) || TakePress(KeyStart)) {
    PlayClip(&SelectClip);
    StartLevel(LevelListTop + MiddleRow);
  }

  // The list moves on releases, at most one row each way per frame, whatever happened above.
  if (TakeRelease(KeyUp) && LevelListTop > LevelListTopMin) LevelListTop -= 1;
  if (TakeRelease(KeyDown) && LevelListTop < LevelListTopMax) LevelListTop += 1;
}
