#include "draw/font.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
#include <emmintrin.h>
#endif

#include "assets/picture.h"
#include "draw/back_buffer.h"
#include "draw/draw_cache.h"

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

// The sizes the screens draw at (the normal size, the records, the counters, the messages) are
// scaled once per glyph, the first time one is drawn after the font is loaded, into rows of 16
// padded with the key colour. Only LoadFont writes the sheet, and it empties these.
struct CachedSize {
  int w, h, firstRow;
};
constexpr CachedSize CachedSizes[] = {{16, 20, 0}, {12, 16, 20}, {10, 12, 36}, {16, 16, 48}};
constexpr int CachedRows = 64;
constexpr int CachedRowPixels = 16;
Rgb565 ScaledGlyphs[CellCount][CachedRows][CachedRowPixels];
enum : uint8_t { NotScaled = 0, ScaledGlyph = 1, BlankGlyph = 2 };
uint8_t ScaledGlyphReady[CellCount][sizeof CachedSizes / sizeof CachedSizes[0]];

void ForgetScaledGlyphs() {
  for (auto& glyph : ScaledGlyphReady) {
    for (uint8_t& ready : glyph) ready = NotScaled;
  }
}

// The glyph's rows at its size, scaled now if they were not already; null for other sizes.
// *blank tells a glyph with no pixel to draw at that size (the space), which writes nothing.
const Rgb565* ScaledRows(const Rgb565* cell, int w, int h, bool* blank) {
  int size = 0;
  while (size < static_cast<int>(sizeof CachedSizes / sizeof CachedSizes[0]) &&
         (CachedSizes[size].w != w || CachedSizes[size].h != h)) {
    ++size;
  }
  if (size == static_cast<int>(sizeof CachedSizes / sizeof CachedSizes[0])) return nullptr;
  const ptrdiff_t offset = cell - FontSheet;
  const int index = static_cast<int>(offset / (CellHeight * FontSheetWidth)) * CellsPerRow +
                    static_cast<int>(offset % FontSheetWidth) / CellWidth;
  Rgb565* rows = ScaledGlyphs[index][CachedSizes[size].firstRow];
  if (!ScaledGlyphReady[index][size]) {
    const uint8_t* columns = ScaledColumns.column[w];
    bool blank = true;
    for (int i = 0; i < h; ++i) {
      const Rgb565* source = cell + (CellHeight * i / h) * FontSheetWidth;
      Rgb565* row = rows + i * CachedRowPixels;
      for (int j = 0; j < CachedRowPixels; ++j) {
        row[j] = j < w ? source[columns[j]] : FontKeyColour;
        blank = blank && row[j] == FontKeyColour;
      }
    }
    ScaledGlyphReady[index][size] = blank ? BlankGlyph : ScaledGlyph;
  }
  *blank = ScaledGlyphReady[index][size] == BlankGlyph;
  return rows;
}

// A scaled glyph whose 16-pixel rows and their shadows all lie inside the picture: whole rows at a
// time, each pixel and each shadow chosen by a mask. The padding is transparent, so what lies
// right of the glyph is stored back as it was.
bool RowsFitInside(int h, int64_t topLeft) { return GlyphFitsInside(CachedRowPixels, h, topLeft); }

