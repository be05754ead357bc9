// The display: opened full screen with the main window, one whole copy of the back buffer per
// frame, and the message dispatch that lets key messages in between two frames.
#include "shell/display.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
#include <emmintrin.h>
#endif

#include "draw/back_buffer.h"
#include "draw/draw_cache.h"
#include "draw/write_log.h"

LONG DisplayXPitch = 0;
LONG DisplayYPitch = 0;
DWORD DisplayWidth = 0;
DWORD DisplayHeight = 0;
LONG DisplayBitsPerPixel = 0;
int DisplayIsOpen = 0;

namespace {

// For a display with its rows running upwards the first row starts this far after the frame
// address.
constexpr intptr_t BottomUpRowOffset = 440;

// Pixels are 16-bit stores, so a pitch loses its lowest bit: 353 becomes 352, -3 becomes -4.
intptr_t PixelStep(LONG pitch) {
  return static_cast<intptr_t>(static_cast<LONG>(static_cast<uint32_t>(pitch) & ~1u));
}

// One pixel, stored at an address worked as an integer (it may be odd).
void StorePixel(intptr_t address, Rgb565 pixel) {
  std::memcpy(reinterpret_cast<void*>(address), &pixel, 2);
}

// Every pixel in memory order, one store at a time: right for any layout, even one whose pixels
// land on each other, where the last store must win.
void CopyPixelByPixel(intptr_t rowStart, intptr_t xStep, intptr_t yStep, int columns, int rows) {
  const Rgb565* source = BackBuffer;
  for (int y = 0; y < rows; ++y, rowStart += yStep, source += ScreenWidth) {
    intptr_t address = rowStart;
    for (int x = 0; x < columns; ++x, address += xStep) StorePixel(address, source[x]);
  }
}

// Rows of the display run along the x axis: each row of the picture is one run of memory. Rows
// first to last - 1 are copied.
void CopyRows(intptr_t rowStart, intptr_t yStep, int columns, int first, int last) {
  rowStart += first * yStep;
  const Rgb565* source = BackBuffer + first * ScreenWidth;
  // Rows back to back with no gap are the whole picture as one run.
  if (yStep == 2 * static_cast<intptr_t>(columns) && columns == ScreenWidth &&
      (rowStart & 1) == 0) {
    CopyPixelRun(reinterpret_cast<Rgb565*>(rowStart), source,
                 static_cast<size_t>(columns) * (last - first));
    return;
  }
  const bool aligned = (rowStart & 1) == 0;  // the steps are even
  for (int y = first; y < last; ++y, rowStart += yStep, source += ScreenWidth) {
    if (aligned) {
      CopyPixelRun(reinterpret_cast<Rgb565*>(rowStart), source, static_cast<size_t>(columns));
    } else {
      std::memcpy(reinterpret_cast<void*>(rowStart), source, static_cast<size_t>(columns) * 2);
    }
  }
}

constexpr int Tile = 8;

// A rotated panel: a column of the picture is one run of memory, downwards (y step 2) or upwards
// (y step -2), and the columns lie apart. The picture goes over in 8 x 8 tiles: eight rows read,
// turned into eight columns, eight column stores.
void CopyTileTurned(intptr_t topLeft, intptr_t xStep, bool upwards, const Rgb565* source) {
#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
  __m128i r[Tile];
  // Upwards, memory holds a column bottom first: reading the rows in reverse turns it round.
  for (int k = 0; k < Tile; ++k) {
    r[k] = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(source + (upwards ? Tile - 1 - k : k) * ScreenWidth));
  }
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  const __m128i a4 = _mm_unpacklo_epi16(r[4], r[5]), a5 = _mm_unpackhi_epi16(r[4], r[5]);
  const __m128i a6 = _mm_unpacklo_epi16(r[6], r[7]), a7 = _mm_unpackhi_epi16(r[6], r[7]);
  const __m128i b0 = _mm_unpacklo_epi32(a0, a2), b1 = _mm_unpackhi_epi32(a0, a2);
  const __m128i b2 = _mm_unpacklo_epi32(a1, a3), b3 = _mm_unpackhi_epi32(a1, a3);
  const __m128i b4 = _mm_unpacklo_epi32(a4, a6), b5 = _mm_unpackhi_epi32(a4, a6);
  const __m128i b6 = _mm_unpacklo_epi32(a5, a7), b7 = _mm_unpackhi_epi32(a5, a7);
  const __m128i column[Tile] = {_mm_unpacklo_epi64(b0, b4), _mm_unpackhi_epi64(b0, b4),
                                _mm_unpacklo_epi64(b1, b5), _mm_unpackhi_epi64(b1, b5),
                                _mm_unpacklo_epi64(b2, b6), _mm_unpackhi_epi64(b2, b6),
                                _mm_unpacklo_epi64(b3, b7), _mm_unpackhi_epi64(b3, b7)};
  // Each column's lowest address: its top pixel, or upwards its bottom one.
  intptr_t address = topLeft - (upwards ? 2 * (Tile - 1) : 0);
  for (int k = 0; k < Tile; ++k, address += xStep) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(address), column[k]);
  }
