// Decoding colour-mapped TGA entries into Rgb565 pictures of the caller's size.
#include <gtest/gtest.h>

#include <vector>

#include "assets/picture.h"
#include "tests/assets/asset_fixture.h"

namespace assets_test {
namespace {

class PictureTest : public AssetTest {
 protected:
  void WriteAndOpen(const PackImage& pack) {
    WritePack(pack);
    OpenGraphPack();
  }
  static std::vector<Rgb565> Decode(const char* name, int w, int h) {
    std::vector<Rgb565> target(static_cast<size_t>(w) * h, 0xABCD);
    EXPECT_TRUE(DecodePicture(name, w, h, target.data()));
    return target;
  }
};

TEST_F(PictureTest, TheFirstStoredRowBecomesTheLastRow) {
  PackImage pack;
  // Rows from the top: 0..20 index 0, row 21 index 1; stored bottom-up, so it is stored first.
  const Bytes tga = Tga(22, 22, {{0, 0, 0}, {0, 0, 255}}, [](int, int y) { return y == 21 ? 1 : 0; });
  ASSERT_EQ(tga[786], 1);
  pack.Add("tile.tga", tga);
  WriteAndOpen(pack);
  const std::vector<Rgb565> picture = Decode("tile.tga", 22, 22);
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 22; ++x) EXPECT_EQ(picture[y * 22 + x], y == 21 ? 0xF800 : 0x0000) << x << "," << y;
  }
}

TEST_F(PictureTest, RowsRunLeftToRightWithThePicturesOwnStride) {
  PackImage pack;
  std::vector<Bgr> map;
  for (int i = 0; i < 256; ++i) map.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)});
  pack.Add("wide.tga", Tga(7, 3, map, [](int x, int y) { return uint8_t(y * 7 + x + 240 - 21 * (y == 2)); }));
  WriteAndOpen(pack);
  const std::vector<Rgb565> picture = Decode("wide.tga", 7, 3);
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 7; ++x) {
      const int index = y * 7 + x + 240 - 21 * (y == 2);
      EXPECT_EQ(picture[y * 7 + x], Rgb565Of(map[index])) << x << "," << y;
    }
  }
}

TEST_F(PictureTest, ColoursDropTheirLowBits) {
  const struct {
    Bgr colour;
    Rgb565 expected;
  } cases[] = {
      {{0, 0, 255}, 0xF800},   // the font's key colour
      {{255, 0, 0}, 0x001F},   // the blits' colour key
      {{7, 3, 7}, 0x0000},     // below every channel's step
      {{255, 255, 255}, 0xFFFF},
      {{8, 4, 8}, 0x0821},     // one step in each channel
      {{0, 255, 0}, 0x07E0},
  };
  PackImage pack;
  std::vector<Bgr> map;
  for (const auto& c : cases) map.push_back(c.colour);
  // Index 255 selects an entry like any other.
  map.resize(256, Bgr{0, 0, 0});
  map[255] = {255, 0, 0};
  constexpr int last = static_cast<int>(std::size(cases));
  pack.Add("colours.tga", Tga(last + 1, 1, map, [](int x, int) { return uint8_t(x == last ? 255 : x); }));
  WriteAndOpen(pack);
  const std::vector<Rgb565> picture = Decode("colours.tga", int(std::size(cases)) + 1, 1);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(picture[i], cases[i].expected) << i;
  EXPECT_EQ(picture.back(), 0x001F);
}

TEST_F(PictureTest, TheHeaderIsIgnored) {
  PackImage pack;
  Bytes tga = Tga(22, 22, {{0, 0, 0}, {255, 255, 255}}, [](int x, int y) { return (x + y) % 2; }, 100, 100);
  tga[2] = 10;   // claims run-length compression
  tga[16] = 32;  // and 32 bits per pixel
  tga[17] = 0x20;  // and a top-left origin
  pack.Add("claims.tga", tga);
  WriteAndOpen(pack);
  const std::vector<Rgb565> picture = Decode("claims.tga", 22, 22);
  for (int y = 0; y < 22; ++y) {
    for (int x = 0; x < 22; ++x) EXPECT_EQ(picture[y * 22 + x], (x + y) % 2 ? 0xFFFF : 0x0000);
  }
}

TEST_F(PictureTest, AMissingEntryLeavesTheTargetUntouched) {
  PackImage pack;
  pack.Add("other.tga", Tga(2, 2, {{255, 255, 255}}, [](int, int) { return 0; }));
  WriteAndOpen(pack);
  std::vector<Rgb565> target(4, 0x1234);
  EXPECT_FALSE(DecodePicture("missing.tga", 2, 2, target.data()));
  EXPECT_EQ(target, std::vector<Rgb565>(4, 0x1234));
}

TEST_F(PictureTest, AShortEntryReadsOnOrDecodesZeroesWhereTheDataEnds) {
  // Followed by another entry: its bytes are taken as this picture's last row.
  PackImage pack;
  Bytes first = Tga(2, 2, {{0, 0, 0}, {255, 255, 255}}, [](int, int) { return 1; });
  first.resize(786 + 2);  // only the stored bottom row
  pack.Add("short.tga", first);
  pack.Add("next", {1, 0, 9, 9});
  // At the end of the data file: a picture of which only the colour map and one row exist.
  Bytes last = Tga(3, 2, {{0, 255, 0}, {255, 255, 255}}, [](int, int) { return 1; });
  last.resize(786 + 3);
  pack.Add("cut.tga", last);
  WriteAndOpen(pack);

  EXPECT_EQ(Decode("short.tga", 2, 2), (std::vector<Rgb565>{0xFFFF, 0x0000, 0xFFFF, 0xFFFF}));
  // The missing stored row is index 0 (colour 0x07E0) on every run, whatever the buffer held.
  EXPECT_EQ(Decode("cut.tga", 3, 2), (std::vector<Rgb565>{0x07E0, 0x07E0, 0x07E0, 0xFFFF, 0xFFFF, 0xFFFF}));
}

}  // namespace
}  // namespace assets_test
