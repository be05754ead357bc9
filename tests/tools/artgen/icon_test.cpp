// The window icon as built: a standard .ico with four images that match their PNG sources.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/tools/artgen/art_files.h"
#include "tools/artgen/icon.h"

namespace {

using art_test::Le16;
using art_test::Le32;

// One image of the icon; alpha is 0 where the mask marks a pixel transparent and 255 elsewhere.
struct Decoded {
  int size = 0, bits = 0;
  artgen::Image image;  // with alpha from the AND mask
};

// Reads a .ico's images back, checking every length and field on the way.
std::vector<Decoded> DecodeIco(const std::vector<uint8_t>& b) {
  std::vector<Decoded> out;
  // The six-byte head holds three little-endian numbers: 0, the type 1 for icons, and the image
  // count.
  if (b.size() < 6 || Le16(b, 0) != 0 || Le16(b, 2) != 1) throw std::runtime_error("not an icon directory");
  size_t count = Le16(b, 4);
  // Entries of 16 bytes follow the head, so four images need 6 + 64 = 70 bytes.
  if (b.size() < 6 + 16 * count) throw std::runtime_error("directory runs past the end");
  for (size_t i = 0; i < count; ++i) {
    size_t e = 6 + 16 * i;
    Decoded d;
    // The size is a single byte, so 256 is stored as 0.
    d.size = b[e] == 0 ? 256 : b[e];
    if (b[e + 1] != b[e]) throw std::runtime_error("not square");
    d.bits = static_cast<int>(Le16(b, e + 6));
    // At 4 bits the field holds 16; 256 colours do not fit in a byte, so 8 bits go with 0.
    if (b[e + 2] != (d.bits == 4 ? 16 : 0)) throw std::runtime_error("colour count field is wrong");
    if (Le16(b, e + 4) != 1) throw std::runtime_error("planes is not 1");
    size_t bytes = Le32(b, e + 8), at = Le32(b, e + 12);
    if (at + bytes > b.size()) throw std::runtime_error("image runs past the end");
    // The header gives twice the image's height because the colour rows and the mask rows are
    // stacked in one bitmap.
    if (Le32(b, at) != 40 || Le32(b, at + 4) != static_cast<uint32_t>(d.size) ||
        Le32(b, at + 8) != static_cast<uint32_t>(2 * d.size) || Le16(b, at + 12) != 1 ||
        Le16(b, at + 14) != static_cast<uint32_t>(d.bits) || Le32(b, at + 16) != 0)
      throw std::runtime_error("BITMAPINFOHEADER does not describe the entry");
    size_t palette = at + 40, colours = size_t{1} << d.bits;
    // Rows are padded to whole 32-bit words. At 16 wide and 4 bits a colour row takes 8 bytes, and
    // a mask row takes 4 although 2 would hold its bits.
    size_t xor_stride = (d.size * d.bits + 31) / 32 * 4, and_stride = (d.size + 31) / 32 * 4;
    size_t xor_at = palette + 4 * colours, and_at = xor_at + xor_stride * d.size;
    // Palette, colour rows and mask must fill the entry exactly. For 32 x 32 at 4 bits that is 40
    // + 64 + 512 + 128 = 744 bytes.
    if (and_at + and_stride * d.size != at + bytes) throw std::runtime_error("entry size does not match its bitmaps");
    d.image = artgen::Image(d.size, d.size);
    d.image.alpha.assign(d.image.pixels.size(), 255);
    for (int y = 0; y < d.size; ++y) {
      size_t row = d.size - 1 - y;  // bottom-up
      for (int x = 0; x < d.size; ++x) {
        uint8_t v = b[xor_at + row * xor_stride + x * d.bits / 8];
        // At 4 bits two pixels share a byte, the left one in the high half: x = 5 reads byte 2 of
        // the row, low half.
        size_t idx = d.bits == 8 ? v : (x % 2 == 0 ? v >> 4 : v & 15);
        size_t p = palette + 4 * idx;
        // Palette entries are stored blue, green, red and a spare byte, hence the reversed order.
        d.image.at(x, y) = artgen::Rgb{b[p + 2], b[p + 1], b[p]};
        // A set mask bit means transparent, and the leftmost pixel has the highest bit: x = 10
        // tests 0x20 in byte 1.
        if (b[and_at + row * and_stride + x / 8] & (0x80 >> (x % 8))) d.image.alpha[y * d.size + x] = 0;
      }
    }
    out.push_back(d);
  }
  return out;
}

struct Source {
  const char* file;
  int size, bits;
};
// The order matters, as image i of the icon is compared with entry i here.
const Source kSources[] = {{"icon32x32_16", 32, 4}, {"icon16x16_16", 16, 4}, {"icon32x32_256", 32, 8},
                           {"icon16x16_256", 16, 8}};

TEST(Icon, HoldsFourImagesThatMatchTheirSources) {
  std::vector<Decoded> images = DecodeIco(art_test::ReadBytes(RZ_ICON_ICO));
  ASSERT_EQ(images.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const Source& s = kSources[i];
    artgen::Image src = artgen::ReadPng(std::string(RZ_DATA_DIR) + "/icon/" + s.file + ".png");
    EXPECT_EQ(images[i].size, s.size) << s.file;
    EXPECT_EQ(images[i].bits, s.bits) << s.file;
    ASSERT_EQ(src.width, s.size) << s.file;
    ASSERT_FALSE(src.alpha.empty()) << s.file << ": corners should be transparent";
    for (int y = 0; y < s.size; ++y)
      for (int x = 0; x < s.size; ++x) {
        ASSERT_EQ(images[i].image.Opaque(x, y), src.Opaque(x, y)) << s.file << " mask at " << x << "," << y;
        // The colour under a transparent pixel does not show and may differ from the source, so it
        // is compared only where the source is opaque.
        if (src.Opaque(x, y)) {
          ASSERT_EQ(images[i].image.at(x, y), src.at(x, y)) << s.file << " at " << x << "," << y;
        }
      }
    // Guards against a source whose mask is blank or inverted, which the comparison above would
    // let through.
    EXPECT_FALSE(src.Opaque(0, 0)) << s.file;
    EXPECT_TRUE(src.Opaque(s.size / 2, s.size / 2)) << s.file;
  }
}

// Checks the generated source as text: the icon must be registered under 101, and the array length
// must equal the size of the built .ico.
TEST(Icon, ResourceSourceRegistersIcon101WithTheIcoBytes) {
  std::ifstream in(RZ_ICON_SOURCE);
  std::stringstream text;
  text << in.rdbuf();
  std::string s = text.str();
  EXPECT_NE(s.find("#include \"platform/resources.h\""), std::string::npos);
  EXPECT_NE(s.find("RegisterResource(platform::kResourceGroupIcon, 101, kIcon, sizeof kIcon)"), std::string::npos);
  size_t size = art_test::ReadBytes(RZ_ICON_ICO).size();
  EXPECT_NE(s.find("kIcon[" + std::to_string(size) + "]"), std::string::npos);
}

TEST(IcoEncoder, RefusesMoreColoursThanTheDepthHolds) {
  artgen::Image img(16, 16);
  // 256 different reds: too many for 4 bits, which hold 16, and exactly enough for 8. A depth of
  // 24 is refused outright.
  for (int i = 0; i < 256; ++i) img.pixels[i] = artgen::Rgb{static_cast<uint8_t>(i), 1, 2};
  EXPECT_THROW(artgen::EncodeIco({{"busy", img, 4}}), std::runtime_error);
  EXPECT_NO_THROW(artgen::EncodeIco({{"busy", img, 8}}));
  EXPECT_THROW(artgen::EncodeIco({{"deep", img, 24}}), std::runtime_error);
  // Sixteen colours fit in 4 bits, but not once transparency needs its black as well.
  artgen::Image few(16, 16);
  // The reds run from 1 to 16, so black is not among them.
  for (int i = 0; i < 256; ++i) few.pixels[i] = artgen::Rgb{static_cast<uint8_t>(1 + i % 16), 1, 2};
  EXPECT_NO_THROW(artgen::EncodeIco({{"few", few, 4}}));
  few.alpha.assign(256, 255);
  // The colour of pixel 0 occurs again at pixel 16, so the sixteen remain in use and black makes
  // seventeen.
  few.alpha[0] = 0;
  EXPECT_THROW(artgen::EncodeIco({{"few", few, 4}}), std::runtime_error);
}

}  // namespace
