// The bitmap font: the glyph map, glyphs at the normal and scaled sizes with their drop shadow,
// text advances, and drawing that never leaves the 176 x 220 target.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "assets/pack.h"
#include "draw/font.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

constexpr int kPixels = 176 * 220;
constexpr Rgb565 kUntouched = 0x5A5A;
constexpr Rgb565 kBlack = 0x0000;

// Sheet colours: index 0 is the key colour; index i > 0 is (i << 5) | 0x10, never black or the key.
Rgb565 Colour(int index) { return static_cast<Rgb565>(index << 5 | 0x10); }

// 'A' (cell 0): each pixel tells its cell row (index 1 + row), and the last column is transparent
// on the rows the normal size draws at odd i. 'B' (cell 1): each pixel tells its column. The unused
// first 0 (cell 26) and the real 0 (cell 36) differ; the space (cell 44) is all transparent.
uint8_t SheetIndex(int sx, int sy) {
  const int cell = (sy / 40) * 16 + sx / 16;
  const int j = sx % 16;
  const int r = sy % 40;
  switch (cell) {
    case 0:
      return (j == 15 && r % 4 == 2) ? 0 : uint8_t(1 + r);
    case 1:
      return uint8_t(41 + j);
    case 26:
      return 60;
    case 36:
      return 61;
    case 44:
      return 0;
    default:
      return 62;
  }
}

// An independent model of the drawing: every glyph pixel in order, shadow then pixel, at index
// y * 176 + x of the picture, and only writes inside it.
void ModelText(const std::string& text, int w, int h, int64_t x, int64_t y,
               std::vector<Rgb565>& target) {
  for (size_t k = 0; k < text.size(); ++k) {
    const int glyph = GlyphMap[static_cast<uint8_t>(text[k])];
    if (glyph == 0) continue;
    const int cell = glyph - 1;
    for (int i = 0; i < h; ++i) {
      for (int j = 0; j < w; ++j) {
        const int sx = 16 * (cell % 16) + 16 * j / w;
        const int sy = 40 * (cell / 16) + 40 * i / h;
        const Rgb565 p = FontSheet[sy * 256 + sx];
        if (p == 0xF800) continue;
        const int64_t at = (y + i) * 176 + x + int64_t(w) * int64_t(k) + j;
        if (at + 177 >= 0 && at + 177 < kPixels) target[at + 177] = kBlack;
        if (at >= 0 && at < kPixels) target[at] = p;
      }
    }
  }
}

class FontTest : public AssetTest {
 protected:
  void SetUp() override {
    AssetTest::SetUp();
    std::vector<Bgr> map(256, Bgr{0, 0, 0});
    map[0] = {0, 0, 255};
    for (int i = 1; i < 64; ++i)
      map[i] = {0x80, uint8_t(i << 2), 0};
    PackImage pack;
    pack.Add("font.tga", Tga(256, 120, map, SheetIndex));
    WritePack(pack);
    OpenGraphPack();
    LoadFont("font.tga");
    ASSERT_NE(FontSheet, nullptr);
    // The picture sits between two guard regions, so a stray write shows.
    memory.assign(3 * kPixels, kUntouched);
  }

  Rgb565* Target() { return memory.data() + kPixels; }
  std::vector<Rgb565> Picture() const {
    return std::vector<Rgb565>(memory.begin() + kPixels, memory.begin() + 2 * kPixels);
  }
  bool GuardsIntact() const {
    for (int i = 0; i < kPixels; ++i) {
      if (memory[i] != kUntouched || memory[2 * kPixels + i] != kUntouched) return false;
    }
    return true;
  }
  void Clear() { memory.assign(3 * kPixels, kUntouched); }

  std::vector<Rgb565> memory;
};

