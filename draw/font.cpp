#include "draw/font.h"

#include <cstdlib>

#include "assets/picture.h"
#include "draw/back_buffer.h"

Rgb565* FontSheet = nullptr;
const char FontAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890.,'!()* ";
uint8_t GlyphMap[256];

namespace {

constexpr int CellWidth = 16;
constexpr int CellHeight = 40;
constexpr int CellsPerRow = FontSheetWidth / CellWidth;
constexpr int CellCount = CellsPerRow * (FontSheetHeight / CellHeight);
constexpr int GlyphWidth = 16;
constexpr int GlyphHeight = 20;
constexpr int64_t TargetPixels = int64_t{ScreenWidth} * ScreenHeight;
constexpr int ShadowDistance = ScreenWidth + 1;  // one row down, one column right

// The sheet's cell for a character, or null when it has no glyph (or no sheet is loaded).
const Rgb565* GlyphCell(char ch) {
  if (FontSheet == nullptr) return nullptr;
  const int glyph = GlyphMap[static_cast<uint8_t>(ch)];
  if (glyph == 0 || glyph > CellCount) return nullptr;
  const int cell = glyph - 1;
  return FontSheet + (cell / CellsPerRow) * CellHeight * FontSheetWidth +
         (cell % CellsPerRow) * CellWidth;
}

// Whatever the pack or the records file make us draw, no write lands outside the picture; inside
// it a position is simply y * 176 + x, so text past the right edge runs on into the next row.
void PutPixel(Rgb565* target, int64_t index, Rgb565 value) {
  if (index >= 0 && index < TargetPixels) target[index] = value;
}

// The shadow goes first, so that the next row's pixel covers it where the glyph is opaque there.
void PutGlyphPixel(Rgb565* target, int64_t index, Rgb565 value) {
  if (value == FontKeyColour) return;
  PutPixel(target, index + ShadowDistance, 0x0000);
  PutPixel(target, index, value);
}

// Source columns for the widths text is drawn at, worked out once when the program is built:
// entry [w][j] is (16 * j) div w.
constexpr int TabledWidths = 32;
struct ColumnTable {
  uint8_t column[TabledWidths + 1][TabledWidths];
};
constexpr ColumnTable MakeColumnTable() {
  ColumnTable table{};
  for (int w = 1; w <= TabledWidths; ++w) {
    for (int j = 0; j < w; ++j) table.column[w][j] = static_cast<uint8_t>(CellWidth * j / w);
  }
  return table;
}
constexpr ColumnTable ScaledColumns = MakeColumnTable();

// A glyph whose every write, shadow included, lies inside the picture needs no check per pixel.
bool GlyphFitsInside(int w, int h, int64_t topLeft) {
  if (w > TabledWidths || h > ScreenHeight || topLeft < 0) return false;
  const int64_t lastShadow = topLeft + int64_t{h - 1} * ScreenWidth + (w - 1) + ShadowDistance;
  return lastShadow < TargetPixels;
}

void DrawCellInside(const Rgb565* cell, int w, int h, Rgb565* out) {
  const uint8_t* columns = ScaledColumns.column[w];
  for (int i = 0; i < h; ++i, out += ScreenWidth) {
    const Rgb565* source = cell + (CellHeight * i / h) * FontSheetWidth;
    for (int j = 0; j < w; ++j) {
      const Rgb565 p = source[columns[j]];
      if (p == FontKeyColour) continue;
      out[j + ShadowDistance] = 0x0000;
      out[j] = p;
    }
  }
}

void DrawCellScaled(const Rgb565* cell, int w, int h, int64_t x, int64_t y, Rgb565* target) {
  const int64_t topLeft = y * ScreenWidth + x;
  if (GlyphFitsInside(w, h, topLeft)) {
    DrawCellInside(cell, w, h, target + topLeft);
    return;
  }
  // Rows that lie wholly before the picture are skipped in one step, however tall the glyph.
  const int64_t before = -(topLeft + w + ShadowDistance);
  const int64_t firstRow = before >= 0 ? before / ScreenWidth + 1 : 0;
  for (int64_t i = firstRow; i < h; ++i) {
    const int64_t rowStart = topLeft + i * ScreenWidth;
    if (rowStart >= TargetPixels) break;  // every later write lies further on
    if (rowStart + w + ShadowDistance <= 0) continue;
    const Rgb565* source = cell + (CellHeight * i / h) * FontSheetWidth;
    // Columns whose shadow still lies before the picture write nothing.
    int j = rowStart + ShadowDistance < 0 ? static_cast<int>(-(rowStart + ShadowDistance)) : 0;
    for (; j < w; ++j) {
      if (rowStart + j >= TargetPixels) break;
      PutGlyphPixel(target, rowStart + j, source[int64_t{CellWidth} * j / w]);
    }
  }
}

// Normal size takes the cell's even rows only: the scaled glyph at 16 x 20 does just that.
void DrawCell(const Rgb565* cell, int64_t x, int64_t y, Rgb565* target) {
  DrawCellScaled(cell, GlyphWidth, GlyphHeight, x, y, target);
}

}  // namespace

void LoadFont(const char* name) {
  free(FontSheet);
  FontSheet = static_cast<Rgb565*>(calloc(FontSheetWidth * FontSheetHeight, sizeof(Rgb565)));
  if (FontSheet != nullptr) DecodePicture(name, FontSheetWidth, FontSheetHeight, FontSheet);
  for (uint8_t& glyph : GlyphMap) glyph = 0;
  // The later of two equal characters wins: the 0 after the 9 takes cell 36.
  for (int i = 0; FontAlphabet[i] != 0; ++i) {
    GlyphMap[static_cast<uint8_t>(FontAlphabet[i])] = static_cast<uint8_t>(i + 1);
  }
}

void ReleaseFont() {
  free(FontSheet);
  FontSheet = nullptr;
}

void DrawGlyph(char ch, int x, int y, Rgb565* target) {
  const Rgb565* cell = GlyphCell(ch);
  if (cell == nullptr || target == nullptr) return;
  DrawCell(cell, x, y, target);
}

void DrawGlyphScaled(char ch, int w, int h, int x, int y, Rgb565* target) {
  const Rgb565* cell = GlyphCell(ch);
  if (cell == nullptr || target == nullptr || w <= 0 || h <= 0) return;
  DrawCellScaled(cell, w, h, x, y, target);
}

void DrawText(const char* text, int x, int y, Rgb565* target) {
  if (text == nullptr || target == nullptr) return;
  // Every character takes its advance, with a glyph or without.
  for (int64_t k = 0; text[k] != 0; ++k) {
    const Rgb565* cell = GlyphCell(text[k]);
    if (cell != nullptr) DrawCell(cell, x + GlyphWidth * k, y, target);
  }
}

void DrawTextScaled(const char* text, int w, int h, int x, int y, Rgb565* target) {
  if (text == nullptr || target == nullptr || w <= 0 || h <= 0) return;
  for (int64_t k = 0; text[k] != 0; ++k) {
    const Rgb565* cell = GlyphCell(text[k]);
    if (cell != nullptr) DrawCellScaled(cell, w, h, x + int64_t{w} * k, y, target);
  }
}
