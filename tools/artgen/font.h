// The bitmap font: glyph designs read from a '#'/'.' text, the game's 256 x 120 sheet built from
// them, and text drawn into pictures with the same sampling and shadow as the game's own.
#pragma once

#include <array>
#include <map>
#include <string>
#include <vector>

#include "tools/artgen/image.h"

namespace artgen {

// A glyph is designed on a grid of at most 7 x 10; each design pixel fills 2 columns x 4 rows of a
// 16 x 40 cell, so that every size the game samples (16x20, 16x16, 12x16, 10x12) keeps every stroke.
constexpr int kDesignWidth = 7;
constexpr int kDesignHeight = 10;
constexpr int kCellWidth = 16;
constexpr int kCellHeight = 40;
constexpr int kSheetWidth = 256;
constexpr int kSheetHeight = 120;
// The characters of the sheet are the game's own FontAlphabet (draw/font.h): glyph i + 1 in cell i.
// The 0 comes twice; the first is never used.
constexpr int kGlyphCount = 45;

// Pictures may use a few signs that the game's sheet lacks; they get these codes.
constexpr char kArrowUp = '\x18';
constexpr char kArrowDown = '\x19';
constexpr char kArrowRight = '\x1a';
constexpr char kArrowLeft = '\x1b';

struct Glyph {
  int width = 0;  // design columns used, 1..7; narrower glyphs sit centred in the cell
  std::array<std::string, kDesignHeight> rows;
  bool Ink(int x, int y) const { return rows[y][x] == '#'; }
};

struct Font {
  std::map<unsigned char, Glyph> glyphs;
  // One 16 x 40 cell per character, with kFontKey wherever nothing is drawn.
  std::map<unsigned char, Image> cells;
};

// Reads the glyph text. Throws std::runtime_error naming the file and line.
Font ReadGlyphs(const std::string& path);
Font ParseGlyphs(const std::string& text, const std::string& name);

// Colours of the glyph rows, top to bottom.
using GlyphColours = std::array<Rgb, kDesignHeight>;
const GlyphColours& SheetColours();  // the gold of the game's sheet
GlyphColours Gradient(Rgb top, Rgb bottom);

// Renders a character's cell (16 x 40) in the given colours.
Image RenderCell(const Glyph& glyph, const GlyphColours& colours);
// The font sheet: every alphabet character in its cell, the rest key colour.
Image BuildSheet(const Font& font);

struct TextStyle {
  int w = 8, h = 10;  // glyph box; 8 x 10 shows each design pixel as one pixel
  GlyphColours colours = SheetColours();
  bool shadow = true;
  Rgb shadow_colour{0, 0, 0};
};

// Draws text as the game's scaled text does: glyph k at x + w*k, nearest sampling from the cell,
// a one-pixel shadow down and right under every drawn pixel. Unknown characters leave a gap.
void DrawText(Image& target, const Font& font, const std::string& text, int x, int y, const TextStyle& style);
int TextWidth(const std::string& text, const TextStyle& style);
// Draws text centred on column cx.
void DrawTextCentred(Image& target, const Font& font, const std::string& text, int cx, int y, const TextStyle& style);

// The glyph's ink as the game would sample it at w x h (true where a pixel is drawn).
std::vector<bool> GlyphMask(const Font& font, char ch, int w, int h);

}  // namespace artgen
