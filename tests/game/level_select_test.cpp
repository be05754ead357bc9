// The level list as drawn: which level each of the five rows previews, at both ends of the list,
// read from the pixels of the frame.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "game/level_select_screen.h"
#include "tests/game/no_pack_game.h"

namespace {

constexpr Rgb565 kBackground = 0x2222;  // what ClearBackBuffer(0x22) leaves
constexpr Rgb565 kOn = 0x07E0;
constexpr Rgb565 kOff = 0x001F;
constexpr int kNoLevel = -1;

// Every level's board has the one cell (L % 8, L / 8 % 8) on, so its preview tells which level it
// is. With no picture and no font, only the previews touch the cleared frame.
class LevelList : public NoPackGame {
 protected:
  void SetUp() override {
    NoPackGame::SetUp();
    for (int level = 0; level < LevelCount; ++level) {
      LevelTable[LevelCellOffset(level % 8, level / 8 % 8, level)] = 1;
    }
  }
  void TearDown() override {
    LevelListTop = 0;
    NoPackGame::TearDown();
  }

  // The level whose preview row `row` shows (kNoLevel when the row's preview area is untouched);
  // fails the test when the area holds anything else.
  int PreviewedLevel(int row) {
    const Rgb565* frame = BackBufferPixels();
    const int left = 25;
    const int top = 38 + 33 * row;
    if (frame[top * ScreenWidth + left] == kBackground) {
      for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
          EXPECT_EQ(frame[(top + y) * ScreenWidth + left + x], kBackground)
              << "row " << row << " is partly drawn at " << x << "," << y;
        }
      }
      return kNoLevel;
    }
    int onX = -1;
    int onY = -1;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const Rgb565 cell = frame[(top + 2 * y) * ScreenWidth + left + 2 * x];
        EXPECT_TRUE(cell == kOn || cell == kOff) << "row " << row << " cell " << x << "," << y;
        if (cell == kOn) {
          EXPECT_EQ(onX, -1) << "row " << row << " has two cells on";
          onX = x;
          onY = y;
        }
      }
    }
    if (onX < 0) return -2;  // no level of this table has an empty board
    // Levels L and L + 64 share a cell; the list never shows both in one frame's five rows.
    const int level = onY * 8 + onX;
    return LevelListTop + row >= 64 ? level + 64 : level;
  }
};

TEST_F(LevelList, RowsShowTheLevelsFromTheTopAndNothingPast98) {
  const struct {
    int top;
    int levels[5];
  } cases[] = {
      {LevelListTopMin, {kNoLevel, kNoLevel, 0, 1, 2}},
      {-1, {kNoLevel, 0, 1, 2, 3}},
      {0, {0, 1, 2, 3, 4}},
      {47, {47, 48, 49, 50, 51}},
      {95, {95, 96, 97, 98, kNoLevel}},
      {LevelListTopMax, {96, 97, 98, kNoLevel, kNoLevel}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("list top " + std::to_string(c.top));
    LevelListTop = c.top;
    ClearBackBuffer(0x22);
    LevelSelectScreenFrame();
    for (int row = 0; row < 5; ++row) {
      EXPECT_EQ(PreviewedLevel(row), c.levels[row]) << "row " << row;
    }
  }
}

// The previews as they were first drawn, one pixel store after another, over the frame's own
// pixels: where the rows' drawing differs, these stores change the frame.
void DrawPreviewsPixelByPixel(Rgb565* frame) {
  for (int row = 0; row < 5; ++row) {
    const int level = LevelListTop + row;
    if (level < 0 || level > 98) continue;
    const int left = 25;
    const int top = 38 + 33 * row;
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const Rgb565 colour = LevelTable[LevelCellOffset(x, y, level)] != 0 ? kOn : kOff;
        Rgb565* pixel = frame + (top + 2 * y) * ScreenWidth + left + 2 * x;
        pixel[0] = colour;
        pixel[1] = colour;
        pixel[ScreenWidth] = colour;
        pixel[ScreenWidth + 1] = colour;
      }
    }
  }
}

// Every level of random tables (any byte value, mostly on, mostly off, evenly), at every list
// position, over a frame of random pixels, drawn both ways and with the drawing's memory on.
TEST_F(LevelList, PreviewsByRowsMatchThePixelByPixelPreviewsOnEveryLevel) {
  std::mt19937 random(20);
  std::vector<Rgb565> noise(ScreenWidth * ScreenHeight);
  for (int table = 0; table < 6; ++table) {
    SCOPED_TRACE("table " + std::to_string(table));
    const int onIn256 = table * 51;  // from never to always
    for (uint8_t& cell : LevelTable) {
      cell =
          static_cast<int>(random() % 256) < onIn256 ? static_cast<uint8_t>(1 + random() % 255) : 0;
    }
    for (int top = LevelListTopMin; top <= LevelListTopMax; ++top) {
      LevelListTop = top;
      for (Rgb565& pixel : noise)
        pixel = static_cast<Rgb565>(random());
      CopyPixelRun(BackBufferPixels(), noise.data(), noise.size());
      LevelSelectScreenFrame();
      std::vector<Rgb565> frame(BackBufferPixels(), BackBufferPixels() + noise.size());
      std::vector<Rgb565> expected = frame;
      DrawPreviewsPixelByPixel(expected.data());
      ASSERT_EQ(frame, expected) << "list top " << top;
    }
  }
}

}  // namespace
