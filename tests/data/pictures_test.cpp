// The picture sources: sizes, colours, the selector's key, and frames where the game draws.
#include <gtest/gtest.h>

#include <algorithm>

#include "tests/tools/artgen/art_files.h"
#include "tools/artgen/image.h"

namespace {

using artgen::Image;
using art_test::ArtPath;

struct PictureCase {
  const char* name;
  int w, h;
};

const PictureCase kPictures[] = {{"front", 176, 220}, {"levelselect", 176, 220}, {"help", 176, 220},
                                 {"game", 176, 44},   {"green", 22, 22},         {"blue", 22, 22},
                                 {"selector", 22, 22}};

TEST(Pictures, HaveTheirSizesAtMost256ColoursAndNoTransparency) {
  for (const PictureCase& c : kPictures) {
    Image img = artgen::ReadPng(ArtPath(c.name));
    EXPECT_EQ(img.width, c.w) << c.name;
    EXPECT_EQ(img.height, c.h) << c.name;
    EXPECT_LE(img.CountColours(), 256u) << c.name;
    EXPECT_TRUE(img.alpha.empty()) << c.name << " has transparent pixels; the pack takes opaque pictures only";
  }
}

// The keyed blit leaves the cell under the selector wherever the selector is exactly 0x001F.
TEST(Selector, InsideIsExactlyTheBlitKeyAndTheFrameIsSolid) {
  Image sel = artgen::ReadPng(ArtPath("selector"));
  for (int y = 4; y < 18; ++y)
    for (int x = 4; x < 18; ++x) ASSERT_EQ(sel.at(x, y), artgen::kBlitKey) << x << "," << y;
  for (int y = 0; y < 22; ++y)
    for (int x = 0; x < 22; ++x)
      if (sel.at(x, y) != artgen::kBlitKey) {
        ASSERT_NE(artgen::ToRgb565(sel.at(x, y)), 0x001F) << "frame pixel " << x << "," << y << " turns into the key";
      }
  // Each side of the frame is drawn across its middle.
  for (int d = 1; d < 3; ++d) {
    EXPECT_NE(sel.at(d, 11), artgen::kBlitKey);
    EXPECT_NE(sel.at(21 - d, 11), artgen::kBlitKey);
    EXPECT_NE(sel.at(11, d), artgen::kBlitKey);
    EXPECT_NE(sel.at(11, 21 - d), artgen::kBlitKey);
  }
}

TEST(Tiles, OnAndOffDifferAtAGlance) {
  Image on = artgen::ReadPng(ArtPath("green")), off = artgen::ReadPng(ArtPath("blue"));
  struct Means {
    double r = 0, g = 0, b = 0, luma = 0;
  };
  auto means = [](const Image& img) {
    Means m;
    for (const artgen::Rgb& c : img.pixels) {
      m.r += c.r, m.g += c.g, m.b += c.b;
      m.luma += 0.299 * c.r + 0.587 * c.g + 0.114 * c.b;
    }
    double n = static_cast<double>(img.pixels.size());
    m.r /= n, m.g /= n, m.b /= n, m.luma /= n;
    return m;
  };
  Means a = means(on), b = means(off);
  EXPECT_GT(a.g, a.b + 60) << "the on cell reads green";
  EXPECT_GT(b.b, b.g + 40) << "the off cell reads blue";
  EXPECT_GT(a.luma, 1.5 * b.luma) << "the on cell is clearly the brighter";
}

// The game writes gold digits with a black shadow at fixed places; they must land on dark wells.
void ExpectDarkBox(const Image& img, const char* name, int x, int y, int w, int h) {
  for (int j = y; j < y + h; ++j)
    for (int i = x; i < x + w; ++i) {
      const artgen::Rgb& c = img.at(i, j);
      ASSERT_LE(std::max({c.r, c.g, c.b}), 64) << name << ": pixel " << i << "," << j << " behind the game's text is not dark";
    }
}

TEST(LevelSelect, NumbersAndPreviewsLandInTheirFrames) {
  Image img = artgen::ReadPng(ArtPath("levelselect"));
  for (int j = 0; j < 5; ++j) {
    // Four 12 x 16 glyphs and their shadow, at the best time and the fewest flips.
    ExpectDarkBox(img, "levelselect", 58, 39 + 33 * j, 49, 17);
    ExpectDarkBox(img, "levelselect", 115, 39 + 33 * j, 49, 17);
    // A blank row leaves the preview's place as the background shows it: dark, inside a frame.
    ExpectDarkBox(img, "levelselect", 25, 38 + 33 * j, 16, 16);
    const artgen::Rgb frame = img.at(24, 38 + 33 * j + 8);
    EXPECT_NE(frame, img.at(25, 38 + 33 * j + 8)) << "row " << j << ": no frame round the preview";
  }
}

TEST(LevelSelect, TheMiddleRowIsMarked) {
  Image img = artgen::ReadPng(ArtPath("levelselect"));
  auto differing = [&](int row_a, int row_b) {
    int n = 0;
    for (int dy = -5; dy < 24; ++dy)
      for (int x = 0; x < 176; ++x) n += img.at(x, 38 + 33 * row_a + dy) != img.at(x, 38 + 33 * row_b + dy);
    return n;
  };
  EXPECT_GT(differing(2, 1), 200);
  EXPECT_GT(differing(2, 3), 200);
}

TEST(StatusBar, CountersLandInDarkWells) {
  Image img = artgen::ReadPng(ArtPath("game"));
  // Three 10 x 12 glyphs and their shadow; the bar is copied to screen row 176.
  ExpectDarkBox(img, "game", 52, 182 - 176, 31, 13);
  ExpectDarkBox(img, "game", 130, 182 - 176, 31, 13);
}

}  // namespace
