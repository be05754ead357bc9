// The notes of every write to the back buffer, the draws remembered, and the pictures put off.
#include "draw/draw_memory.h"

#include "draw/back_buffer.h"

int SkipUnchangedWork = 1;
void (*RedoText)(const DrawRequest* request) = nullptr;

namespace {

// The last writes, write n at n % WritesKept, each with the draw that made it: 0 for a write by
// anything not remembered. A draw's redone rows carry PartWrite besides. A picture put off and
// then found unchanged has the draws over it noted once more, for it alone (`under`), so that its
// look back stays short; nothing else takes those notes for writes.
constexpr uint32_t WritesKept = 512;
constexpr uint32_t LookBackKept = 8;  // other writes a picture found unchanged looks back over
constexpr uint32_t PartWrite = 0x80000000u;
struct WrittenRect {
  int16_t left, top, right, bottom;
  uint32_t draw;
  uint32_t under;  // 0 for a write; else the picture the note is for
};
WrittenRect Written[WritesKept];
uint32_t WriteCount = 0;
int RestartingCount = 0;  // set while the count's restart draws what was put off
uint32_t BufferGeneration = 0;

// The last write into each block of the buffer, blocks the size of a board cell: a draw whose
// blocks were not written since it stood is standing without a look at the notes.
constexpr int BlockPixels = 22;
constexpr int BlockColumns = (ScreenWidth + BlockPixels - 1) / BlockPixels;
constexpr int BlockRows = (ScreenHeight + BlockPixels - 1) / BlockPixels;
uint32_t BlockWritten[BlockRows][BlockColumns];

// Rectangles here lie inside the buffer, so their corners divide as unsigned numbers.
unsigned BlockOf(int pixel) { return static_cast<unsigned>(pixel) / BlockPixels; }

bool BlocksWrittenSince(uint32_t since, int left, int top, int right, int bottom) {
  const unsigned firstRow = BlockOf(top), lastRow = BlockOf(bottom - 1);
  const unsigned firstColumn = BlockOf(left), lastColumn = BlockOf(right - 1);
  const uint32_t span = WriteCount - since;
  if (firstRow == lastRow && firstColumn == lastColumn) {  // a board cell's draw
    return BlockWritten[firstRow][firstColumn] - since - 1 < span;
  }
  for (unsigned row = firstRow; row <= lastRow; ++row) {
    for (unsigned column = firstColumn; column <= lastColumn; ++column) {
      if (BlockWritten[row][column] - since - 1 < span) return true;
    }
  }
  return false;
}

constexpr int DrawsKept = 512;  // a power of two: a draw is found by its hash
constexpr int DrawProbes = 4;
struct DrawMemory {
  DrawRequest request;
  int16_t left, top, right, bottom;
  int16_t block;      // the one block its place lies in (row * BlockColumns + column), else -1
  uint32_t writes;    // the write count when it was last done or found standing
  uint32_t identity;  // which draw this is, never 0, never reused
  int used;
};
DrawMemory Draws[DrawsKept];
uint32_t LastIdentity = 0;
// Blits looked up by their place first, which most often finds the slot without the hash.
constexpr int BlitPlaces = 1024;
int16_t BlitAt[BlitPlaces];

int BlitPlace(int x, int y) { return (x + y * ScreenWidth) & (BlitPlaces - 1); }

constexpr int PicturesKept = 16;
struct KeptSpan {
  const Rgb565* first;
  size_t count;
};
KeptSpan Kept[PicturesKept];

// A picture put off, and what came after it in the frame: the pictures put off and the draws
// found standing, in order, each with its request, since its draw may be forgotten meanwhile.
constexpr int PutOffsKept = 8;
constexpr int EventsKept = 256;
struct FrameEvent {
  DrawRequest request;
  int16_t left, top, right, bottom;
  uint32_t identity;
  uint32_t since;  // a picture put off: the write count when it last stood
  int putOff;      // 1 for a picture put off, 0 for a draw found standing
  int drop;        // a picture put off that turned out unchanged
};
FrameEvent Events[EventsKept];
int EventCount = 0;
int PutOffCount = 0;
// The places of the pictures put off, for a quick look.
struct Place {
  int left, top, right, bottom;
};
Place PutOffPlaces[PutOffsKept];
Place PutOffBounds;  // around all of them
Place EventBounds;   // around all the frame's events

bool SameRequest(const DrawRequest& a, const DrawRequest& b) {
  return a.source == b.source && a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h &&
         a.kind == b.kind && a.detail[0] == b.detail[0] && a.detail[1] == b.detail[1] &&
         a.detail[2] == b.detail[2] && a.detail[3] == b.detail[3];
}

// Draws at different places, of different sizes or kinds, fall in different slots.
uint32_t RequestHash(const DrawRequest& r) {
  const uint32_t mixed = static_cast<uint32_t>(r.x) * 0x9E3779B1u ^
                         static_cast<uint32_t>(r.y) * 0x85EBCA77u ^
                         static_cast<uint32_t>(r.w) * 0xC2B2AE3Du ^ static_cast<uint32_t>(r.kind) ^
                         r.detail[0] * 0x27D4EB2Fu;
  return mixed ^ (mixed >> 16);
}

DrawMemory* FindDraw(const DrawRequest& request) {
  const uint32_t hash = RequestHash(request);
  for (int probe = 0; probe < DrawProbes; ++probe) {
    DrawMemory& memory = Draws[(hash + probe) & (DrawsKept - 1)];
    if (!memory.used) return nullptr;  // slots are only ever emptied all at once
    if (SameRequest(memory.request, request)) return &memory;
  }
  return nullptr;
}

DrawMemory* DrawWithIdentity(const DrawRequest& request, uint32_t identity) {
  DrawMemory* memory = FindDraw(request);
  return memory != nullptr && memory->identity == identity ? memory : nullptr;
}

int Clip(int value, int limit) { return value < 0 ? 0 : (value > limit ? limit : value); }

bool Overlaps(int aLeft, int aTop, int aRight, int aBottom, int left, int top, int right,
              int bottom) {
  return aLeft < right && left < aRight && aTop < bottom && top < aBottom;
}

bool Overlaps(const WrittenRect& w, int left, int top, int right, int bottom) {
  return Overlaps(w.left, w.top, w.right, w.bottom, left, top, right, bottom);
}

bool Overlaps(const FrameEvent& a, const FrameEvent& b) {
  return Overlaps(a.left, a.top, a.right, a.bottom, b.left, b.top, b.right, b.bottom);
}

// Whether the notes still reach back to just after `since`.
bool NotesReach(uint32_t since) { return WriteCount - since <= WritesKept; }

// Whether a note counts for the draw `self`.
bool NoteCounts(const WrittenRect& written, uint32_t self) {
  return written.under == 0 || written.under == self;
}

// Whether anything after `since` wrote into the rectangle, as the draw `self` sees it; also when
// the notes no longer reach.
bool WrittenOver(uint32_t since, int left, int top, int right, int bottom, uint32_t self) {
  if (!NotesReach(since)) return true;
  if (!BlocksWrittenSince(since, left, top, right, bottom)) return false;
  for (uint32_t n = WriteCount; n != since; --n) {
    const WrittenRect& written = Written[n % WritesKept];
    if (NoteCounts(written, self) && Overlaps(written, left, top, right, bottom)) return true;
  }
  return false;
}

void Note(int left, int top, int right, int bottom, uint32_t draw, uint32_t under = 0) {
  left = Clip(left, ScreenWidth);
  right = Clip(right, ScreenWidth);
  top = Clip(top, ScreenHeight);
  bottom = Clip(bottom, ScreenHeight);
  if (left >= right || top >= bottom) return;
  // Four thousand million writes on, the count would meet old figures again: start afresh. What
  // was put off is drawn first, and its own writes, noted meanwhile, are forgotten with the rest.
  if (WriteCount == UINT32_MAX && !RestartingCount) {
    RestartingCount = 1;
    ForgetDraws();
    RestartingCount = 0;
    WriteCount = 0;
    for (auto& row : BlockWritten) {
      for (uint32_t& block : row) block = 0;
    }
    BufferGeneration += 1;
  }
  WriteCount += 1;
  const unsigned firstRow = BlockOf(top), lastRow = BlockOf(bottom - 1);
  const unsigned firstColumn = BlockOf(left), lastColumn = BlockOf(right - 1);
  for (unsigned row = firstRow; row <= lastRow; ++row) {
    for (unsigned column = firstColumn; column <= lastColumn; ++column) {
      BlockWritten[row][column] = WriteCount;
    }
  }
  Written[WriteCount % WritesKept] = WrittenRect{static_cast<int16_t>(left),
                                                 static_cast<int16_t>(top),
                                                 static_cast<int16_t>(right),
                                                 static_cast<int16_t>(bottom),
                                                 draw,
                                                 under};
}

void AddEvent(const DrawMemory& memory, uint32_t since, int putOff) {
  FrameEvent& event = Events[EventCount++];
  event.request = memory.request;
  event.left = memory.left;
  event.top = memory.top;
  event.right = memory.right;
  event.bottom = memory.bottom;
  event.identity = memory.identity;
  event.since = since;
  event.putOff = putOff;
  event.drop = 0;
  const Place place = {event.left, event.top, event.right, event.bottom};
  if (EventCount == 1) EventBounds = place;
  if (place.left < EventBounds.left) EventBounds.left = place.left;
  if (place.top < EventBounds.top) EventBounds.top = place.top;
  if (place.right > EventBounds.right) EventBounds.right = place.right;
  if (place.bottom > EventBounds.bottom) EventBounds.bottom = place.bottom;
  if (putOff) {
    PutOffPlaces[PutOffCount] = place;
    if (PutOffCount == 0) PutOffBounds = place;
    if (place.left < PutOffBounds.left) PutOffBounds.left = place.left;
    if (place.top < PutOffBounds.top) PutOffBounds.top = place.top;
    if (place.right > PutOffBounds.right) PutOffBounds.right = place.right;
    if (place.bottom > PutOffBounds.bottom) PutOffBounds.bottom = place.bottom;
    PutOffCount += 1;
  }
}

void DrawPutOffs();

// A draw found standing while something is put off is noted, in case it must be done again;
// false when there is no room for the note (the draw is then done).
bool NoteStanding(const DrawMemory& memory) {
  if (PutOffCount == 0 ||
      !Overlaps(PutOffBounds.left, PutOffBounds.top, PutOffBounds.right, PutOffBounds.bottom,
                memory.left, memory.top, memory.right, memory.bottom)) {
    return true;
  }
  // Only a draw over a picture put off may have to be done again.
  bool over = false;
  for (int i = 0; i < PutOffCount && !over; ++i) {
    const Place& place = PutOffPlaces[i];
    over = Overlaps(place.left, place.top, place.right, place.bottom, memory.left, memory.top,
                    memory.right, memory.bottom);
  }
  if (!over) return true;
  if (EventCount == EventsKept) return false;
  AddEvent(memory, 0, 0);
  return true;
}

// Pictures are put off when every write over their place since was by a remembered draw, which
// may come again.
bool PutOff(const DrawMemory& memory) {
  if (PutOffCount == PutOffsKept || EventCount == EventsKept || !NotesReach(memory.writes)) {
    return false;
  }
  for (uint32_t n = WriteCount; n != memory.writes; --n) {
    const WrittenRect& written = Written[n % WritesKept];
    if (!NoteCounts(written, memory.identity) ||
        !Overlaps(written, memory.left, memory.top, memory.right, memory.bottom)) {
      continue;
    }
    if (written.draw == 0 || (written.draw & PartWrite) != 0) return false;
  }
  AddEvent(memory, memory.writes, 1);
  return true;
}

// Draws a picture put off where it was written over since it last stood: a run by those rows, a
// blit whole.
void DrawPutOff(const FrameEvent& event) {
  const DrawRequest& request = event.request;
  if (request.kind == RequestRun && NotesReach(event.since)) {
    uint8_t changed[ScreenHeight] = {};
    for (uint32_t n = WriteCount; n != event.since; --n) {
      const WrittenRect& written = Written[n % WritesKept];
      if (!NoteCounts(written, event.identity) ||
          !Overlaps(written, event.left, event.top, event.right, event.bottom)) {
        continue;
      }
      for (int row = written.top; row < written.bottom; ++row) changed[row] = 1;
    }
    for (int row = event.top; row < event.bottom;) {
      if (!changed[row]) {
        ++row;
        continue;
      }
      int end = row;
      while (end < event.bottom && changed[end]) ++end;
      RedoRunRows(&request, row, end);
      Note(0, row, ScreenWidth, end, event.identity | PartWrite);
      row = end;
    }
  } else {
    RedoDraw(&request);
    Note(event.left, event.top, event.right, event.bottom, event.identity);
  }
  if (DrawMemory* memory = DrawWithIdentity(request, event.identity)) memory->writes = WriteCount;
}

// Goes through the frame once more in order: each picture put off and not dropped is drawn, and
// so is everything after it over a place drawn again (a draw found standing, or a picture put off
// even if dropped), so that every pixel ends as the frame's draws in their order leave it.
void DrawPutOffs() {
  bool drawn[EventsKept];
  for (int i = 0; i < EventCount; ++i) {
    const FrameEvent& event = Events[i];
    bool over = false;
    for (int j = 0; j < i && !over; ++j) over = drawn[j] && Overlaps(Events[j], event);
    drawn[i] = over || (event.putOff && !event.drop);
    if (!drawn[i]) continue;
    if (event.putOff && !over) {
      DrawPutOff(event);
      continue;
    }
    RedoDraw(&event.request);
    Note(event.left, event.top, event.right, event.bottom, event.identity);
    if (DrawMemory* memory = DrawWithIdentity(event.request, event.identity)) {
      memory->writes = WriteCount;
    }
  }
  EventCount = 0;
  PutOffCount = 0;
}

// A picture put off is unchanged when the draws written over its place since it stood are the
// draws found standing over it after it this frame, one for one in the same order.
bool PutOffUnchanged(int at) {
  const FrameEvent& putOff = Events[at];
  if (!NotesReach(putOff.since)) return false;
  int next = at + 1;
  auto nextStanding = [&next, &putOff]() -> uint32_t {
    for (; next < EventCount; ++next) {
      const FrameEvent& event = Events[next];
      if (event.putOff || !Overlaps(event, putOff)) continue;
      return Events[next++].identity;
    }
    return 0;
  };
  for (uint32_t n = putOff.since + 1; n != WriteCount + 1; ++n) {
    const WrittenRect& written = Written[n % WritesKept];
    if (!NoteCounts(written, putOff.identity) ||
        !Overlaps(written, putOff.left, putOff.top, putOff.right, putOff.bottom)) {
      continue;
    }
    if (written.draw == 0 || (written.draw & PartWrite) != 0) return false;
    if (written.draw != nextStanding()) return false;
  }
  return nextStanding() == 0;
}

}  // namespace

