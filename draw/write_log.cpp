// The notes of every write to the back buffer, and what they tell of a place or of rows.
#include "draw/write_log.h"

uint32_t WriteCount = 0;
uint32_t BlockWritten[BlockRows * BlockColumns];

namespace {

// A note: its rectangle inside the buffer, the draw that wrote it, and `under`: 0 for a write,
// else the draw a note written once more is for alone (nothing else sees it).
struct WriteNote {
  int16_t left, top, right, bottom;
  uint32_t draw;
  uint32_t under;
};
constexpr uint32_t WritesKept = 512;
WriteNote Notes[WritesKept];
uint32_t Generation = 0;

// Rectangles here lie inside the buffer, so their corners divide as unsigned numbers.
unsigned BlockOf(int pixel) { return static_cast<unsigned>(pixel) / BlockPixels; }

// Whether the figure `written` came after `since`, as the count now stands.
bool After(uint32_t written, uint32_t since) { return written - since - 1 < WriteCount - since; }

bool BlocksWrittenSince(uint32_t since, int left, int top, int right, int bottom) {
  const unsigned lastRow = BlockOf(bottom - 1), lastColumn = BlockOf(right - 1);
  for (unsigned row = BlockOf(top); row <= lastRow; ++row) {
    for (unsigned column = BlockOf(left); column <= lastColumn; ++column) {
      if (After(BlockWritten[row * BlockColumns + column], since)) return true;
    }
  }
  return false;
}

int Clip(int value, int limit) { return value < 0 ? 0 : (value > limit ? limit : value); }

bool Overlaps(const WriteNote& note, int left, int top, int right, int bottom) {
  return note.left < right && left < note.right && note.top < bottom && top < note.bottom;
}

// A note counts for the draw `self` when it is a write or was noted once more for it alone.
bool Counts(const WriteNote& note, uint32_t self) { return note.under == 0 || note.under == self; }

void Note(int left, int top, int right, int bottom, uint32_t draw, uint32_t under) {
  left = Clip(left, ScreenWidth);
  right = Clip(right, ScreenWidth);
  top = Clip(top, ScreenHeight);
  bottom = Clip(bottom, ScreenHeight);
  if (left >= right || top >= bottom) return;
  const uint32_t written = ++WriteCount;
  const unsigned lastRow = BlockOf(bottom - 1), lastColumn = BlockOf(right - 1);
  for (unsigned row = BlockOf(top); row <= lastRow; ++row) {
    for (unsigned column = BlockOf(left); column <= lastColumn; ++column) {
      BlockWritten[row * BlockColumns + column] = written;
    }
  }
  Notes[written % WritesKept] = WriteNote{static_cast<int16_t>(left),
                                          static_cast<int16_t>(top),
                                          static_cast<int16_t>(right),
                                          static_cast<int16_t>(bottom),
                                          draw,
                                          under};
}

}  // namespace

void NoteWrite(int left, int top, int right, int bottom, uint32_t draw) {
  Note(left, top, right, bottom, draw, 0);
}

int WritesRunOut() { return WriteCount == UINT32_MAX; }

void StartWritesAfresh() {
  WriteCount = 0;
  for (uint32_t& block : BlockWritten) block = 0;
  Generation += 1;
}

int NotesReach(uint32_t since) { return WriteCount - since <= WritesKept; }

int BlockOfPlace(int left, int top, int right, int bottom) {
  if (BlockOf(left) != BlockOf(right - 1) || BlockOf(top) != BlockOf(bottom - 1)) return -1;
  return static_cast<int>(BlockOf(top) * BlockColumns + BlockOf(left));
}

int NotesWrittenOver(uint32_t since, int block, int left, int top, int right, int bottom,
                     uint32_t self) {
  if (!NotesReach(since)) return 1;
  if (block < 0 && !BlocksWrittenSince(since, left, top, right, bottom)) return 0;
  for (uint32_t n = WriteCount; n != since; --n) {
    const WriteNote& note = Notes[n % WritesKept];
    if (Counts(note, self) && Overlaps(note, left, top, right, bottom)) return 1;
  }
  return 0;
}

int DrawsOver(uint32_t since, int left, int top, int right, int bottom, uint32_t self,
              uint32_t* draws, int most) {
  if (!NotesReach(since)) return -1;
  int count = 0;
  const uint32_t last = WriteCount;  // `draws` is written below, so the count is read once
  for (uint32_t n = since + 1; n != last + 1; ++n) {
    const WriteNote& note = Notes[n % WritesKept];
    if (!Counts(note, self) || !Overlaps(note, left, top, right, bottom)) continue;
    if (note.draw == 0 || (note.draw & PartWrite) != 0) return -1;
    if (count < most) draws[count] = note.draw;
    count += 1;
  }
  return count;
}

uint32_t NoteDrawsAgainFor(uint32_t since, int left, int top, int right, int bottom,
                           uint32_t self) {
  if (!NotesReach(since)) return since;
  WriteNote over[DrawsNotedAgainKept];
  int count = 0;
  for (uint32_t n = since + 1; n != WriteCount + 1; ++n) {
    const WriteNote& note = Notes[n % WritesKept];
    if (!Counts(note, self) || !Overlaps(note, left, top, right, bottom)) continue;
    if (count == DrawsNotedAgainKept) return since;
    over[count++] = note;
  }
  // Nor at the count's end, which only a write restarts (draw/draw_cache.cpp).
  if (UINT32_MAX - WriteCount < static_cast<uint32_t>(count)) return since;
  const uint32_t now = WriteCount;
  for (int k = 0; k < count; ++k) {
    Note(over[k].left, over[k].top, over[k].right, over[k].bottom, over[k].draw, self);
  }
  return now;
}

int RowsWrittenOver(uint32_t since, int left, int top, int right, int bottom, uint32_t self,
                    RowSpan* spans, int most) {
  if (!NotesReach(since)) return -1;
  int count = 0;
  const uint32_t last = WriteCount;
  for (uint32_t n = last; n != since; --n) {
    const WriteNote& note = Notes[n % WritesKept];
    if (!Counts(note, self) || !Overlaps(note, left, top, right, bottom)) continue;
    // Kept in order of their first rows, overlapping and touching ones merged.
    int at = 0;
    while (at < count && spans[at].bottom < note.top) ++at;
    int end = at;
    int first = note.top, last = note.bottom;
    while (end < count && spans[end].top <= last) {
      if (spans[end].top < first) first = spans[end].top;
      if (spans[end].bottom > last) last = spans[end].bottom;
      ++end;
    }
    const int removed = end - at;
    if (removed == 0) {
      if (count == most) return -1;
      for (int k = count; k > at; --k) spans[k] = spans[k - 1];
      count += 1;
    } else if (removed > 1) {
      for (int k = at + 1; k + removed - 1 < count; ++k) spans[k] = spans[k + removed - 1];
      count -= removed - 1;
    }
    spans[at] = RowSpan{first, last};
  }
  return count;
}

uint32_t BackBufferGeneration() { return Generation; }

int RowsWrittenSince(uint32_t writes, uint32_t buffer, RowSpan* spans, int most) {
  if (buffer != Generation) return -1;
  return RowsWrittenOver(writes, 0, 0, ScreenWidth, ScreenHeight, 0, spans, most);
}
