// The back buffer: its life, clearing, and opaque and keyed rectangle blits.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "draw/back_buffer.h"

namespace {

class BackBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateBackBuffer(); }
  void TearDown() override { ReleaseBackBuffer(); }

  static std::vector<Rgb565> Snapshot() {
    return std::vector<Rgb565>(BackBuffer, BackBuffer + ScreenWidth * ScreenHeight);
  }
};

TEST_F(BackBufferTest, CreatedBlackAndReleasedOnce) {
  ASSERT_NE(BackBuffer, nullptr);
  EXPECT_EQ(BackBufferPixels(), BackBuffer);
  EXPECT_EQ(Snapshot(), std::vector<Rgb565>(ScreenWidth * ScreenHeight, 0));
  ReleaseBackBuffer();
  EXPECT_EQ(BackBuffer, nullptr);
  EXPECT_EQ(BackBufferPixels(), nullptr);
  ReleaseBackBuffer();  // already absent: nothing happens
  EXPECT_EQ(BackBuffer, nullptr);
}

TEST_F(BackBufferTest, ClearStoresTheLowByteIntoEveryByte) {
  const struct {
    int value;
    Rgb565 pixel;
  } cases[] = {{0x1234, 0x3434}, {0xAB, 0xABAB}, {-1, 0xFFFF}, {0x100, 0x0000}, {0, 0x0000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    BackBuffer[0] = 0x5555;
    BackBuffer[ScreenWidth * ScreenHeight - 1] = 0x5555;
    ClearBackBuffer(c.value);
    EXPECT_EQ(Snapshot(), std::vector<Rgb565>(ScreenWidth * ScreenHeight, c.pixel));
  }
}

TEST_F(BackBufferTest, NothingIsDrawnWhileTheBufferIsAbsent) {
  ReleaseBackBuffer();
  Rgb565 tile[4] = {1, 2, 3, 4};
  ClearBackBuffer(0x77);  // must not touch the freed block (the sanitizers would see it)
  BlitRect(tile, 2, 2, 0, 0, 0);
  BlitRect(tile, 2, 2, 10, 10, 1);
  EXPECT_EQ(BackBuffer, nullptr);
}

// Source pixel j * w + i for a w x h rectangle, never the key unless asked for.
std::vector<Rgb565> Numbered(int w, int h) {
  std::vector<Rgb565> pixels(static_cast<size_t>(w) * h);
  for (size_t n = 0; n < pixels.size(); ++n)
    pixels[n] = static_cast<Rgb565>(0x4000 + n);
  return pixels;
}

struct BlitCase {
  const char* name;
  std::vector<Rgb565> source;
  int w, h, x, y, keyed;
};

// What a blit must leave: every pixel inside both the rectangle and the buffer takes its source
// pixel, unless keyed and the source holds the key; every other pixel keeps the background.
std::vector<Rgb565> Expected(const BlitCase& c, Rgb565 background) {
  std::vector<Rgb565> pixels(ScreenWidth * ScreenHeight, background);
  for (long j = 0; j < c.h; ++j) {
    for (long i = 0; i < c.w; ++i) {
      long px = static_cast<long>(c.x) + i, py = static_cast<long>(c.y) + j;
      if (px < 0 || py < 0 || px >= ScreenWidth || py >= ScreenHeight) continue;
      Rgb565 s = c.source[j * c.w + i];
      if (c.keyed && s == ColourKey) continue;
      pixels[py * ScreenWidth + px] = s;
    }
  }
  return pixels;
}

TEST_F(BackBufferTest, BlitsWriteTheirRectangleAndNothingElse) {
  std::vector<Rgb565> allKey(22 * 22, ColourKey);
  std::vector<Rgb565> nearKey = {0x001E, 0x003F, ColourKey, 0x001E, 0x003F, ColourKey};
  std::vector<Rgb565> selector = Numbered(22, 22);
  for (int n = 0; n < 22; ++n)
    selector[n * 22 + n] = ColourKey;  // a keyed diagonal
  const BlitCase cases[] = {
      {"opaque tile at the origin", Numbered(22, 22), 22, 22, 0, 0, 0},
      {"all-key source, keyed: unchanged", allKey, 22, 22, 44, 66, 1},
      {"all-key source, opaque: all key", allKey, 22, 22, 44, 66, 0},
      {"near the key is written", nearKey, 3, 2, 100, 7, 1},
      {"keyed selector lets the background through", selector, 22, 22, 66, 88, 1},
      {"last cell: up to column and row 175", Numbered(22, 22), 22, 22, 154, 154, 0},
      {"bottom-right corner", Numbered(22, 22), 22, 22, 154, 198, 1},
      {"one pixel", {0x1234}, 1, 1, 175, 219, 0},
      {"a full-width strip", Numbered(176, 3), 176, 3, 0, 100, 0},
      {"zero width", Numbered(4, 4), 0, 4, 10, 10, 0},
      {"zero height", Numbered(4, 4), 4, 0, 10, 10, 1},
      {"negative width", Numbered(4, 4), -4, 4, 10, 10, 0},
      {"negative height", Numbered(4, 4), 4, -1, 10, 10, 0},
      // No caller crosses the edge; such a rectangle still writes only what lies inside.
      {"over the right edge", Numbered(22, 22), 22, 22, 165, 30, 0},
      {"over the bottom edge", Numbered(22, 22), 22, 22, 30, 210, 1},
      {"over the top-left corner", Numbered(22, 22), 22, 22, -5, -7, 0},
      {"wholly left of the buffer", Numbered(22, 22), 22, 22, -22, 10, 0},
      {"wholly below the buffer", Numbered(22, 22), 22, 22, 10, 220, 0},
      {"far outside", Numbered(22, 22), 22, 22, INT_MAX, INT_MIN, 0},
      {"far outside the other way", Numbered(22, 22), 22, 22, INT_MIN, INT_MAX - 5, 1},
      {"wider than the buffer", Numbered(300, 2), 300, 2, -50, 0, 0},
  };
  for (const BlitCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearBackBuffer(0x66);
    BlitRect(c.source.data(), c.w, c.h, c.x, c.y, c.keyed);
    EXPECT_EQ(Snapshot(), Expected(c, 0x6666));
  }
}

TEST_F(BackBufferTest, NearKeyColoursAreWrittenByAKeyedBlit) {
  ClearBackBuffer(0);
  const Rgb565 source[3] = {0x001E, 0x003F, ColourKey};
  BlitRect(source, 3, 1, 10, 20, 1);
  EXPECT_EQ(BackBuffer[20 * ScreenWidth + 10], 0x001E);
  EXPECT_EQ(BackBuffer[20 * ScreenWidth + 11], 0x003F);
  EXPECT_EQ(BackBuffer[20 * ScreenWidth + 12], 0x0000);
}

TEST_F(BackBufferTest, TheLastBoardCellLeavesTheRowsBelowAlone) {
  ClearBackBuffer(0x11);
  std::vector<Rgb565> tile(22 * 22, 0x07E0);
  BlitRect(tile.data(), 22, 22, 154, 154, 0);
  for (int y = 0; y < ScreenHeight; ++y) {
    for (int x = 0; x < ScreenWidth; ++x) {
      bool inside = x >= 154 && y >= 154 && y < 176;
      ASSERT_EQ(BackBuffer[y * ScreenWidth + x], inside ? 0x07E0 : 0x1111) << x << "," << y;
    }
  }
}

// The blit as first written: pixel by pixel in order, each write checked against the buffer. The
// fast paths must leave exactly what it leaves, also when the source lies in the buffer itself.
void ReferenceBlit(const Rgb565* source, int w, int h, int x, int y, int keyed, Rgb565* buffer) {
  for (long j = 0; j < h; ++j) {
    for (long i = 0; i < w; ++i) {
      const long px = long{x} + i, py = long{y} + j;
      if (px < 0 || py < 0 || px >= ScreenWidth || py >= ScreenHeight) continue;
      const Rgb565 s = source[j * w + i];
      if (keyed && s == ColourKey) continue;
      buffer[py * ScreenWidth + px] = s;
    }
  }
}

TEST_F(BackBufferTest, BlitsMatchThePixelByPixelBlitOnRandomRectangles) {
  std::mt19937 random(12);
  auto pick = [&random](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  // Pixels near and at the key, and any others.
  auto pixel = [&] {
    switch (pick(0, 3)) {
      case 0:
        return ColourKey;
      case 1:
        return static_cast<Rgb565>(ColourKey ^ (1 << pick(0, 15)));
      default:
        return static_cast<Rgb565>(pick(0, 0xFFFF));
    }
  };
  std::vector<Rgb565> source(200 * 230);
  std::vector<Rgb565> expected(ScreenWidth * ScreenHeight);
  for (int n = 0; n < 20000; ++n) {
    // Sizes up to past the buffer's own, positions over every edge.
    const int w = pick(0, 9) == 0 ? pick(-3, 200) : pick(1, 30);
    const int h = pick(0, 9) == 0 ? pick(-3, 230) : pick(1, 30);
    const int x = pick(-w - 3, ScreenWidth + 3);
    const int y = pick(-h - 3, ScreenHeight + 3);
    const int keyed = pick(0, 1);
    for (int p = 0; p < ScreenWidth * ScreenHeight; p += pick(1, 64))
      BackBuffer[p] = pixel();
    const Rgb565* from = source.data();
    if (pick(0, 19) == 0 && w > 0 && h > 0 && long{w} * h <= 5000) {
      from = BackBuffer + pick(0, ScreenWidth * ScreenHeight - w * h);  // the buffer onto itself
    } else {
      for (int p = 0; p < std::max(w, 0) * std::max(h, 0); ++p)
        source[p] = pixel();
    }
    std::memcpy(expected.data(), BackBuffer, BackBufferBytes);
    // A source in the buffer is read as the buffer changes under the blit.
    const Rgb565* referenceFrom =
        from == source.data() ? source.data() : expected.data() + (from - BackBuffer);
    ReferenceBlit(referenceFrom, w, h, x, y, keyed, expected.data());
    BlitRect(from, w, h, x, y, keyed);
    ASSERT_EQ(Snapshot(), expected) << "case " << n << ": " << w << " x " << h << " at (" << x
                                    << ", " << y << ")" << (keyed ? " keyed" : " opaque");
  }
}

// Runs of every length up to several pieces, and the whole picture, at every alignment of a pixel:
// exactly the source's pixels, and nothing on either side.
TEST(CopyPixelRun, CopiesExactlyTheRunAndNothingBeside) {
  std::mt19937 random(4);
  std::vector<Rgb565> from(ScreenWidth * ScreenHeight + 16);
  for (Rgb565& p : from)
    p = static_cast<Rgb565>(random());
  std::vector<Rgb565> to(from.size() + 32);
  std::vector<size_t> counts;
  for (size_t count = 0; count <= 4000; ++count)
    counts.push_back(count);
  for (size_t count :
       {size_t{7744}, size_t{ScreenWidth * ScreenHeight - 1}, size_t{ScreenWidth * ScreenHeight}}) {
    counts.push_back(count);
  }
  for (size_t count : counts) {
    const size_t at = count % 7, offset = count % 5;
    std::fill(to.begin(), to.end(), Rgb565{0xA5A5});
    CopyPixelRun(to.data() + 8 + at, from.data() + offset, count);
    std::vector<Rgb565> expected(to.size(), Rgb565{0xA5A5});
    std::copy(from.begin() + offset, from.begin() + offset + count, expected.begin() + 8 + at);
    ASSERT_EQ(to, expected) << "run of " << count;
  }
}

}  // namespace