namespace {

// Whether a remembered draw still stands at its place: nothing written over it since, or it is
// put off (an opaque one).
int StillStands(DrawMemory& memory, int left, int top, int right, int bottom, bool opaque) {
  // A place in one block not written since needs no look at the notes.
  const uint32_t since = memory.writes;
  if (since == WriteCount ||
      (memory.block >= 0 &&
       BlockWritten[memory.block / BlockColumns][memory.block % BlockColumns] - since - 1 >=
           WriteCount - since) ||
      !WrittenOver(since, left, top, right, bottom, memory.identity)) {
    memory.writes = WriteCount;  // nothing since: later checks look back only to here
    return NoteStanding(memory) ? 1 : 0;
  }
  return opaque && PutOff(memory) ? 1 : 0;
}

}  // namespace

int DrawStillStands(const DrawRequest* request, int left, int top, int right, int bottom) {
  if (!SkipUnchangedWork) return 0;
  // The same request always covers the same place.
  DrawMemory* memory = FindDraw(*request);
  if (memory == nullptr) return 0;
  return StillStands(*memory, left, top, right, bottom, request->kind == RequestOpaqueBlit);
}

int BlitStillStands(const Rgb565* source, int w, int h, int x, int y, int keyed) {
  if (!SkipUnchangedWork) return 0;
  const int32_t kind = keyed ? RequestKeyedBlit : RequestOpaqueBlit;
  DrawMemory& placed = Draws[BlitAt[BlitPlace(x, y)]];
  if (placed.used && placed.request.source == source && placed.request.x == x &&
      placed.request.y == y && placed.request.w == w && placed.request.h == h &&
      placed.request.kind == kind) {
    return StillStands(placed, x, y, x + w, y + h, !keyed);
  }
  const DrawRequest request = {kind, x, y, w, h, source, {0, 0, 0, 0}};
  return DrawStillStands(&request, x, y, x + w, y + h);
}

