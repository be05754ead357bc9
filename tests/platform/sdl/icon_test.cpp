/*
 * Builds small icon images in memory, byte by byte, and checks that DecodeIcon turns them into the
 * pixels they were drawn from. Icon lays out the directory and appends one Bitmap per entry;
 * ExpectPixels then works out each colour again from the same IndexAt and PaletteColour formulas,
 * so no sample files are needed. The refusal test starts from a valid image and damages one thing
 * at a time.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sdl/icon.h"
#include "tests/platform/wave_image.h"

namespace {

using platform::sdl::DecodeIcon;
using platform::sdl::IconPixels;

using rz_test::Put16;
using rz_test::Put32;

// Pixel (x, y) of a test icon has palette index (x + 2y) mod colours; the mask hides x == y.
int IndexAt(int x, int y, int colours) { return (x + 2 * y) % colours; }
// The factors 3, 5 and 7 are odd, so each channel takes 256 different values over indexes 0 to 255
// and no two palette entries look alike. Index 1 gives 0xFF030507.
uint32_t PaletteColour(int index) {
  return 0xFF000000u | static_cast<uint32_t>(index * 3 % 256) << 16 |
         static_cast<uint32_t>(index * 5 % 256) << 8 | static_cast<uint32_t>(index * 7 % 256);
}

std::vector<uint8_t> Bitmap(int size, int bits) {
  int colours = 1 << bits;
  std::vector<uint8_t> out;
  Put32(&out, 40);
  Put32(&out, static_cast<uint32_t>(size));
  // An icon's bitmap header counts the colour rows and the mask rows together, hence twice the
  // height.
  Put32(&out, static_cast<uint32_t>(size * 2));
  Put16(&out, 1);
  Put16(&out, static_cast<uint16_t>(bits));
  for (int i = 0; i < 6; ++i) Put32(&out, 0);
  for (int i = 0; i < colours; ++i) {
    uint32_t c = PaletteColour(i);
    out.insert(out.end(), {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8),
                           static_cast<uint8_t>(c >> 16), 0});
  }
  // Rows are padded to four bytes: 16 pixels of 4 bits fill 8 bytes, 32 pixels of 8 bits fill 32.
  size_t stride = ((static_cast<size_t>(size) * bits + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {  // bottom-up
    std::vector<uint8_t> row(stride, 0);
    for (int x = 0; x < size; ++x) {
      size_t bit = static_cast<size_t>(x) * bits;
      // The leftmost pixel sits in the high bits: at 4 bits, x = 0 is shifted by 4 and x = 1 by 0
      // within the same byte.
      row[bit / 8] |= static_cast<uint8_t>(IndexAt(x, y, colours) << (8 - bits - bit % 8));
    }
    out.insert(out.end(), row.begin(), row.end());
  }
  size_t maskStride = ((static_cast<size_t>(size) + 31) / 32) * 4;
  for (int y = size - 1; y >= 0; --y) {
    std::vector<uint8_t> row(maskStride, 0);
    row[y / 8] |= static_cast<uint8_t>(0x80 >> (y % 8));  // x == y is transparent
    out.insert(out.end(), row.begin(), row.end());
  }
  return out;
}

std::vector<uint8_t> Icon(const std::vector<std::pair<int, int>>& entries) {
  std::vector<std::vector<uint8_t>> bitmaps;
  for (auto [size, bits] : entries) bitmaps.push_back(Bitmap(size, bits));
  std::vector<uint8_t> out;
  Put16(&out, 0);
  Put16(&out, 1);
  Put16(&out, static_cast<uint16_t>(entries.size()));
  // The first bitmap follows the 6-byte header and the 16-byte entries, so with four entries it
  // starts at 70.
  uint32_t offset = static_cast<uint32_t>(6 + 16 * entries.size());
  for (size_t i = 0; i < entries.size(); ++i) {
    out.push_back(static_cast<uint8_t>(entries[i].first));
    out.push_back(static_cast<uint8_t>(entries[i].first));
    // The count field is one byte and cannot hold 256, so 8-bit entries store 0; 4-bit ones store
    // 16.
    out.push_back(entries[i].second == 8 ? 0 : static_cast<uint8_t>(1 << entries[i].second));
    out.push_back(0);
    Put16(&out, 1);
    Put16(&out, static_cast<uint16_t>(entries[i].second));
    Put32(&out, static_cast<uint32_t>(bitmaps[i].size()));
    Put32(&out, offset);
    offset += static_cast<uint32_t>(bitmaps[i].size());
  }
  for (auto& bitmap : bitmaps) out.insert(out.end(), bitmap.begin(), bitmap.end());
  return out;
}

void ExpectPixels(const IconPixels& icon, int size, int bits) {
  ASSERT_EQ(icon.width, size);
  ASSERT_EQ(icon.height, size);
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Masked pixels must be 0 as a whole, colour included, not just in alpha.
      uint32_t expected = x == y ? 0 : PaletteColour(IndexAt(x, y, 1 << bits));
      ASSERT_EQ(icon.argb[y * size + x], expected) << x << "," << y;
    }
  }
}

TEST(WindowIcon, DecodesTheWantedEntryTopRowFirst) {
  std::vector<uint8_t> image = Icon({{16, 4}, {32, 4}, {16, 8}, {32, 8}});
  IconPixels icon;
  std::string error;
  ASSERT_TRUE(DecodeIcon(image.data(), image.size(), 32, 8, &icon, &error)) << error;
  ExpectPixels(icon, 32, 8);
  ASSERT_TRUE(DecodeIcon(image.data(), image.size(), 16, 4, &icon, &error)) << error;
  ExpectPixels(icon, 16, 4);
  // Without the wanted entry: the largest, deepest one.
  std::vector<uint8_t> smaller = Icon({{16, 4}, {16, 8}, {32, 4}});
  // The 32-pixel, 4-bit entry wins over the 16-pixel, 8-bit one: size counts before depth.
  ASSERT_TRUE(DecodeIcon(smaller.data(), smaller.size(), 32, 8, &icon, &error)) << error;
  ExpectPixels(icon, 32, 4);
}

TEST(WindowIcon, DamagedImagesAreRefused) {
  std::vector<uint8_t> image = Icon({{32, 8}});
  IconPixels icon;
  std::string error;
  EXPECT_FALSE(DecodeIcon(image.data(), image.size() - 1, 32, 8, &icon, &error)) << "cut short";
  EXPECT_FALSE(DecodeIcon(image.data(), 20, 32, 8, &icon, &error)) << "directory only";
  std::vector<uint8_t> cursor = image;
  cursor[2] = 2;  // a cursor file
  EXPECT_FALSE(DecodeIcon(cursor.data(), cursor.size(), 32, 8, &icon, &error));
  std::vector<uint8_t> farOffset = image;
  // This is the top byte of the little-endian offset, which turns 22 into 0x7F000016.
  farOffset[6 + 12 + 3] = 0x7F;  // entry offset far beyond the image
  EXPECT_FALSE(DecodeIcon(farOffset.data(), farOffset.size(), 32, 8, &icon, &error));
  std::vector<uint8_t> deep = image;
  // The bitmap starts at 22 and keeps its depth at byte 14; the directory entry still says 8.
  deep[6 + 16 + 14] = 24;  // the bitmap header says 24 bits
  EXPECT_FALSE(DecodeIcon(deep.data(), deep.size(), 32, 8, &icon, &error));
  EXPECT_FALSE(DecodeIcon(nullptr, 0, 32, 8, &icon, &error));
}

}  // namespace