void DrawRowsInside(const Rgb565* rows, int w, int h, Rgb565* out) {
#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
  (void)w;  // the padding makes every row 16 wide
  // Each row's shadow is carried to the next row in a register and applied before that row's
  // pixels, so that no row is read back just after a store half over it.
  const __m128i key = _mm_set1_epi16(static_cast<short>(FontKeyColour));
  const __m128i keepFirst = _mm_set_epi16(0, 0, 0, 0, 0, 0, 0, -1);
  __m128i keepLow = _mm_set1_epi16(-1);  // where the row above casts no shadow: everywhere at first
  __m128i keepHigh = keepLow;
  int keepLast = 1;  // the pixel right of the row, which only a shadow reaches
  for (int i = 0; i <= h; ++i, rows += CachedRowPixels, out += ScreenWidth) {
    __m128i* low = reinterpret_cast<__m128i*>(out);
    __m128i* high = reinterpret_cast<__m128i*>(out + CachedRowPixels / 2);
    __m128i shadedLow = _mm_and_si128(_mm_loadu_si128(low), keepLow);
    __m128i shadedHigh = _mm_and_si128(_mm_loadu_si128(high), keepHigh);
    if (!keepLast) out[CachedRowPixels] = 0x0000;
    if (i == h) {
      _mm_storeu_si128(low, shadedLow);
      _mm_storeu_si128(high, shadedHigh);
      break;
    }
    const __m128i pLow = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows));
    const __m128i pHigh =
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows + CachedRowPixels / 2));
    const __m128i clearLow = _mm_cmpeq_epi16(pLow, key);
    const __m128i clearHigh = _mm_cmpeq_epi16(pHigh, key);
    _mm_storeu_si128(
        low, _mm_or_si128(_mm_and_si128(shadedLow, clearLow), _mm_andnot_si128(clearLow, pLow)));
    _mm_storeu_si128(high, _mm_or_si128(_mm_and_si128(shadedHigh, clearHigh),
                                        _mm_andnot_si128(clearHigh, pHigh)));
    // The shadows fall one pixel to the right on the next row.
    keepLow = _mm_or_si128(_mm_slli_si128(clearLow, 2), keepFirst);
    keepHigh = _mm_or_si128(_mm_slli_si128(clearHigh, 2), _mm_srli_si128(clearLow, 14));
    keepLast = _mm_extract_epi16(clearHigh, 7) != 0;
  }
#else
  for (int i = 0; i < h; ++i, rows += CachedRowPixels, out += ScreenWidth) {
    for (int j = 0; j < w; ++j) {
      if (rows[j] == FontKeyColour) continue;
      out[j + ShadowDistance] = 0x0000;
      out[j] = rows[j];
    }
  }
#endif
}

void DrawCellScaled(const Rgb565* cell, int w, int h, int64_t x, int64_t y, Rgb565* target) {
  const int64_t topLeft = y * ScreenWidth + x;
  if (RowsFitInside(h, topLeft)) {
    bool blank = false;
    const Rgb565* rows = ScaledRows(cell, w, h, &blank);
    if (rows != nullptr) {
      if (!blank) DrawRowsInside(rows, w, h, target + topLeft);
      return;
    }
  }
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

// Text in the back buffer is noted there; text wholly inside it is remembered, so that the same
// text at the same place, with nothing drawn over it since, is not drawn again.
void DrawCharacters(const char* text, int w, int h, int x, int y, Rgb565* target) {
  for (int64_t k = 0; text[k] != 0; ++k) {
    const Rgb565* cell = GlyphCell(text[k]);
    if (cell != nullptr) DrawCellScaled(cell, w, h, x + int64_t{w} * k, y, target);
  }
}

constexpr size_t RememberedTextLength = 16;

void DrawTextInto(const char* text, int w, int h, int x, int y, Rgb565* target) {
  if (target != BackBuffer) {
    // A picture of its own is the caller's; a target inside the back buffer is written as a
    // whole buffer's write would be.
    const bool inBuffer =
        BackBuffer != nullptr && target > BackBuffer && target < BackBuffer + TargetPixels;
    if (inBuffer) BeforeBackBufferWrite(0, 0, ScreenWidth, ScreenHeight);
    DrawCharacters(text, w, h, x, y, target);
    if (inBuffer) NoteBackBufferWrite(0, 0, ScreenWidth, ScreenHeight);
    return;
  }
  const size_t length = std::strlen(text);
  // The last glyph's shadow reaches one row down and one column right of its box.
  const int64_t right = int64_t{x} + int64_t{w} * static_cast<int64_t>(length) + 1;
  const int64_t bottom = int64_t{y} + h + 1;
  if (x >= 0 && y >= 0 && right <= ScreenWidth && bottom <= ScreenHeight &&
      length <= RememberedTextLength) {
    DrawRequest request = {RequestText, x, y, w, h, FontSheet, {0, 0, 0, 0}};
    std::memcpy(request.detail, text, length);
    if (DrawStillStands(&request, x, y, static_cast<int>(right), static_cast<int>(bottom))) return;
    BeforeBackBufferWrite(x, y, static_cast<int>(right), static_cast<int>(bottom));
    DrawCharacters(text, w, h, x, y, target);
    DrawDone(&request, x, y, static_cast<int>(right), static_cast<int>(bottom));
    return;
  }
  // Text over an edge runs on into other rows: every row between its first and last write.
  const int64_t first = int64_t{y} * ScreenWidth + x;
  const int64_t last = first + int64_t{h} * ScreenWidth + int64_t{w} * static_cast<int64_t>(length);
  const int64_t from = first < 0 ? 0 : first;
  const int64_t to = last >= TargetPixels ? TargetPixels - 1 : last;
  const bool writes = from <= to && length > 0;
  const int firstRow = static_cast<int>(from / ScreenWidth);
  const int endRow = static_cast<int>(to / ScreenWidth) + 1;
  if (writes) BeforeBackBufferWrite(0, firstRow, ScreenWidth, endRow);
  DrawCharacters(text, w, h, x, y, target);
  if (writes) NoteBackBufferWrite(0, firstRow, ScreenWidth, endRow);
}

// The font's part in drawing a remembered text once more.
void RedoTextRequest(const DrawRequest* request) {
  if (BackBuffer == nullptr) return;
  char text[RememberedTextLength + 1] = {};
  std::memcpy(text, request->detail, RememberedTextLength);
  DrawCharacters(text, request->w, request->h, request->x, request->y, BackBuffer);
}

}  // namespace