int CopyRunStands(const DrawRequest* request, int top, int bottom) {
  if (!SkipUnchangedWork) return 0;
  DrawMemory* memory = FindDraw(*request);
  if (memory == nullptr || memory->top != top || memory->bottom != bottom) return 0;
  if (memory->writes == WriteCount ||
      !WrittenOver(memory->writes, 0, top, ScreenWidth, bottom, memory->identity)) {
    memory->writes = WriteCount;
    return NoteStanding(*memory) ? 1 : 0;
  }
  if (PutOff(*memory)) return 1;
  if (!NotesReach(memory->writes)) return 0;
  // What was put off under the run is drawn first, so that its writes are among those looked at.
  const uint32_t identity = memory->identity;
  const DrawRequest copy = memory->request;
  BeforeBackBufferWrite(0, top, ScreenWidth, bottom);
  memory = DrawWithIdentity(copy, identity);
  if (memory == nullptr || !NotesReach(memory->writes)) return 0;
  // Only the rows written over since are copied again.
  uint8_t changed[ScreenHeight] = {};
  for (uint32_t n = WriteCount; n != memory->writes; --n) {
    const WrittenRect& written = Written[n % WritesKept];
    if (!NoteCounts(written, memory->identity) || !Overlaps(written, 0, top, ScreenWidth, bottom)) {
      continue;
    }
    for (int row = written.top; row < written.bottom; ++row) changed[row] = 1;
  }
  for (int row = top; row < bottom;) {
    if (!changed[row]) {
      ++row;
      continue;
    }
    int end = row;
    while (end < bottom && changed[end]) ++end;
    RedoRunRows(&copy, row, end);
    Note(0, row, ScreenWidth, end, identity | PartWrite);
    row = end;
  }
  if (DrawMemory* again = DrawWithIdentity(copy, identity)) again->writes = WriteCount;
  return 1;
}

