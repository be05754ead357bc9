// The one PNG writer: the game's pixels widened and scaled, and colour-mapped pictures with and
// without transparency; a file that cannot be written is not left behind.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/disk/png_file.h"
#include "platform/disk/rgb565.h"
#include "tests/support/temp_dir.h"

namespace {

// A decoded picture in RGBA, four bytes a pixel, with rows from the top and no padding, so pixel
// (x, y) starts at byte (y * width + x) * 4.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;
  bool colourMapped = false;
};

// Decodes through libpng's simplified interface rather than disk::ReadRgbaPng, so the writers are
// checked by a reader that shares none of their code.
bool ReadPng(const std::string& path, Picture* picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // After the header is read, format describes the file itself. It has to be looked at here,
  // because the next assignment replaces it with the layout wanted for the output.
  picture->colourMapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  image.format = PNG_FORMAT_RGBA;
  // PNG_IMAGE_SIZE is worked out from the format, so the buffer can be sized only once RGBA is
  // set: 3 x 2 pixels need 24 bytes.
  picture->rgba.resize(PNG_IMAGE_SIZE(image));
  bool ok = png_image_finish_read(&image, nullptr, picture->rgba.data(), 0, nullptr) != 0;
  picture->width = static_cast<int>(image.width);
  picture->height = static_cast<int>(image.height);
  return ok;
}

// Five bits v become v << 3 | v >> 2 and six bits become v << 2 | v >> 4, so full strength reaches
// 255 and not 248 or 252. In 0x8410 red is 16, giving 128 | 4 = 132, and green is 32, giving 128 |
// 2 = 130.
TEST(Widening, RepeatsTheTopBitsOfEachChannel) {
  const struct {
    uint16_t pixel;
    disk::Rgb8 rgb;
  } cases[] = {
      {0xF800, {255, 0, 0}},     {0x07E0, {0, 255, 0}},     {0x001F, {0, 0, 255}},
      {0x0000, {0, 0, 0}},       {0xFFFF, {255, 255, 255}}, {0x0821, {8, 4, 8}},
      {0x8410, {132, 130, 132}},
  };
  for (const auto& c : cases) {
    const disk::Rgb8 got = disk::WidenRgb565(c.pixel);
    EXPECT_EQ(got.r, c.rgb.r) << std::hex << c.pixel;
    EXPECT_EQ(got.g, c.rgb.g) << std::hex << c.pixel;
    EXPECT_EQ(got.b, c.rgb.b) << std::hex << c.pixel;
  }
}

// Scaling must repeat each source pixel as a scale x scale block without blending, and the result
// must be opaque everywhere.
TEST(PngFile, WritesTheGamePixelsAtScaleWithWidenedChannels) {
  TempDir dir;
  // Two rows of three: pure channels at full strength, black, white, and a low mixed value.
  const uint16_t pixels[6] = {0xF800, 0x07E0, 0x001F, 0x0000, 0xFFFF, 0x0821};
  const uint8_t expected[6][3] = {{255, 0, 0}, {0, 255, 0},     {0, 0, 255},
                                  {0, 0, 0},   {255, 255, 255}, {8, 4, 8}};
  for (int scale : {1, 2, 3}) {
    const std::string path = dir.File("shot" + std::to_string(scale) + ".png");
    std::string why;
    ASSERT_TRUE(disk::WriteRgb565Png(path, pixels, 3, 2, scale, &why)) << why;
    Picture picture;
    ASSERT_TRUE(ReadPng(path, &picture));
    // The sizes are asserted, not just expected, because the loops below index the expected table
    // by them and a larger picture would run past its six entries.
    ASSERT_EQ(picture.width, 3 * scale);
    ASSERT_EQ(picture.height, 2 * scale);
    for (int y = 0; y < picture.height; ++y) {
      for (int x = 0; x < picture.width; ++x) {
        // Integer division takes each output pixel back to its source. At scale 3 the pixel (7, 4)
        // gives row 1, column 2, so entry 5, the low mixed value.
        const uint8_t* want = expected[(y / scale) * 3 + x / scale];
        const uint8_t* got = &picture.rgba[(y * picture.width + x) * 4];
        EXPECT_EQ(got[0], want[0]) << scale << ": " << x << "," << y;
        EXPECT_EQ(got[1], want[1]) << scale << ": " << x << "," << y;
        EXPECT_EQ(got[2], want[2]) << scale << ": " << x << "," << y;
        EXPECT_EQ(got[3], 255) << scale << ": " << x << "," << y;
      }
    }
  }
}

