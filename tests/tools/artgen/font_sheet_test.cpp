// The font sheet as the build makes it from the glyph text, and the glyph text's reader.
#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

#include "draw/font.h"
#include "tests/tools/artgen/art_files.h"
#include "tools/artgen/font.h"

namespace {

using artgen::Image;
using artgen::kFontKey;

// Cell 44 lies in the third row of cells, at column 12, and must stay blank.
constexpr int kSpaceCell = 44;

// Decodes the built sheet once for the whole suite; the tests share it and only read it. Cells are
// 16 x 40 and run 16 to a row, so cell 36 starts at x = 64, y = 80.
class FontSheet : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sheet_ = new Image(artgen::ReadPng(RZ_FONT_PNG)); }
  static void TearDownTestSuite() { delete sheet_; }
  static const Image& Sheet() { return *sheet_; }
  static artgen::Rgb Cell(int cell, int x, int y) { return sheet_->at(16 * (cell % 16) + x, 40 * (cell / 16) + y); }
  // Ink is any pixel that differs from the key colour, shadow included.
  static bool CellHasInk(int cell) {
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 16; ++x)
        if (Cell(cell, x, y) != kFontKey) return true;
    return false;
  }

 private:
  static Image* sheet_;
};
Image* FontSheet::sheet_ = nullptr;

TEST_F(FontSheet, IsTheSizeTheGameDecodes) {
  // 16 cells of 16 across and 3 rows of 40 down make 256 x 120, room for 48 cells.
  EXPECT_EQ(Sheet().width, 256);
  EXPECT_EQ(Sheet().height, 120);
}

TEST_F(FontSheet, EveryGlyphButTheSpaceHasInkAndTheRestIsKey) {
  for (int cell = 0; cell < 48; ++cell) {
    // Cells 0 to 44 are in use, with 44 the space; 45 to 47 only fill up the last row and must be
    // all key.
    bool glyph = cell < 45 && cell != kSpaceCell;
    EXPECT_EQ(CellHasInk(cell), glyph) << "cell " << cell;
  }
}

TEST_F(FontSheet, LastColumnOfEveryCellIsKeySoNoShadowPassesTheScreenEdge) {
  for (int cell = 0; cell < 48; ++cell)
    for (int y = 0; y < 40; ++y) ASSERT_EQ(Cell(cell, 15, y), kFontKey) << "cell " << cell << " row " << y;
}

TEST_F(FontSheet, UnusedFirstZeroEqualsTheZeroThatIsDrawn) {
  // Cells 26 and 36 both hold a zero, so a change to one must be made to the other.
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(Cell(26, x, y), Cell(36, x, y)) << x << "," << y;
}

TEST_F(FontSheet, InkNeverTurnsIntoTheKeyOnTheScreen) {
  for (const artgen::Rgb& c : Sheet().pixels)
    if (c != kFontKey) {
      // RGB565 has fewer bits than the sheet's colours, so an ink that differs from the key in the
      // PNG could still come out as 0xF800. The check is therefore made after conversion.
      ASSERT_NE(artgen::ToRgb565(c), 0xF800) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    }
}

// Every row and every column of a cell must look like one the game samples at each size it draws,
// or a stroke vanishes at that size.
TEST_F(FontSheet, EverySizeTheGameDrawsKeepsEveryStroke) {
  struct Size {
    int w, h;
  };
  for (Size size : {Size{16, 20}, Size{16, 16}, Size{12, 16}, Size{10, 12}}) {
    std::set<int> rows, cols;
    // Integer division picks the source lines. At 12 high the rows are 0, 3, 6, 10 and so on; at
    // 10 wide the columns are 0, 1, 3, 4, 6, 8, 9, 11, 12 and 14, so column 2 is skipped.
    for (int i = 0; i < size.h; ++i) rows.insert(40 * i / size.h);
    for (int j = 0; j < size.w; ++j) cols.insert(16 * j / size.w);
    for (int cell = 0; cell < 45; ++cell) {
      auto same_row = [&](int a, int b) {
        for (int x = 0; x < 16; ++x)
          if (Cell(cell, x, a) != Cell(cell, x, b)) return false;
        return true;
      };
      auto same_col = [&](int a, int b) {
        for (int y = 0; y < 40; ++y)
          if (Cell(cell, a, y) != Cell(cell, b, y)) return false;
        return true;
      };
      // A skipped row counts as kept when its pixels equal those of some sampled row of the same
      // cell, wherever that row lies.
      for (int y = 0; y < 40; ++y) {
        bool kept = false;
        for (int r : rows) kept |= same_row(y, r);
        EXPECT_TRUE(kept) << "cell " << cell << " row " << y << " is lost at " << size.w << "x" << size.h;
      }
      // Stops before column 15, which is plain key in every cell and carries no stroke.
      for (int x = 0; x < 15; ++x) {
        bool kept = false;
        for (int c : cols) kept |= same_col(x, c);
        EXPECT_TRUE(kept) << "cell " << cell << " column " << x << " is lost at " << size.w << "x" << size.h;
      }
    }
  }
}