// A write over a picture put off, or over a draw found standing after one (which may be done
// again), has everything drawn first: done again later, they would cover the write.
void BeforeBackBufferWrite(int left, int top, int right, int bottom) {
  if (EventCount == 0 || !Overlaps(EventBounds.left, EventBounds.top, EventBounds.right,
                                   EventBounds.bottom, left, top, right, bottom)) {
    return;
  }
  for (int i = 0; i < EventCount; ++i) {
    const FrameEvent& event = Events[i];
    if (Overlaps(event.left, event.top, event.right, event.bottom, left, top, right, bottom)) {
      DrawPutOffs();
      return;
    }
  }
}

void DrawDone(const DrawRequest* request, int left, int top, int right, int bottom) {
  if (!SkipUnchangedWork) {
    Note(left, top, right, bottom, 0);
    return;
  }
  // The same request's slot, else a free one, else the first probed is taken over.
  const uint32_t hash = RequestHash(*request);
  DrawMemory* slot = &Draws[hash & (DrawsKept - 1)];
  for (int probe = 0; probe < DrawProbes; ++probe) {
    DrawMemory& memory = Draws[(hash + probe) & (DrawsKept - 1)];
    if (memory.used && SameRequest(memory.request, *request)) {
      slot = &memory;
      break;
    }
    if (!memory.used && slot->used) slot = &memory;
  }
  if (!slot->used || !SameRequest(slot->request, *request)) {
    slot->request = *request;
    slot->identity = ++LastIdentity & ~PartWrite;
    if (slot->identity == 0) slot->identity = LastIdentity = 1;
  }
  slot->left = static_cast<int16_t>(left);
  slot->top = static_cast<int16_t>(top);
  slot->right = static_cast<int16_t>(right);
  slot->bottom = static_cast<int16_t>(bottom);
  const bool oneBlock = BlockOf(left) == BlockOf(right - 1) && BlockOf(top) == BlockOf(bottom - 1);
  slot->block = static_cast<int16_t>(oneBlock ? BlockOf(top) * BlockColumns + BlockOf(left) : -1);
  slot->used = 1;
  Note(left, top, right, bottom, slot->identity);
  slot->writes = WriteCount;
  if (request->kind == RequestOpaqueBlit || request->kind == RequestKeyedBlit) {
    BlitAt[BlitPlace(request->x, request->y)] = static_cast<int16_t>(slot - Draws);
  }
}

