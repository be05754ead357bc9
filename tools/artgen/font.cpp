/*
 * Turns glyph designs written as text into a font, and the font into a sheet, masks or drawn text.
 * ParseGlyphs checks the designs and renders each one once into Font::cells in the sheet's
 * colours; BuildSheet and GlyphMask read those cells. DrawText goes back to the designs instead
 * and renders them in the colours of its style. In both paths kFontKey marks the pixels that are
 * not drawn.
 */
#include "platform/disk/host_file.h"
#include "tools/artgen/font.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "draw/font.h"

namespace artgen {

namespace {

// Characters that a 'glyph C' line cannot hold as a single sign: a space would be trimmed away,
// and the arrows are control codes.
const std::map<std::string, unsigned char>& NamedGlyphs() {
  static const std::map<std::string, unsigned char> names = {
      {"space", ' '}, {"up", kArrowUp}, {"down", kArrowDown}, {"right", kArrowRight}, {"left", kArrowLeft}};
  return names;
}

// Dropping '\r' as well lets files with CRLF line ends parse the same.
std::string Trim(const std::string& s) {
  size_t a = s.find_first_not_of(" \t\r");
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(" \t\r");
  return s.substr(a, b - a + 1);
}

}  // namespace

Font ParseGlyphs(const std::string& text, const std::string& name) {
  Font font;
  std::istringstream in(text);
  std::string line;
  int line_no = 0;
  auto fail = [&](const std::string& what) {
    throw std::runtime_error(name + ":" + std::to_string(line_no) + ": " + what);
  };
  while (std::getline(in, line)) {
    ++line_no;
    std::string t = Trim(line);
    if (t.empty() || t[0] == '#') continue;  // rows are read with their glyph, so '#' here is a comment
    if (t.rfind("glyph ", 0) != 0) fail("expected 'glyph C' (C a character or space/up/down/left/right), got '" + t + "'");
    std::string key = Trim(t.substr(6));
    unsigned char ch;
    if (key.size() == 1) {
      ch = static_cast<unsigned char>(key[0]);
    } else if (NamedGlyphs().count(key)) {
      ch = NamedGlyphs().at(key);
    } else {
      fail("unknown glyph name '" + key + "'");
    }
    if (font.glyphs.count(ch)) fail("glyph '" + key + "' is defined twice");
    Glyph glyph;
    for (int r = 0; r < kDesignHeight; ++r) {
      // The next ten lines belong to the glyph whatever they hold, so a blank line or a comment
      // among them is an error.
      if (!std::getline(in, line)) fail("glyph '" + key + "' has fewer than 10 rows");
      ++line_no;
      std::string row = Trim(line);
      if (row.empty() || row.size() > kDesignWidth) fail("a glyph row holds 1 to 7 cells of '#' or '.'");
      if (row.find_first_not_of("#.") != std::string::npos) fail("a glyph row holds only '#' and '.'");
      // The first row fixes the width; the rows after it are held to that, so Ink can index any
      // row up to width.
      if (r == 0) glyph.width = static_cast<int>(row.size());
      if (static_cast<int>(row.size()) != glyph.width) fail("all rows of glyph '" + key + "' must be equally wide");
      glyph.rows[r] = row;
    }
    font.glyphs[ch] = glyph;
  }
  // BuildSheet looks up every alphabet character with at(), so a gap is reported here, by file and
  // character.
  for (const char* p = FontAlphabet; *p; ++p)
    if (!font.glyphs.count(static_cast<unsigned char>(*p)))
      throw std::runtime_error(name + ": no glyph for '" + std::string(1, *p) + "'");
  for (const auto& [ch, glyph] : font.glyphs) font.cells[ch] = RenderCell(glyph, SheetColours());
  return font;
}

Font ReadGlyphs(const std::string& path) {
  // A glyph file is a few KiB of text: a FIFO, a device or a huge file is refused by name.
  std::string text;
  std::string why;
  // The size limit is 16 MiB. A refusal leaves the switch and throws the reader's own reason.
  switch (platform::ReadHostFile(path, std::size_t{16} << 20, &text, &why)) {
    case platform::HostRead::Read:
      return ParseGlyphs(text, path);
    case platform::HostRead::Missing:
      throw std::runtime_error(path + ": cannot open");
    case platform::HostRead::Refused:
      break;
  }
  throw std::runtime_error(why);
}

GlyphColours Gradient(Rgb top, Rgb bottom) {
  GlyphColours c;
  // Dividing by 9, not 10, makes row 0 exactly the top colour and row 9 exactly the bottom one.
  for (int r = 0; r < kDesignHeight; ++r) c[r] = Mix(top, bottom, r / double(kDesignHeight - 1));
  return c;
}

const GlyphColours& SheetColours() {
  // Pale gold at the top to deep orange at the foot; every shade keeps green, so none can turn
  // into the sheet's pure red key on the 16-bit screen.
  static const GlyphColours colours = Gradient(Hex(0xFFF8C0), Hex(0xFF9800));
  return colours;
}

// A glyph 5 wide starts at column 2 and fills columns 2 to 11; one 7 wide fills 0 to 13. Columns
// 14 and 15 stay key colour and form the space between letters. A row colour equal to kFontKey
// would make that row invisible.
Image RenderCell(const Glyph& glyph, const GlyphColours& colours) {
  Image cell(kCellWidth, kCellHeight, kFontKey);
  int offset = kDesignWidth - glyph.width;  // sheet columns: centres the glyph in the 14 used
  for (int r = 0; r < kDesignHeight; ++r)
    for (int c = 0; c < glyph.width; ++c)
      if (glyph.Ink(c, r))
        for (int dy = 0; dy < 4; ++dy)
          for (int dx = 0; dx < 2; ++dx) cell.at(offset + 2 * c + dx, 4 * r + dy) = colours[r];
  return cell;
}

Image BuildSheet(const Font& font) {
  Image sheet(kSheetWidth, kSheetHeight, kFontKey);
  for (int i = 0; i < kGlyphCount; ++i) {
    const Image& cell = font.cells.at(static_cast<unsigned char>(FontAlphabet[i]));
    // Sixteen cells to a row: i = 17 lands at (16, 40). The 45 glyphs leave the last three of the
    // 48 cells in key colour.
    sheet.Paste(cell, kCellWidth * (i % 16), kCellHeight * (i / 16));
  }
  return sheet;
}

std::vector<bool> GlyphMask(const Font& font, char ch, int w, int h) {
  std::vector<bool> mask(static_cast<size_t>(w) * h, false);
  auto it = font.cells.find(static_cast<unsigned char>(ch));
  if (it == font.cells.end()) return mask;
  // Integer division picks the cell pixel: at w = 12 the columns read are 0, 1, 2, 4, 5, 6, 8 and
  // so on, so no two neighbouring columns are both skipped and a 2-column stroke survives.
  for (int i = 0; i < h; ++i)
    for (int j = 0; j < w; ++j)
      mask[static_cast<size_t>(i) * w + j] = it->second.at(kCellWidth * j / w, kCellHeight * i / h) != kFontKey;
  return mask;
}

void DrawText(Image& target, const Font& font, const std::string& text, int x, int y, const TextStyle& style) {
  for (size_t k = 0; k < text.size(); ++k) {
    auto it = font.glyphs.find(static_cast<unsigned char>(text[k]));
    if (it == font.glyphs.end()) continue;
    Image cell = RenderCell(it->second, style.colours);
    // The position comes from k, not from a running x, which is what keeps the gap for a skipped
    // character.
    int gx = x + style.w * static_cast<int>(k);
    for (int i = 0; i < style.h; ++i)
      for (int j = 0; j < style.w; ++j) {
        Rgb p = cell.at(kCellWidth * j / style.w, kCellHeight * i / style.h);
        if (p == kFontKey) continue;
        // The shadow goes down and right, onto pixels the scan reaches later, so ink there still
        // covers it. Another scan order would put shadow over ink.
        if (style.shadow) target.Set(gx + j + 1, y + i + 1, style.shadow_colour);
        target.Set(gx + j, y + i, p);
      }
  }
}

// Three letters at w = 8 measure 24 - 1 = 23; below w = 8 nothing is taken off.
int TextWidth(const std::string& text, const TextStyle& style) {
  // The last glyph's trailing gap and shadow are not counted, so centring looks even.
  return static_cast<int>(text.size()) * style.w - style.w / 8;
}

void DrawTextCentred(Image& target, const Font& font, const std::string& text, int cx, int y, const TextStyle& style) {
  DrawText(target, font, text, cx - TextWidth(text, style) / 2, y, style);
}

}  // namespace artgen
