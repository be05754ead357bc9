// The back buffer every frame is composed in, and the rectangle blit for tiles and the selector.
#include "draw/back_buffer.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
#include <emmintrin.h>
#endif

#include "draw/draw_cache.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

Rgb565* BackBuffer = nullptr;

void CreateBackBuffer() {
  std::free(BackBuffer);  // created once per window; never leak an earlier one
  BackBuffer = static_cast<Rgb565*>(std::calloc(BackBufferBytes, 1));
  ForgetBackBuffer();
}

void ReleaseBackBuffer() {
  if (BackBuffer == nullptr) return;
  std::free(BackBuffer);
  BackBuffer = nullptr;
  ForgetBackBuffer();
}

Rgb565* BackBufferPixels() { return BackBuffer; }

void ClearBackBuffer(int value) {
  if (BackBuffer == nullptr) return;
  BeforeBackBufferWrite(0, 0, ScreenWidth, ScreenHeight);
  std::memset(BackBuffer, value & 0xFF, BackBufferBytes);
  NoteBackBufferWrite(0, 0, ScreenWidth, ScreenHeight);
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

// In pieces of five rows (1760 bytes), a size that compilers and C libraries copy with their fast
// word or vector moves. One copy of a whole picture may become a byte-wise string move instead,
// no faster here, and counted once per byte by instruction counters such as callgrind.
void CopyRun(Rgb565* to, const Rgb565* from, size_t count) {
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
      CopyRun(row, source, static_cast<size_t>(w));
    return;
  }
#if defined(__SSE2__) && !defined(RZ_PORTABLE_DRAWING)
  // Eight pixels a move; the last move of a row overlaps the one before, which chooses the same
  // pixels again.
  if (w >= Chunk) {
    const __m128i key = _mm_set1_epi16(static_cast<short>(ColourKey));
    for (int j = 0; j < h; ++j, source += w, row += ScreenWidth) {
      for (int i = 0;; i += Chunk) {
        if (i > w - Chunk) i = w - Chunk;
        const __m128i from = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + i));
        __m128i* to = reinterpret_cast<__m128i*>(row + i);
        const __m128i keep = _mm_cmpeq_epi16(from, key);
        _mm_storeu_si128(to, _mm_or_si128(_mm_and_si128(keep, _mm_loadu_si128(to)),
                                          _mm_andnot_si128(keep, from)));
        if (i == w - Chunk) break;
      }
    }
    return;
  }
#endif
  for (int j = 0; j < h; ++j, source += w, row += ScreenWidth) {
    for (int i = 0; i < w; ++i) {
      const Rgb565 keep = static_cast<Rgb565>(0u - static_cast<unsigned>(source[i] == ColourKey));
      row[i] = static_cast<Rgb565>((row[i] & keep) | (source[i] & ~keep));
    }
  }
}

// The blit itself, once it is known to be needed: kept apart, so that a blit found standing
// costs no more than the look.
[[gnu::noinline]] void BlitAnyway(const Rgb565* source, int w, int h, int x, int y, int keyed,
                                  bool inside) {
  if (inside && !SourceInBackBuffer(source, w, h)) {
    BeforeBackBufferWrite(x, y, x + w, y + h);
    BlitInside(source, w, h, BackBuffer + static_cast<size_t>(y) * ScreenWidth + x, keyed);
    if (PictureIsKept(source, static_cast<size_t>(w) * h)) {
      const DrawRequest request = {
          keyed ? RequestKeyedBlit : RequestOpaqueBlit, x, y, w, h, source, {0, 0, 0, 0}};
      DrawDone(&request, x, y, x + w, y + h);
    } else {
      NoteBackBufferWrite(x, y, x + w, y + h);
    }
    return;
  }
  int firstColumn, lastColumn, firstRow, lastRow;
  VisibleSpan(x, w, ScreenWidth, &firstColumn, &lastColumn);
  VisibleSpan(y, h, ScreenHeight, &firstRow, &lastRow);
  if (firstColumn >= lastColumn || firstRow >= lastRow) return;
  // A source in the buffer is read from it: everything put off is drawn before.
  if (SourceInBackBuffer(source, w, h)) BeforeBackBufferWrite(0, 0, ScreenWidth, ScreenHeight);
  BeforeBackBufferWrite(x + firstColumn, y + firstRow, x + lastColumn, y + lastRow);
  for (int j = firstRow; j < lastRow; ++j) {
    const Rgb565* from = source + static_cast<size_t>(j) * static_cast<size_t>(w);
    Rgb565* row = BackBuffer + static_cast<size_t>(y + j) * ScreenWidth;
    for (int i = firstColumn; i < lastColumn; ++i) {
      if (keyed && from[i] == ColourKey) continue;
      row[x + i] = from[i];
    }
  }
  NoteBackBufferWrite(x + firstColumn, y + firstRow, x + lastColumn, y + lastRow);
}

}  // namespace

// Callers keep their rectangles inside the buffer; a rectangle that strays over the edge still
// writes only the pixels that lie inside it.
void BlitRect(const Rgb565* source, int w, int h, int x, int y, int keyed) {
  if (BackBuffer == nullptr || source == nullptr || w <= 0 || h <= 0) return;
  const bool inside = x >= 0 && y >= 0 && w <= ScreenWidth - x && h <= ScreenHeight - y;
  // Only draws from kept pictures are remembered, and forgetting one forgets them all.
  if (inside && BlitStillStands(source, w, h, x, y, keyed)) return;
  BlitAnyway(source, w, h, x, y, keyed, inside);
}

