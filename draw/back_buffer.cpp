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

// Whether the w x h source lies in the back buffer itself: the blit then goes pixel by pixel in
// order, as it always has, since a row copy would read pixels it had already written.
bool SourceInBackBuffer(const Rgb565* source, int w, int h) {
  const uintptr_t first = reinterpret_cast<uintptr_t>(source);
  const uintptr_t last =
      first + static_cast<uintptr_t>(w) * static_cast<uintptr_t>(h) * sizeof(Rgb565);
  const uintptr_t start = reinterpret_cast<uintptr_t>(BackBuffer);
  return first < start + BackBufferBytes && last > start;
}

constexpr int Chunk = 8;  // pixels: 16 bytes, one move on most machines

// A rectangle wholly inside the buffer: opaque rows are plain copies; keyed rows choose each
// pixel by a mask, so that there is no branch per pixel.
void BlitInside(const Rgb565* source, int w, int h, Rgb565* row, int keyed) {
  if (!keyed) {
    if (w >= 2 * Chunk && w <= 3 * Chunk) {
      // The board's tiles: three 16-byte moves a row, the last one overlapping the second.
      for (int j = 0; j < h; ++j, source += w, row += ScreenWidth) {
        std::memcpy(row, source, sizeof(Rgb565) * Chunk);
        std::memcpy(row + Chunk, source + Chunk, sizeof(Rgb565) * Chunk);
        std::memcpy(row + w - Chunk, source + w - Chunk, sizeof(Rgb565) * Chunk);
      }
      return;
    }
    for (int j = 0; j < h; ++j, source += w, row += ScreenWidth)
      CopyPixelRun(row, source, static_cast<size_t>(w));
    return;
  }
  for (int j = 0; j < h; ++j, source += w, row += ScreenWidth) {
    for (int i = 0; i < w; ++i) {
      const Rgb565 keep = static_cast<Rgb565>(0u - static_cast<unsigned>(source[i] == ColourKey));
      row[i] = static_cast<Rgb565>((row[i] & keep) | (source[i] & ~keep));
    }
  }
}

}  // namespace

// Callers keep their rectangles inside the buffer; a rectangle that strays over the edge still
// writes only the pixels that lie inside it.
void BlitRect(const Rgb565* source, int w, int h, int x, int y, int keyed) {
  if (BackBuffer == nullptr || source == nullptr || w <= 0 || h <= 0) return;
  const bool inside = x >= 0 && y >= 0 && w <= ScreenWidth - x && h <= ScreenHeight - y;
  if (inside && !SourceInBackBuffer(source, w, h)) {
    BlitInside(source, w, h, BackBuffer + static_cast<size_t>(y) * ScreenWidth + x, keyed);
    return;
  }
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

// In pieces of five rows (1760 bytes), a size that compilers and C libraries copy with their fast
// word or vector moves. One copy of a whole picture may become a byte-wise string move instead,
// no faster here, and counted once per byte by instruction counters such as callgrind.
void CopyPixelRun(Rgb565* to, const Rgb565* from, size_t count) {
  constexpr size_t Piece = 5 * ScreenWidth;  // pixels: 1760 bytes
  while (count > Piece) {
    std::memcpy(to, from, Piece * sizeof(Rgb565));
    to += Piece;
    from += Piece;
    count -= Piece;
  }
  // What is left, a row or a few, in 16-byte moves, the last one overlapping the one before: a
  // string move would spend longer starting than copying.
  if (count < static_cast<size_t>(Chunk)) {
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
    return;
  }
  size_t i = 0;
  for (; i + Chunk <= count; i += Chunk) std::memcpy(to + i, from + i, Chunk * sizeof(Rgb565));
  if (i < count) std::memcpy(to + count - Chunk, from + count - Chunk, Chunk * sizeof(Rgb565));
}