TEST_F(FontTest, GlyphMapFollowsTheAlphabet) {
  EXPECT_STREQ(FontAlphabet, "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890.,'!()* ");
  const struct {
    unsigned char ch;
    int glyph;
  } cases[] = {{'A', 1},  {'P', 16}, {'Q', 17}, {'Z', 26}, {'1', 28},  {'5', 32}, {'6', 33},
               {'9', 36}, {'0', 37}, {'.', 38}, {',', 39}, {'\'', 40}, {'!', 41}, {'(', 42},
               {')', 43}, {'*', 44}, {' ', 45}, {'a', 0},  {'z', 0},   {'-', 0},  {'\n', 0},
               {0, 0},    {128, 0},  {255, 0},  {'#', 0}};
  for (const auto& c : cases)
    EXPECT_EQ(GlyphMap[c.ch], c.glyph) << "character " << int(c.ch);
  for (int ch = 0; ch < 256; ++ch)
    EXPECT_NE(GlyphMap[ch], 27) << "cell 26 is used by no character";
}

TEST_F(FontTest, NormalGlyphTakesEvenRowsAndCastsItsShadow) {
  DrawGlyph('A', 10, 30, Target());
  std::vector<Rgb565> expected(kPixels, kUntouched);
  auto at = [&](int x, int y) -> Rgb565& { return expected[y * 176 + x]; };
  for (int i = 0; i < 20; ++i) {
    for (int j = 0; j < 15; ++j)
      at(10 + j, 30 + i) = Colour(1 + 2 * i);
    // Column 15 is transparent on odd rows: the shadow of the pixel up-left shows there.
    at(25, 30 + i) = (i % 2 == 0) ? Colour(1 + 2 * i) : kBlack;
    // Right of the box only the shadows of the opaque column-15 pixels land.
    if (i % 2 == 1) at(26, 30 + i) = kBlack;
  }
  // Below the box: the last row's shadow, one column to the right.
  for (int j = 0; j < 15; ++j)
    at(11 + j, 50) = kBlack;
  EXPECT_EQ(Picture(), expected);
}

TEST_F(FontTest, NormalSizeIsScaledSixteenByTwenty) {
  const int positions[][2] = {{0, 0}, {100, 50}, {170, 215}, {-8, -10}, {175, 0}, {160, 200}};
  for (int ch = 0; ch < 256; ++ch) {
    for (const auto& position : positions) {
      Clear();
      DrawGlyph(char(ch), position[0], position[1], Target());
      const std::vector<Rgb565> normal = Picture();
      Clear();
      DrawGlyphScaled(char(ch), 16, 20, position[0], position[1], Target());
      ASSERT_EQ(Picture(), normal)
          << "character " << ch << " at " << position[0] << "," << position[1];
    }
  }
}

TEST_F(FontTest, ScaledGlyphSamplesFromTheCellsTopLeft) {
  const struct {
    int h;
    std::vector<int> rows;
  } heights[] = {
      {16, {0, 2, 5, 7, 10, 12, 15, 17, 20, 22, 25, 27, 30, 32, 35, 37}},
      {12, {0, 3, 6, 10, 13, 16, 20, 23, 26, 30, 33, 36}},
  };
  for (const auto& c : heights) {
    Clear();
    DrawGlyphScaled('A', 10, c.h, 20, 40, Target());
    for (int i = 0; i < c.h; ++i)
      EXPECT_EQ(Target()[(40 + i) * 176 + 20], Colour(1 + c.rows[i])) << c.h << "/" << i;
  }
  const struct {
    int w;
    std::vector<int> columns;
  } widths[] = {
      {12, {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14}},
      {10, {0, 1, 3, 4, 6, 8, 9, 11, 12, 14}},
  };
  for (const auto& c : widths) {
    Clear();
    DrawGlyphScaled('B', c.w, 12, 20, 40, Target());
    for (int j = 0; j < c.w; ++j)
      EXPECT_EQ(Target()[40 * 176 + 20 + j], Colour(41 + c.columns[j])) << c.w << "/" << j;
  }
  // Larger than the cell: rows repeat.
  Clear();
  DrawGlyphScaled('A', 4, 80, 0, 0, Target());
  for (int i = 0; i < 80; ++i)
    EXPECT_EQ(Target()[i * 176], Colour(1 + i / 2)) << i;
}