// A run that lands in the back buffer is noted there, by the rows it spans; one from a kept
// picture is remembered, so that copying it again costs only the rows written over since.
void CopyPixelRun(Rgb565* to, const Rgb565* from, size_t count) {
  const uintptr_t at = reinterpret_cast<uintptr_t>(to);
  const uintptr_t start = reinterpret_cast<uintptr_t>(BackBuffer);
  if (BackBuffer == nullptr || count == 0 || at < start || at >= start + BackBufferBytes) {
    CopyRun(to, from, count);
    return;
  }
  if (SourceInBackBuffer(from, static_cast<int>(count), 1)) {
    BeforeBackBufferWrite(0, 0, ScreenWidth, ScreenHeight);  // read from the buffer itself
  }
  const size_t first = static_cast<size_t>(to - BackBuffer);
  const int top = static_cast<int>(first / ScreenWidth);
  const int bottom = static_cast<int>((first + count - 1) / ScreenWidth) + 1;
  const bool inside = first + count <= static_cast<size_t>(ScreenWidth) * ScreenHeight;
  const DrawRequest request = {
      RequestRun,  static_cast<int32_t>(first), 0, static_cast<int32_t>(count), 0, from,
      {0, 0, 0, 0}};
  if (inside && CopyRunStands(&request, top, bottom)) return;
  BeforeBackBufferWrite(0, top, ScreenWidth, bottom);
  CopyRun(to, from, count);
  if (inside && PictureIsKept(from, count)) {
    DrawDone(&request, 0, top, ScreenWidth, bottom);
  } else {
    NoteBackBufferWrite(0, top, ScreenWidth, bottom);
  }
}

void DrawCellGrid(uint64_t cells, int cellPixels, Rgb565 on, Rgb565 off, int x, int y) {
  if (BackBuffer == nullptr || cellPixels <= 0 || cellPixels > GridWidestCell) return;
  const int size = GridCells * cellPixels;
  const DrawRequest request = {RequestCellGrid,
                               x,
                               y,
                               size,
                               size,
                               nullptr,
                               {static_cast<uint32_t>(cells), static_cast<uint32_t>(cells >> 32),
                                static_cast<uint32_t>(on) | static_cast<uint32_t>(off) << 16,
                                static_cast<uint32_t>(cellPixels)}};
  int firstColumn, lastColumn, firstRow, lastRow;
  VisibleSpan(x, size, ScreenWidth, &firstColumn, &lastColumn);
  VisibleSpan(y, size, ScreenHeight, &firstRow, &lastRow);
  if (firstColumn >= lastColumn || firstRow >= lastRow) return;
  const int left = x + firstColumn, top = y + firstRow;
  const int right = x + lastColumn, bottom = y + lastRow;
  if (DrawStillStands(&request, left, top, right, bottom)) return;
  BeforeBackBufferWrite(left, top, right, bottom);
  Rgb565 row[GridCells * GridWidestCell];
  for (int cellRow = 0; cellRow < GridCells; ++cellRow) {
    for (int i = 0; i < size; ++i) {
      row[i] = (cells >> (GridCells * cellRow + i / cellPixels)) & 1 ? on : off;
    }
    for (int j = cellRow * cellPixels; j < (cellRow + 1) * cellPixels; ++j) {
      if (j < firstRow || j >= lastRow) continue;
      CopyRun(BackBuffer + static_cast<size_t>(y + j) * ScreenWidth + left, row + firstColumn,
              static_cast<size_t>(lastColumn - firstColumn));
    }
  }
  DrawDone(&request, left, top, right, bottom);
}

// A remembered draw once more, as it was first done; the memory notes the writes.
void RedoDraw(const DrawRequest* request) {
  if (BackBuffer == nullptr) return;
  const Rgb565* source = static_cast<const Rgb565*>(request->source);
  switch (request->kind) {
    case RequestOpaqueBlit:
    case RequestKeyedBlit:
      BlitInside(source, request->w, request->h,
                 BackBuffer + static_cast<size_t>(request->y) * ScreenWidth + request->x,
                 request->kind == RequestKeyedBlit);
      break;
    case RequestRun:
      CopyRun(BackBuffer + request->x, source, static_cast<size_t>(request->w));
      break;
    case RequestCellGrid: {
      const uint64_t cells = request->detail[0] | uint64_t{request->detail[1]} << 32;
      const int cellPixels = static_cast<int>(request->detail[3]);
      const int size = GridCells * cellPixels;
      for (int j = 0; j < size; ++j) {
        if (request->y + j < 0 || request->y + j >= ScreenHeight) continue;
        for (int i = 0; i < size; ++i) {
          const int column = request->x + i;
          if (column < 0 || column >= ScreenWidth) continue;
          const Rgb565 on = static_cast<Rgb565>(request->detail[2]);
          const Rgb565 off = static_cast<Rgb565>(request->detail[2] >> 16);
          BackBuffer[(request->y + j) * ScreenWidth + column] =
              (cells >> (GridCells * (j / cellPixels) + i / cellPixels)) & 1 ? on : off;
        }
      }
      break;
    }
    case RequestText:
      if (RedoText != nullptr) RedoText(request);
      break;
  }
}

// A run's rows from a row up to another, as the run first copied them.
void RedoRunRows(const DrawRequest* request, int top, int bottom) {
  if (BackBuffer == nullptr) return;
  const size_t start = static_cast<size_t>(request->x);
  const size_t end = start + static_cast<size_t>(request->w);
  size_t first = static_cast<size_t>(top) * ScreenWidth;
  size_t last = static_cast<size_t>(bottom) * ScreenWidth;
  if (first < start) first = start;
  if (last > end) last = end;
  if (first >= last) return;
  CopyRun(BackBuffer + first, static_cast<const Rgb565*>(request->source) + (first - start),
          last - first);
}