TEST_F(FontSheet, IsWhatTheGlyphTextDescribes) {
  artgen::Font font = artgen::ReadGlyphs(std::string(RZ_DATA_DIR) + "/font/glyphs.txt");
  // Builds the sheet again in memory, so a PNG that is out of step with glyphs.txt fails here.
  Image built = artgen::BuildSheet(font);
  EXPECT_TRUE(built.pixels == Sheet().pixels);
}

// One entry of the glyph text: the header line, then the rows as given, faulty or not.
std::string Glyph(const std::string& key, const std::vector<std::string>& rows) {
  std::string s = "glyph " + key + "\n";
  for (const std::string& r : rows) s += r + "\n";
  return s;
}

// A complete alphabet of plain boxes, for the reader's cases to add to or spoil.
std::string Alphabet(const std::string& except = "") {
  std::string s;
  for (const char* p = FontAlphabet; *p; ++p) {
    std::string key = *p == ' ' ? "space" : std::string(1, *p);
    // The alphabet string may repeat a character, as the zero does, and the reader refuses a
    // second definition. The newline in the search keeps a key from matching the start of a longer
    // name.
    if (key == except || s.find("glyph " + key + "\n") != std::string::npos) continue;
    s += Glyph(key, std::vector<std::string>(10, "##"));
  }
  return s;
}

TEST(GlyphText, ReadsNamesNarrowGlyphsAndComments) {
  std::string text = "# a comment\n\n" + Alphabet("I") + Glyph("I", {"##", "##", "##", "##", "##", "##", "##", "##", "##", "##"}) +
                     Glyph("up", std::vector<std::string>(10, "#######"));
  artgen::Font font = artgen::ParseGlyphs(text, "t.txt");
  EXPECT_EQ(font.glyphs.at('I').width, 2);
  EXPECT_EQ(font.glyphs.count(artgen::kArrowUp), 1u);
  // A glyph two cells wide sits centred: design column 0 lands on sheet columns 5 and 6.
  const Image& cell = font.cells.at('I');
  // Two design columns cover sheet columns 5 to 8, so 4 and 9 must be key. Ten design rows fill 40
  // sheet rows, so row 39 belongs to the last of them.
  EXPECT_EQ(cell.at(4, 0), kFontKey);
  EXPECT_NE(cell.at(5, 0), kFontKey);
  EXPECT_NE(cell.at(8, 39), kFontKey);
  EXPECT_EQ(cell.at(9, 39), kFontKey);
}

TEST(GlyphText, RejectsFaultsNamingTheLine) {
  struct Case {
    const char* what;
    std::string text;
    const char* message;
  };
  std::vector<std::string> nine(9, "##");
  std::vector<std::string> ragged(10, "##");
  ragged[3] = "###";
  std::vector<std::string> wide(10, "########");
  std::vector<std::string> stray(10, "##");
  stray[0] = "#x";
  // The spoiled glyphs stand alone in their text, so their own fault has to be reported ahead of
  // the other glyphs being missing.
  const Case cases[] = {
      {"missing glyph", Alphabet("Q"), "no glyph for 'Q'"},
      {"duplicate", Alphabet() + Glyph("A", std::vector<std::string>(10, "#")), "defined twice"},
      {"short glyph", Glyph("A", nine), "fewer than 10 rows"},
      {"ragged rows", Glyph("A", ragged), "equally wide"},
      {"too wide", Glyph("A", wide), "1 to 7"},
      {"stray mark", Glyph("A", stray), "only '#' and '.'"},
      {"unknown name", "glyph arrow\n", "unknown glyph name"},
      {"no header", "A\n", "expected 'glyph C'"},
  };
  for (const Case& c : cases) {
    try {
      artgen::ParseGlyphs(c.text, "t.txt");
      ADD_FAILURE() << c.what << ": accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
      // rfind from position 0 matches only at the start, so the message must open with the file
      // name.
      EXPECT_EQ(std::string(e.what()).rfind("t.txt", 0), 0u) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
