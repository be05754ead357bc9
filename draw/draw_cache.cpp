// The draws remembered, the pictures put off, and the notes of every write through the log.
#include "draw/draw_cache.h"

#include "draw/back_buffer.h"
#include "draw/write_log.h"

int SkipUnchangedWork = 1;
void (*RedoText)(const DrawRequest* request) = nullptr;

namespace {

constexpr int DrawsKept = 512;  // a power of two: a draw is found by its hash
constexpr int DrawProbes = 4;
struct DrawMemory {
  DrawRequest request;
  int16_t left, top, right, bottom;
  int16_t block;      // the one block its place lies in, else -1 (the log's BlockOfPlace)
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
  int putOff;      // a picture put off: 1 + its place among the put-off lists; 0 for a draw found
                   // standing
  int drop;        // a picture put off that turned out unchanged
};
FrameEvent Events[EventsKept];
int EventCount = 0;
int PutOffCount = 0;
// The pictures put off: their places, for a quick look, and the draws written over each since it
// stood, oldest first (no more than EventsKept can come again in a frame). Nothing writes over a
// picture put off without having it drawn first (BeforeBackBufferWrite), so these hold until the
// frame ends.
struct Place {
  int left, top, right, bottom;
};
Place PutOffPlaces[PutOffsKept];
struct DrawsOverPutOff {
  int count;
  uint32_t draws[EventsKept];
};
DrawsOverPutOff PutOffDraws[PutOffsKept];
Place PutOffBounds;  // around all of them
Place EventBounds;   // around all the frame's events
int RestartingCount = 0;
// A picture found unchanged looks back over the draws over it and at most this many other writes,
// else they are noted once more for it (when no more than the log notes again), so that it looks
// back only to then.
constexpr uint32_t LookBackKept = 8;  // set while the count's restart draws what was put off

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

// The draw's look back starts from the write count as it stands, if it is still remembered.
void DrawStandsNow(const DrawRequest& request, uint32_t identity) {
  if (DrawMemory* memory = DrawWithIdentity(request, identity)) memory->writes = BackBufferWrites();
}

bool Overlaps(const Place& a, int left, int top, int right, int bottom) {
  return a.left < right && left < a.right && a.top < bottom && top < a.bottom;
}

bool Overlaps(const FrameEvent& a, const FrameEvent& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

void Extend(Place* bounds, const Place& place, bool first) {
  if (first) *bounds = place;
  if (place.left < bounds->left) bounds->left = place.left;
  if (place.top < bounds->top) bounds->top = place.top;
  if (place.right > bounds->right) bounds->right = place.right;
  if (place.bottom > bounds->bottom) bounds->bottom = place.bottom;
}

void Note(int left, int top, int right, int bottom, uint32_t draw) {
  // Four thousand million writes on, the count would meet old figures again: start afresh. What
  // was put off is drawn first, and its own writes, noted meanwhile, are forgotten with the rest.
  if (WritesRunOut() && !RestartingCount) {
    RestartingCount = 1;
    ForgetDraws();
    RestartingCount = 0;
    StartWritesAfresh();
  }
  NoteWrite(left, top, right, bottom, draw);
}

// A run's rows written over since `since`, and only those, copied again from the run's picture.
void RedoRowsWrittenOver(const DrawRequest& request, uint32_t identity, uint32_t since, int top,
                         int bottom) {
  constexpr int MostSpans = (ScreenHeight + 1) / 2;  // spans that touch no other
  RowSpan spans[MostSpans];
  const int count = RowsWrittenOver(since, 0, top, ScreenWidth, bottom, identity, spans, MostSpans);
  for (int k = 0; k < count; ++k) {
    const int first = spans[k].top < top ? top : spans[k].top;
    const int last = spans[k].bottom > bottom ? bottom : spans[k].bottom;
    RedoRunRows(&request, first, last);
    Note(0, first, ScreenWidth, last, identity | PartWrite);
  }
  DrawStandsNow(request, identity);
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
  event.putOff = putOff ? PutOffCount + 1 : 0;
  event.drop = 0;
  const Place place = {event.left, event.top, event.right, event.bottom};
  Extend(&EventBounds, place, EventCount == 1);
  if (putOff) {
    PutOffPlaces[PutOffCount] = place;
    Extend(&PutOffBounds, place, PutOffCount == 0);
    PutOffCount += 1;
  }
}

// A draw found standing while something is put off is noted, in case it must be done again;
// false when there is no room for the note (the draw is then done).
[[gnu::noinline]] bool NoteStanding(const DrawMemory& memory) {
  if (PutOffCount == 0 ||
      !Overlaps(PutOffBounds, memory.left, memory.top, memory.right, memory.bottom)) {
    return true;
  }
  // Only a draw over a picture put off may have to be done again.
  bool over = false;
  for (int i = 0; i < PutOffCount && !over; ++i) {
    over = Overlaps(PutOffPlaces[i], memory.left, memory.top, memory.right, memory.bottom);
  }
  if (!over) return true;
  if (EventCount == EventsKept) return false;
  AddEvent(memory, 0, 0);
  return true;
}

// Pictures are put off when every write over their place since was by a remembered draw, which
// may come again.
[[gnu::noinline]] bool PutOff(const DrawMemory& memory) {
  if (PutOffCount == PutOffsKept || EventCount == EventsKept) return false;
  DrawsOverPutOff& over = PutOffDraws[PutOffCount];
  over.count = DrawsOver(memory.writes, memory.left, memory.top, memory.right, memory.bottom,
                         memory.identity, over.draws, EventsKept);
  if (over.count < 0) return false;
  AddEvent(memory, memory.writes, 1);
  return true;
}

// Draws a picture put off where it was written over since it last stood: a run by those rows, a
// blit whole.
void DrawPutOff(const FrameEvent& event) {
  const DrawRequest& request = event.request;
  if (request.kind == RequestRun && NotesReach(event.since)) {
    RedoRowsWrittenOver(request, event.identity, event.since, event.top, event.bottom);
    return;
  }
  RedoDraw(&request);
  Note(event.left, event.top, event.right, event.bottom, event.identity);
  DrawStandsNow(request, event.identity);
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
    DrawStandsNow(event.request, event.identity);
  }
  EventCount = 0;
  PutOffCount = 0;
}

// A picture put off is unchanged when the draws written over its place since it stood are the
// draws found standing over it after it this frame, one for one in the same order.
bool PutOffUnchanged(int at) {
  const FrameEvent& putOff = Events[at];
  const DrawsOverPutOff& over = PutOffDraws[putOff.putOff - 1];
  if (over.count > EventsKept) return false;
  int next = at + 1;
  auto nextStanding = [&next, &putOff]() -> uint32_t {
    for (; next < EventCount; ++next) {
      const FrameEvent& event = Events[next];
      if (event.putOff || !Overlaps(event, putOff)) continue;
      return Events[next++].identity;
    }
    return 0;
  };
  for (int k = 0; k < over.count; ++k) {
    if (over.draws[k] != nextStanding()) return false;
  }
  return nextStanding() == 0;
}

// Whether a remembered draw still stands at its place: nothing written over it since, or it is
// put off (an opaque one).
int StillStands(DrawMemory& memory, int left, int top, int right, int bottom, bool opaque) {
  const uint32_t now = BackBufferWrites();
  if (!WrittenOver(memory.writes, memory.block, left, top, right, bottom, memory.identity)) {
    memory.writes = now;  // nothing since: later checks look back only to here
    // Most draws lie nowhere near a picture put off, and need no note.
    if (PutOffCount == 0 ||
        !Overlaps(PutOffBounds, memory.left, memory.top, memory.right, memory.bottom)) {
      return 1;
    }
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

namespace {

// A blit not found by its place: looked up by its request, apart from the quick look by place.
[[gnu::noinline]] int BlitStillStandsByRequest(const Rgb565* source, int w, int h, int x, int y,
                                               int32_t kind) {
  const DrawRequest request = {kind, x, y, w, h, source, {0, 0, 0, 0}};
  return DrawStillStands(&request, x, y, x + w, y + h);
}

}  // namespace

int BlitStillStands(const Rgb565* source, int w, int h, int x, int y, int keyed) {
  if (!SkipUnchangedWork) return 0;
  const int32_t kind = keyed ? RequestKeyedBlit : RequestOpaqueBlit;
  DrawMemory& placed = Draws[BlitAt[BlitPlace(x, y)]];
  if (placed.used && placed.request.source == source && placed.request.x == x &&
      placed.request.y == y && placed.request.w == w && placed.request.h == h &&
      placed.request.kind == kind) {
    return StillStands(placed, x, y, x + w, y + h, !keyed);
  }
  return BlitStillStandsByRequest(source, w, h, x, y, kind);
}

int CopyRunStands(const DrawRequest* request, int top, int bottom) {
  if (!SkipUnchangedWork) return 0;
  DrawMemory* memory = FindDraw(*request);
  if (memory == nullptr || memory->top != top || memory->bottom != bottom) return 0;
  if (!WrittenOver(memory->writes, memory->block, 0, top, ScreenWidth, bottom, memory->identity)) {
    memory->writes = BackBufferWrites();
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
  RedoRowsWrittenOver(copy, identity, memory->writes, top, bottom);
  return 1;
}

// A write over a picture put off, or over a draw found standing after one (which may be done
// again), has everything drawn first: done again later, they would cover the write.
void BeforeBackBufferWrite(int left, int top, int right, int bottom) {
  if (EventCount == 0 || !Overlaps(EventBounds, left, top, right, bottom)) return;
  for (int i = 0; i < EventCount; ++i) {
    const FrameEvent& event = Events[i];
    const Place place = {event.left, event.top, event.right, event.bottom};
    if (Overlaps(place, left, top, right, bottom)) {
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
  slot->block = static_cast<int16_t>(BlockOfPlace(left, top, right, bottom));
  slot->used = 1;
  Note(left, top, right, bottom, slot->identity);
  slot->writes = BackBufferWrites();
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
    // Short enough as it is: beside the draws over it, a few other writes; or too long to note.
    const int drawsOver = PutOffDraws[event.putOff - 1].count;
    const uint32_t others = BackBufferWrites() - event.since - drawsOver;
    if (drawsOver > DrawsNotedAgainKept || others <= LookBackKept + drawsOver) continue;
    memory->writes = NoteDrawsAgainFor(event.since, event.left, event.top, event.right,
                                       event.bottom, event.identity);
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
  StartWritesAfresh();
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