TEST_F(FontTest, CharactersWithoutGlyphsStillTakeTheirAdvance) {
  std::vector<Rgb565> separate;
  DrawGlyph('A', 0, 0, Target());
  DrawGlyph('B', 32, 0, Target());
  separate = Picture();
  for (const char* text : {"A-B",
                           "A\x80"
                           "B",
                           "A\xff"
                           "B",
                           "AaB"}) {
    Clear();
    DrawText(text, 0, 0, Target());
    EXPECT_EQ(Picture(), separate) << text;
  }
  // The A-B gap: columns 17 to 31 stay untouched, column 16 gets only the A's shadow.
  Clear();
  DrawText("A-B", 0, 0, Target());
  for (int y = 0; y <= 20; ++y) {
    for (int x = 17; x < 32; ++x)
      EXPECT_EQ(Target()[y * 176 + x], kUntouched) << x << "," << y;
    EXPECT_EQ(Target()[y * 176 + 16], (y % 2 == 1) ? kBlack : kUntouched) << y;
  }
  EXPECT_EQ(Target()[32], Colour(41));

  Clear();
  DrawGlyphScaled('A', 10, 12, 5, 5, Target());
  DrawGlyphScaled('B', 10, 12, 25, 5, Target());
  separate = Picture();
  Clear();
  DrawTextScaled(
      "A\xc8"
      "B",
      10, 12, 5, 5, Target());
  EXPECT_EQ(Picture(), separate);
}

TEST_F(FontTest, DigitZeroComesFromCell36) {
  DrawGlyph('0', 0, 0, Target());
  EXPECT_EQ(Target()[0], Colour(61));
  Clear();
  DrawTextScaled("0", 12, 16, 0, 0, Target());
  EXPECT_EQ(Target()[0], Colour(61));
}

TEST_F(FontTest, SomeDrawingsChangeNothing) {
  DrawText(" ", 0, 0, Target());  // the space's cell is all transparent
  DrawText("", 0, 0, Target());
  DrawTextScaled("AB", 0, 16, 0, 0, Target());
  DrawTextScaled("AB", 12, 0, 0, 0, Target());
  DrawTextScaled("AB", -3, 16, 0, 0, Target());
  DrawGlyphScaled('A', 12, -1, 0, 0, Target());
  EXPECT_EQ(Picture(), std::vector<Rgb565>(kPixels, kUntouched));
  // No sheet: nothing at all is drawn, whatever the map says.
  ReleaseFont();
  EXPECT_EQ(FontSheet, nullptr);
  DrawText("AB", 0, 0, Target());
  DrawGlyph('A', 0, 0, Target());
  DrawTextScaled("AB", 12, 16, 0, 0, Target());
  EXPECT_EQ(Picture(), std::vector<Rgb565>(kPixels, kUntouched));
}