void NoteBackBufferWrite(int left, int top, int right, int bottom) {
  Note(left, top, right, bottom, 0);
}

void FinishDrawing() {
  if (PutOffCount == 0) {
    EventCount = 0;
    return;
  }
  bool anyDrawn = false;
  for (int i = 0; i < EventCount; ++i) {
    if (!Events[i].putOff) continue;
    Events[i].drop = PutOffUnchanged(i) ? 1 : 0;
    anyDrawn = anyDrawn || !Events[i].drop;
  }
  // An unchanged picture's look back starts afresh: the draws over it noted once more for it.
  for (int i = 0; i < EventCount; ++i) {
    const FrameEvent& event = Events[i];
    if (!event.putOff || !event.drop) continue;
    DrawMemory* memory = DrawWithIdentity(event.request, event.identity);
    if (memory == nullptr || memory->writes != event.since) continue;
    constexpr int Renoted = 64;
    WrittenRect over[Renoted];
    int count = 0;
    for (uint32_t n = event.since + 1; n != WriteCount + 1 && count <= Renoted; ++n) {
      const WrittenRect& written = Written[n % WritesKept];
      if (NoteCounts(written, event.identity) &&
          Overlaps(written, event.left, event.top, event.right, event.bottom)) {
        if (count < Renoted) over[count] = written;
        count += 1;
      }
    }
    if (count > Renoted) continue;  // it looks back further, as it is
    // Short enough as it is: beside the draws over it, a few other writes.
    if (WriteCount - event.since <= LookBackKept + static_cast<uint32_t>(2 * count)) continue;
    memory->writes = WriteCount;
    for (int k = 0; k < count; ++k) {
      Note(over[k].left, over[k].top, over[k].right, over[k].bottom, over[k].draw, event.identity);
    }
  }
  if (anyDrawn) {
    DrawPutOffs();
  } else {
    EventCount = 0;
    PutOffCount = 0;
  }
}