void LoadFont(const char* name) {
  ForgetDraws();  // text drawn from the earlier sheet may look different now
  RedoText = RedoTextRequest;
  free(FontSheet);
  FontSheet = static_cast<Rgb565*>(calloc(FontSheetWidth * FontSheetHeight, sizeof(Rgb565)));
  if (FontSheet != nullptr) DecodePicture(name, FontSheetWidth, FontSheetHeight, FontSheet);
  ForgetScaledGlyphs();
  for (uint8_t& glyph : GlyphMap) glyph = 0;
  // The later of two equal characters wins: the 0 after the 9 takes cell 36.
  for (int i = 0; FontAlphabet[i] != 0; ++i) {
    GlyphMap[static_cast<uint8_t>(FontAlphabet[i])] = static_cast<uint8_t>(i + 1);
  }
}

void ReleaseFont() {
  ForgetDraws();
  ForgetScaledGlyphs();
  free(FontSheet);
  FontSheet = nullptr;
}

// A glyph on its own draws as a text of one character.
void DrawGlyph(char ch, int x, int y, Rgb565* target) {
  if (GlyphCell(ch) == nullptr || target == nullptr) return;
  const char text[2] = {ch, 0};
  DrawTextInto(text, GlyphWidth, GlyphHeight, x, y, target);
}

void DrawGlyphScaled(char ch, int w, int h, int x, int y, Rgb565* target) {
  if (GlyphCell(ch) == nullptr || target == nullptr || w <= 0 || h <= 0) return;
  const char text[2] = {ch, 0};
  DrawTextInto(text, w, h, x, y, target);
}

// Normal size is the scaled glyph at 16 x 20, which takes the cell's even rows only.
void DrawText(const char* text, int x, int y, Rgb565* target) {
  if (text == nullptr || target == nullptr) return;
  DrawTextInto(text, GlyphWidth, GlyphHeight, x, y, target);
}

void DrawTextScaled(const char* text, int w, int h, int x, int y, Rgb565* target) {
  if (text == nullptr || target == nullptr || w <= 0 || h <= 0) return;
  DrawTextInto(text, w, h, x, y, target);
}