#else
  const intptr_t yStep = upwards ? -2 : 2;
  for (int x = 0; x < Tile; ++x, topLeft += xStep) {
    intptr_t address = topLeft;
    for (int y = 0; y < Tile; ++y, address += yStep)
      StorePixel(address, source[y * ScreenWidth + x]);
  }
#endif
}

// The picture's last rows, when fewer than eight are left: four rows turned into eight columns of
// four pixels.
bool CopyHalfTileTurned(intptr_t topLeft, intptr_t xStep, bool upwards, const Rgb565* source) {
#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
  constexpr int Rows = Tile / 2;
  __m128i r[Rows];
  for (int k = 0; k < Rows; ++k) {
    r[k] = _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(source + (upwards ? Rows - 1 - k : k) * ScreenWidth));
  }
  const __m128i a0 = _mm_unpacklo_epi16(r[0], r[1]), a1 = _mm_unpackhi_epi16(r[0], r[1]);
  const __m128i a2 = _mm_unpacklo_epi16(r[2], r[3]), a3 = _mm_unpackhi_epi16(r[2], r[3]);
  // Two columns in each: columns 0 and 1, 2 and 3, 4 and 5, 6 and 7.
  const __m128i pairs[Rows] = {_mm_unpacklo_epi32(a0, a2), _mm_unpackhi_epi32(a0, a2),
                               _mm_unpacklo_epi32(a1, a3), _mm_unpackhi_epi32(a1, a3)};
  intptr_t address = topLeft - (upwards ? 2 * (Rows - 1) : 0);
  for (int k = 0; k < Rows; ++k) {
    _mm_storel_epi64(reinterpret_cast<__m128i*>(address), pairs[k]);
    address += xStep;
    _mm_storel_epi64(reinterpret_cast<__m128i*>(address), _mm_srli_si128(pairs[k], 8));
    address += xStep;
  }
  return true;
#else
  (void)topLeft;
  (void)xStep;
  (void)upwards;
  (void)source;
  return false;
#endif
}

// The tiles' rows from first (a multiple of the tile) up to last; rows is the picture's last row.
void CopyColumns(intptr_t rowStart, intptr_t xStep, intptr_t yStep, int columns, int rows,
                 int first, int last) {
  const bool upwards = yStep < 0;
  for (int ty = first; ty < last && ty < rows; ty += Tile) {
    for (int tx = 0; tx < columns; tx += Tile) {
      const intptr_t topLeft = rowStart + ty * yStep + tx * xStep;
      const Rgb565* source = BackBuffer + ty * ScreenWidth + tx;
      if (tx + Tile <= columns && ty + Tile <= rows) {
        CopyTileTurned(topLeft, xStep, upwards, source);
        continue;
      }
      if (tx + Tile <= columns && rows - ty == Tile / 2 &&
          CopyHalfTileTurned(topLeft, xStep, upwards, source)) {
        continue;
      }
      // The picture's last columns or rows, where a whole tile does not fit.
      const int tileColumns = columns - tx < Tile ? columns - tx : Tile;
      const int tileRows = rows - ty < Tile ? rows - ty : Tile;
      for (int x = 0; x < tileColumns; ++x) {
        for (int y = 0; y < tileRows; ++y) {
          StorePixel(topLeft + x * xStep + y * yStep, source[y * ScreenWidth + x]);
        }
      }
    }
  }
}

intptr_t Magnitude(intptr_t value) { return value < 0 ? -value : value; }

// How the copy goes for the display's pitches.
enum CopyWay { ByRows, ByColumns, PixelByPixel };

CopyWay WayFor(intptr_t xStep, intptr_t yStep, int rows) {
  if (xStep == 2) return ByRows;
  // Columns that do not touch each other may be written in any order.
  if (Magnitude(yStep) == 2 && Magnitude(xStep) >= 2 * static_cast<intptr_t>(rows)) {
    return ByColumns;
  }
  return PixelByPixel;
}

intptr_t FirstRowAddress(uint8_t* frame) {
  return reinterpret_cast<intptr_t>(frame) + (DisplayYPitch < 0 ? BottomUpRowOffset : 0);
}

// Writes the top-left columns x rows of the back buffer. Addresses are worked as integers: only
// the ones inside the display's extent are ever turned into a store.
void CopyPixels(uint8_t* frame, int columns, int rows) {
  const intptr_t xStep = PixelStep(DisplayXPitch);
  const intptr_t yStep = PixelStep(DisplayYPitch);
  const intptr_t rowStart = FirstRowAddress(frame);
  switch (WayFor(xStep, yStep, rows)) {
    case ByRows:
      CopyRows(rowStart, yStep, columns, 0, rows);
      break;
    case ByColumns:
      CopyColumns(rowStart, xStep, yStep, columns, rows, 0, rows);
      break;
    case PixelByPixel:
      CopyPixelByPixel(rowStart, xStep, yStep, columns, rows);
      break;
  }
}

