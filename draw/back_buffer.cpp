// The back buffer every frame is composed in, and the rectangle blit for tiles and the selector.
#include "draw/back_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

Rgb565* BackBuffer = nullptr;

void CreateBackBuffer() {
  std::free(BackBuffer);  // created once per window; never leak an earlier one
  BackBuffer = static_cast<Rgb565*>(std::calloc(BackBufferBytes, 1));
}

void ReleaseBackBuffer() {
  if (BackBuffer == nullptr) return;
  std::free(BackBuffer);
  BackBuffer = nullptr;
}

Rgb565* BackBufferPixels() { return BackBuffer; }

void ClearBackBuffer(int value) {
  if (BackBuffer == nullptr) return;
  std::memset(BackBuffer, value & 0xFF, BackBufferBytes);
}

namespace {

// The part [first, last) of 0..size-1 source columns (or rows) that lands inside 0..limit-1
// when placed at position. Worked in 64 bits so that no position or size can overflow.
void VisibleSpan(int position, int size, int limit, int* first, int* last) {
  int64_t start = position < 0 ? -static_cast<int64_t>(position) : 0;
  int64_t end = static_cast<int64_t>(limit) - position;
  if (end > size) end = size;
  if (end < start) end = start;
  *first = static_cast<int>(start < size ? start : size);
  *last = static_cast<int>(end < size ? end : size);
  if (*last < *first) *last = *first;
}

}  // namespace

// Callers keep their rectangles inside the buffer; a rectangle that strays over the edge still
// writes only the pixels that lie inside it.
void BlitRect(const Rgb565* source, int w, int h, int x, int y, int keyed) {
  if (BackBuffer == nullptr || source == nullptr || w <= 0 || h <= 0) return;
  int firstColumn, lastColumn, firstRow, lastRow;
  VisibleSpan(x, w, ScreenWidth, &firstColumn, &lastColumn);
  VisibleSpan(y, h, ScreenHeight, &firstRow, &lastRow);
  for (int j = firstRow; j < lastRow; ++j) {
    const Rgb565* from = source + static_cast<size_t>(j) * static_cast<size_t>(w);
    Rgb565* row = BackBuffer + static_cast<size_t>(y + j) * ScreenWidth;
    for (int i = firstColumn; i < lastColumn; ++i) {
      if (keyed && from[i] == ColourKey) continue;
      row[x + i] = from[i];
    }
  }
}