// The same six indices are written twice, first with an opaque palette and then with entry 0 fully
// transparent, which turns pixels 0 and 4 transparent.
TEST(PngFile, WritesColourMappedPicturesWithTransparencyOnlyWhenAsked) {
  TempDir dir;
  const std::vector<uint8_t> indices = {0, 1, 2, 1, 0, 2};
  const std::vector<disk::PaletteEntry> opaque = {
      {{10, 20, 30, 255}}, {{255, 0, 0, 255}}, {{0, 0, 255, 255}}};
  std::vector<disk::PaletteEntry> keyed = opaque;
  keyed[0] = {{0, 0, 0, 0}};
  // Both rounds use one path, so the second write also has to replace the file that the first one
  // left.
  for (const auto& palette : {opaque, keyed}) {
    const std::string path = dir.File("mapped.png");
    std::string why;
    ASSERT_TRUE(disk::WritePalettePng(path, 3, 2, indices, palette, &why)) << why;
    Picture picture;
    ASSERT_TRUE(ReadPng(path, &picture));
    // Expanded to RGBA, a true-colour file would give the same pixels, so only this flag shows
    // that the palette was really stored.
    EXPECT_TRUE(picture.colourMapped);
    ASSERT_EQ(picture.width, 3);
    ASSERT_EQ(picture.height, 2);
    for (size_t i = 0; i < indices.size(); ++i) {
      // The palette entry is already in RGBA order, so it compares byte for byte with the decoded
      // pixel. Alpha is compared even where the colour is skipped.
      const disk::PaletteEntry& want = palette[indices[i]];
      for (int channel = 0; channel < 4; ++channel) {
        if (want[3] == 0 && channel < 3) continue;  // a transparent pixel's colour is nobody's
        EXPECT_EQ(picture.rgba[4 * i + channel], want[channel]) << i << " channel " << channel;
      }
    }
  }
}

// Three ways to fail: a folder that does not exist, a pixel buffer of the wrong length, and an
// index outside the palette. The last two have a writable path, so there it matters that no file
// remains.
TEST(PngFile, RefusesWhatItCannotWriteAndLeavesNoFile) {
  TempDir dir;
  const uint16_t pixels[6] = {};
  std::string why;
  EXPECT_FALSE(disk::WriteRgb565Png(dir.File("no/such/dir.png"), pixels, 3, 2, 1, &why));
  EXPECT_NE(why.find("No such file"), std::string::npos) << why;
  // 3 x 2 pixels of three bytes need 18 bytes, and this buffer is one short.
  EXPECT_FALSE(disk::WriteRgbPng(dir.File("short.png"), 3, 2, std::vector<uint8_t>(17), &why));
  EXPECT_FALSE(std::filesystem::exists(dir.File("short.png")));
  // The palette has one entry, so index 0 is good and index 3 is not. The message has to name the
  // offending index.
  EXPECT_FALSE(
      disk::WritePalettePng(dir.File("index.png"), 2, 1, {0, 3}, {{{0, 0, 0, 255}}}, &why));
  EXPECT_NE(why.find("palette entry 3"), std::string::npos) << why;
  EXPECT_FALSE(std::filesystem::exists(dir.File("index.png")));
}

// Here the project's own reader is tested, first on a good palette picture and then on inputs that
// it must refuse with a reason.
TEST(PngFile, ReadsBackWhatItWroteAndNamesWhatItCannotRead) {
  TempDir dir;
  const std::vector<uint8_t> indices = {0, 1, 2, 1, 0, 2};
  const std::vector<disk::PaletteEntry> palette = {
      {{0, 0, 0, 0}}, {{255, 0, 0, 255}}, {{9, 8, 7, 255}}};
  std::string why;
  ASSERT_TRUE(disk::WritePalettePng(dir.File("p.png"), 3, 2, indices, palette, &why)) << why;
  disk::RgbaPicture picture;
  // The limit applies to the sides of the picture, 3 x 2 here, and so 4096 lets it through. The
  // first case below lowers it to 2 to have the same file refused.
  ASSERT_TRUE(disk::ReadRgbaPng(dir.File("p.png"), 4096, &picture, &why)) << why;
  ASSERT_EQ(picture.width, 3);
  ASSERT_EQ(picture.height, 2);
  for (size_t i = 0; i < indices.size(); ++i) {
    const disk::PaletteEntry& want = palette[indices[i]];
    EXPECT_EQ(picture.rgba[4 * i + 3], want[3]) << i;
    if (want[3] != 0) {
      for (int channel = 0; channel < 3; ++channel)
        EXPECT_EQ(picture.rgba[4 * i + channel], want[channel]) << i;
    }
  }

  // The text file is no PNG, the cut one ends inside its header.
  std::string bytes;
  {
    std::ifstream in(dir.File("p.png"), std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // Each temporary stream is closed at the end of its statement, so the bytes are in the file
  // before the reader opens it.
  std::ofstream(dir.File("text.png")) << "not a picture at all";
  // The signature takes 8 bytes, the header chunk's length and type 8 more and the width 4, so 20
  // bytes stop just before the height.
  std::ofstream(dir.File("cut.png"), std::ios::binary) << bytes.substr(0, 20);
  // What no picture file is: read at once, never waited on nor read for ever.
  ASSERT_EQ(mkfifo(dir.File("fifo.png").c_str(), 0644), 0);
  // The link leads to a device that never ends, so the reader has to judge what the name leads to,
  // not the name or the link.
  std::filesystem::create_symlink("/dev/zero", dir.File("zero.png"));
  const struct {
    const char* file;
    int maxSide;
    const char* why;
  } cases[] = {
      {"p.png", 2, "3 x 2 is larger than the 2 x 2 that the tools read"},
      {"text.png", 4096, "not a PNG file"},
      {"cut.png", 4096, "bad PNG: "},
      {"none.png", 4096, "cannot open for reading"},
      {"fifo.png", 4096, "not a regular file"},
      {"zero.png", 4096, "not a regular file"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(disk::ReadRgbaPng(dir.File(c.file), c.maxSide, &picture, &why)) << c.file;
    // rfind from position 0 finds a match only at the very start, so this is a prefix test and
    // leaves the rest of the message free.
    EXPECT_EQ(why.rfind(c.why, 0), 0u) << c.file << ": " << why;
  }
}

}  // namespace
