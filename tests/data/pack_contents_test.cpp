// The built default pack: every entry the game reads is there, in the game's names, and holds
// its source from the manifest (pictures as the game decodes them).
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/tools/artgen/art_files.h"
#include "tools/artgen/image.h"
#include "tools/common/pack_index.h"

namespace {

// Reads the manifest as whitespace-separated pairs of entry name and source path. Blank lines and
// lines starting with # are skipped, and a repeated name keeps its last source. A manifest that
// cannot be opened gives an empty map, which fails the test at its first lookup.
std::map<std::string, std::string> ManifestSources() {
  std::map<std::string, std::string> sources;
  std::ifstream in(RZ_PACK_MANIFEST);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string name, source;
    if (!(words >> name) || name[0] == '#') continue;
    words >> source;
    sources[name] = source;
  }
  return sources;
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The length test must come first: for a tail longer than s the unsigned subtraction would wrap
  // round.
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(DefaultPack, HoldsEveryEntryTheGameReadsFromItsSource) {
  const char* wanted[] = {"font.tga",  "startup.wav", "select.wav", "click.wav", "front.tga", "levelselect.tga",
                          "help.tga",  "game.tga",    "green.tga",  "blue.tga",  "selector.tga", "levels.dat"};
  std::vector<rz::tools::PackRecord> records =
      rz::tools::ReadPackIndex(std::string(RZ_GRAPH_DIR) + "/" + rz::tools::kPackIndexName);
  std::vector<uint8_t> data = art_test::ReadBytes(std::string(RZ_GRAPH_DIR) + "/" + rz::tools::kPackDataName);
  std::map<std::string, std::string> sources = ManifestSources();
  for (const char* name : wanted) {
    SCOPED_TRACE(name);
    auto record = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.name == name; });
    ASSERT_NE(record, records.end());
    ASSERT_TRUE(sources.count(name));
    const std::string& source = sources[name];
    size_t at = static_cast<size_t>(record->offset);
    if (EndsWith(source, ".png")) {
      artgen::Image png = artgen::ReadPng(source);
      size_t w = png.width, h = png.height;
      // Pixels start at 786, after an 18-byte header and 256 palette entries of 3 bytes (18 +
      // 768). This bound covers the palette and pixel reads below.
      ASSERT_LE(at + 786 + w * h, data.size());
      for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
          // Rows lie bottom first in the pack: in a picture 44 high, y = 0 is read from stored row
          // 43.
          uint8_t index = data[at + 786 + (h - 1 - y) * w + x];
          const uint8_t* bgr = &data[at + 18 + 3 * index];
          artgen::Rgb shown{bgr[2], bgr[1], bgr[0]};
          // Compared as 16-bit colours, so a difference that the reduction to 565 drops does not
          // fail.
          ASSERT_EQ(artgen::ToRgb565(shown), artgen::ToRgb565(png.at(x, y))) << x << "," << y;
        }
    } else {
      std::vector<uint8_t> bytes = art_test::ReadBytes(source);
      // An empty source would match at any offset, so it must fail before the comparison.
      ASSERT_FALSE(bytes.empty()) << source;
      ASSERT_LE(at + bytes.size(), data.size());
      EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), data.begin() + static_cast<long>(at))) << source;
    }
  }
}

}  // namespace