TEST_F(FontTest, DrawingNeverWritesOutsideThePicture) {
  struct Case {
    const char* what;
    std::string text;
    int w, h, x, y;
    bool scaled;
  };
  const Case cases[] = {
      {"past the right edge wraps onto the next row", "AB", 16, 20, 168, 0, false},
      {"the bottom-right corner", "LOADING..", 16, 20, 170, 210, false},
      {"the last row", "AB", 16, 20, 160, 219, false},
      {"above and left of the picture", "AB", 16, 20, -20, -30, false},
      {"only the last row inside", "A", 16, 20, 0, -19, false},
      {"a record that prints 11 characters", "-2147483648", 12, 16, 40, 210, true},
      {"11 characters at the outcome size, low down", "-2147483648", 16, 16, 0, 210, true},
      {"a glyph larger than the picture", "A", 400, 500, -100, -100, true},
      {"far right of the picture", "A0", 16, 20, 100000, 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Clear();
    if (c.scaled) {
      DrawTextScaled(c.text.c_str(), c.w, c.h, c.x, c.y, Target());
    } else {
      DrawText(c.text.c_str(), c.x, c.y, Target());
    }
    EXPECT_TRUE(GuardsIntact());
    std::vector<Rgb565> expected(kPixels, kUntouched);
    ModelText(c.text, c.w, c.h, c.x, c.y, expected);
    EXPECT_EQ(Picture(), expected);
  }
  // Wrapping is row-major: the B of "AB" at x = 184 starts at row 1, column 8.
  Clear();
  DrawText("AB", 168, 0, Target());
  EXPECT_EQ(Target()[176 + 8], Colour(41));

  // Extreme positions and sizes: nothing outside, and no overflow on the way (the sanitizers see
  // it).
  const int extremes[][4] = {{INT_MAX, INT_MAX, 16, 20},
                             {INT_MIN, INT_MIN, 16, 20},
                             {INT_MAX, 0, INT_MAX, 2},
                             {0, INT_MIN, 3, INT_MAX},
                             {INT_MIN, 100, 16, INT_MAX}};
  for (const auto& e : extremes) {
    Clear();
    DrawText("AB0", e[0], e[1], Target());
    DrawTextScaled("AB0", e[2], e[3], e[0], e[1], Target());
    EXPECT_TRUE(GuardsIntact()) << e[0] << "," << e[1] << " " << e[2] << "x" << e[3];
  }
}

}  // namespace
// Random sheets, texts, sizes and places, many of them over the picture's edges: every drawing
// leaves exactly what the model leaves, and nothing outside the picture. The sheet changes only
// as the game changes it, by loading a font, and the next drawing follows the new one.
TEST_F(FontTest, RandomTextMatchesTheModel) {
  std::mt19937 random(7);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  constexpr int kSheets = 20;
  PackImage pack;
  for (int sheet = 0; sheet < kSheets; ++sheet) {
    // Index 0 is the key colour; about half of every sheet is transparent.
    std::vector<Bgr> map(256);
    for (Bgr& colour : map)
      colour = {uint8_t(pick(0, 255)), uint8_t(pick(0, 255)), uint8_t(pick(0, 255))};
    map[0] = {0, 0, 255};
    std::vector<uint8_t> indices(256 * 120);
    for (uint8_t& index : indices)
      index = pick(0, 1) ? 0 : uint8_t(pick(1, 255));
    pack.Add("font" + std::to_string(sheet) + ".tga",
             Tga(256, 120, map, [&indices](int x, int y) { return indices[y * 256 + x]; }));
  }
  ClosePack(0);
  WritePack(pack);
  OpenGraphPack();
  // The sizes the screens use, and any others.
  const int sizes[][2] = {{16, 20}, {12, 16}, {10, 12}, {16, 16}};
  const std::string characters = "ABCMZ0123456789.,'!()* -a\x80\xff";
  for (int n = 0; n < 4000; ++n) {
    if (n % 200 == 0) LoadFont(("font" + std::to_string(n / 200) + ".tga").c_str());
    const bool scaled = pick(0, 4) != 0;
    int w = 16, h = 20;
    if (scaled && pick(0, 1)) {
      w = sizes[pick(0, 3)][0];
      h = w == 16 ? (pick(0, 1) ? 16 : 20) : (w == 12 ? 16 : 12);
    } else if (scaled) {
      w = pick(0, 9) == 0 ? pick(-2, 80) : pick(1, 20);
      h = pick(0, 9) == 0 ? pick(-2, 260) : pick(1, 24);
    }
    const int x = pick(-70, 250);
    const int y = pick(-40, 240);
    std::string text;
    for (int k = pick(0, 12); k > 0; --k)
      text += characters[pick(0, int(characters.size()) - 1)];
    // A picture of random pixels: a fast path that stores back pixels it did not mean to draw
    // must store them from the right place to go unseen.
    Clear();
    for (int i = 0; i < kPixels; ++i)
      Target()[i] = Rgb565(pick(0, 0xFFFF));
    std::vector<Rgb565> expected = Picture();
    if (scaled) {
      DrawTextScaled(text.c_str(), w, h, x, y, Target());
    } else {
      DrawText(text.c_str(), x, y, Target());
    }
    if (w > 0 && h > 0) ModelText(text, w, h, x, y, expected);
    ASSERT_TRUE(GuardsIntact()) << "case " << n;
    ASSERT_EQ(Picture(), expected) << "case " << n << ": \"" << text << "\" " << w << " x " << h
                                   << " at (" << x << ", " << y << ")";
  }
}

}  // namespace assets_test