void ForgetDraws() {
  DrawPutOffs();  // they carry their own requests
  for (DrawMemory& memory : Draws) memory.used = 0;
}

void ForgetBackBuffer() {
  EventCount = 0;
  PutOffCount = 0;
  for (DrawMemory& memory : Draws) memory.used = 0;
  WriteCount = 0;
  for (auto& row : BlockWritten) {
    for (uint32_t& block : row) block = 0;
  }
  BufferGeneration += 1;
}

void KeepPicture(const Rgb565* pixels, size_t count) {
  if (pixels == nullptr || count == 0) return;
  for (KeptSpan& span : Kept) {
    if (span.first == nullptr) {
      span = KeptSpan{pixels, count};
      return;
    }
  }
}

void ForgetPicture(const Rgb565* pixels) {
  if (pixels == nullptr) return;
  for (KeptSpan& span : Kept) {
    if (span.first == pixels) span = KeptSpan{nullptr, 0};
  }
  ForgetDraws();
}

int PictureIsKept(const void* pixels, size_t count) {
  const Rgb565* first = static_cast<const Rgb565*>(pixels);
  for (const KeptSpan& span : Kept) {
    if (span.first != nullptr && first >= span.first && count <= span.count &&
        static_cast<size_t>(first - span.first) <= span.count - count) {
      return 1;
    }
  }
  return 0;
}

uint32_t BackBufferWrites() { return WriteCount; }
uint32_t BackBufferGeneration() { return BufferGeneration; }

int RowsWrittenSince(uint32_t writes, uint32_t buffer, RowSpan* spans, int most) {
  if (buffer != BufferGeneration || !NotesReach(writes)) return -1;
  int count = 0;
  for (uint32_t n = WriteCount; n != writes; --n) {
    const WrittenRect& rect = Written[n % WritesKept];
    if (rect.under != 0) continue;
    // Kept in order of their first rows, overlapping and touching ones merged.
    int at = 0;
    while (at < count && spans[at].bottom < rect.top) ++at;
    int end = at;
    int top = rect.top, bottom = rect.bottom;
    while (end < count && spans[end].top <= bottom) {
      if (spans[end].top < top) top = spans[end].top;
      if (spans[end].bottom > bottom) bottom = spans[end].bottom;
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
    spans[at] = RowSpan{top, bottom};
  }
  return count;
}