// What the display memory was last given: the address and the properties it had then, and how
// far the back buffer's writes had gone. While these hold, the memory still shows that copy, and
// only rows written since need copying again.
struct ShownCopy {
  int known;
  uint8_t* frame;
  GXDisplayProperties properties;
  LONG xPitch, yPitch;
  DWORD width, height;
  uint32_t writes;
  uint32_t buffer;
};
ShownCopy Shown = {};
// A repaint waited at the last present: the device says the display lost what it showed.
int RepaintWaiting = 0;

bool SameProperties(const GXDisplayProperties& a, const GXDisplayProperties& b) {
  return a.cxWidth == b.cxWidth && a.cyHeight == b.cyHeight && a.cbxPitch == b.cbxPitch &&
         a.cbyPitch == b.cbyPitch && a.cBPP == b.cBPP && a.ffFormat == b.ffFormat;
}

bool DisplayStillShows(uint8_t* frame, const GXDisplayProperties& properties) {
  return SkipUnchangedWork && Shown.known && !RepaintWaiting && Shown.frame == frame &&
         SameProperties(Shown.properties, properties) && Shown.xPitch == DisplayXPitch &&
         Shown.yPitch == DisplayYPitch && Shown.width == DisplayWidth &&
         Shown.height == DisplayHeight;
}

// Only the rows written since the last copy; false where the whole picture must go (the rows are
// not known, or pixels may share memory, where the last store must win in memory order).
bool CopyChangedRows(uint8_t* frame, int columns, int rows) {
  const intptr_t xStep = PixelStep(DisplayXPitch);
  const intptr_t yStep = PixelStep(DisplayYPitch);
  const CopyWay way = WayFor(xStep, yStep, rows);
  if (way == PixelByPixel) return false;
  if (way == ByRows && Magnitude(yStep) < 2 * static_cast<intptr_t>(columns)) return false;
  if (Shown.writes == BackBufferWrites() && Shown.buffer == BackBufferGeneration()) return true;
  constexpr int MostSpans = 32;
  RowSpan spans[MostSpans];
  const int count = RowsWrittenSince(Shown.writes, Shown.buffer, spans, MostSpans);
  if (count < 0) return false;
  const intptr_t rowStart = FirstRowAddress(frame);
  // Turned copies go by whole tiles of rows.
  const int band = way == ByColumns ? Tile : 1;
  int done = 0;  // rows before this are copied
  for (int k = 0; k < count; ++k) {
    int first = spans[k].top - spans[k].top % band;
    if (first < done) first = done;
    int last = (spans[k].bottom + band - 1) / band * band;
    if (last > rows) last = rows;
    if (first >= last) continue;
    if (way == ByRows) {
      CopyRows(rowStart, yStep, columns, first, last);
    } else {
      CopyColumns(rowStart, xStep, yStep, columns, rows, first, last);
    }
    done = last;
  }
  return true;
}

}  // namespace

void OpenDisplay(HWND window) {
  GXOpenDisplay(window, GX_FULLSCREEN);
  GXDisplayProperties properties = GXGetDisplayProperties();
  DisplayXPitch = properties.cbxPitch;
  DisplayYPitch = properties.cbyPitch;
  DisplayWidth = properties.cxWidth;
  DisplayHeight = properties.cyHeight;
  DisplayBitsPerPixel = properties.cBPP;
  DisplayIsOpen = 1;
  Shown.known = 0;
}

void CloseDisplay() {
  GXCloseDisplay();
  DisplayIsOpen = 0;
  Shown.known = 0;
}

// Whatever the display gives, the copy stays inside it: a smaller display gets the part of the
// picture that fits, one without a frame address or with other than 16-bit pixels gets nothing.
// The display memory is the device's: another address, other properties or a waiting repaint
// mean it may not show the last copy any more, and the whole picture goes again.
void CopyToDisplay() {
  if (!DisplayIsOpen || BackBuffer == nullptr) return;
  FinishDrawing();
  const GXDisplayProperties properties = GXGetDisplayProperties();
  uint8_t* frame = static_cast<uint8_t*>(GXBeginDraw());
  if (frame != nullptr && DisplayBitsPerPixel == 16) {
    int columns = DisplayWidth < static_cast<DWORD>(ScreenWidth) ? static_cast<int>(DisplayWidth)
                                                                 : ScreenWidth;
    int rows = DisplayHeight < static_cast<DWORD>(ScreenHeight) ? static_cast<int>(DisplayHeight)
                                                                : ScreenHeight;
    if (!DisplayStillShows(frame, properties) || !CopyChangedRows(frame, columns, rows)) {
      CopyPixels(frame, columns, rows);
    }
    Shown = ShownCopy{1,
                      frame,
                      properties,
                      DisplayXPitch,
                      DisplayYPitch,
                      DisplayWidth,
                      DisplayHeight,
                      BackBufferWrites(),
                      BackBufferGeneration()};
  } else {
    Shown.known = 0;
  }
  GXEndDraw();
}

void PresentFrame() {
  CopyToDisplay();
  MSG message;
  RepaintWaiting = 0;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE)) {
    // A repaint is never taken here: the frame is redrawn whole anyway, and copied whole while
    // one waits.
    if (message.message == WM_PAINT) {
      RepaintWaiting = 1;
      break;
    }
    GetMessageW(&message, nullptr, 0, 0);
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}
